#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

namespace pressbird {

// When a rule is in force: windows of local time, each on some days of the
// week ("Mon-Fri 08:00-18:00", "22:00-06:00", "Sat 10:00-12:00"). A window
// whose end comes before its start runs past midnight into the next day,
// and its days name the day it starts. Read on the wall clock: on a day the
// clock goes forward an hour, a window in the hour skipped is shorter; on a
// day it goes back, the hour repeated is in force twice.
class RuleHours {
public:
    static constexpr int kMostWindows = 50;

    // Every window, or why the text is none ("25:00 is not a time of day").
    static std::variant<RuleHours, QString> parse(const QString &text);

    bool isEmpty() const { return m_windows.isEmpty(); }
    // As the user wrote it, trimmed; empty: always.
    const QString &text() const { return m_text; }
    // Whether a moment of local time lies in one of the windows; every
    // moment does when there are none.
    bool inForce(const QDateTime &local) const;

    friend bool operator==(const RuleHours &a, const RuleHours &b) { return a.m_text == b.m_text; }

private:
    struct Window {
        unsigned days = 0x7f; // bit 0 Monday ... bit 6 Sunday
        int startMinute = 0;  // from midnight
        int endMinute = 0;    // up to 24 * 60
    };

    QList<Window> m_windows;
    QString m_text;
};

} // namespace pressbird
