#include "rulehours.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace pressbird {

namespace {

constexpr qsizetype kMostChars = 2000;

const QString kHowToWrite = QStringLiteral(
    "write hours as 08:00-18:00, with days before them if you like (Mon-Fri 08:00-18:00), "
    "several comma-separated");

// 0 for Monday ... 6 for Sunday.
std::optional<int> dayOf(const QString &word) {
    static const QStringList days{u"monday"_qs, u"tuesday"_qs,  u"wednesday"_qs, u"thursday"_qs,
                                  u"friday"_qs, u"saturday"_qs, u"sunday"_qs};
    const QString lowered = word.toLower();
    for (int day = 0; day < days.size(); ++day)
        if (lowered.size() >= 3 && days.at(day).startsWith(lowered))
            return day;
    return std::nullopt;
}

// "Mon", "Mon-Fri", "Fri-Mon" (round the weekend).
std::optional<unsigned> daysOf(const QString &word) {
    const QStringList ends = word.split(u'-');
    if (ends.size() > 2)
        return std::nullopt;
    const std::optional<int> first = dayOf(ends.first());
    const std::optional<int> last = dayOf(ends.last());
    if (!first || !last)
        return std::nullopt;
    unsigned days = 0;
    for (int day = *first;; day = (day + 1) % 7) {
        days |= 1u << day;
        if (day == *last)
            return days;
    }
}

// Minutes from midnight of "8:00" or "08:00"; 24:00 only where it may end a day.
std::optional<int> minuteOf(const QString &text, bool end) {
    static const QRegularExpression time(u"^(\\d{1,2}):(\\d{2})$"_qs);
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (minute > 59 || hour > 24 || (hour == 24 && (minute > 0 || !end)))
        return std::nullopt;
    return hour * 60 + minute;
}

} // namespace

std::variant<RuleHours, QString> RuleHours::parse(const QString &text) {
    RuleHours hours;
    hours.m_text = text.trimmed();
    if (hours.m_text.size() > kMostChars)
        return QStringLiteral("hours are at most %1 characters").arg(kMostChars);
    static const QRegularExpression aroundDash(u"\\s*-\\s*"_qs);
    const QStringList windows = hours.m_text.split(u',', Qt::SkipEmptyParts);
    if (windows.size() > kMostWindows)
        return QStringLiteral("a rule takes at most %1 windows of hours").arg(kMostWindows);
    for (const QString &written : windows) {
        const QString window = written.trimmed().replace(aroundDash, u"-"_qs);
        if (window.isEmpty())
            continue;
        Window parsed;
        unsigned days = 0;
        bool timed = false;
        for (const QString &word : window.split(u' ', Qt::SkipEmptyParts)) {
            if (word.contains(u':')) {
                const QStringList ends = word.split(u'-');
                const std::optional<int> start = minuteOf(ends.first(), false);
                const std::optional<int> end =
                    ends.size() == 2 ? minuteOf(ends.last(), true) : std::nullopt;
                if (timed || !start || !end)
                    return QStringLiteral("\"%1\" is not a time of day from 00:00 to 24:00: %2")
                        .arg(word.left(40), kHowToWrite);
                if (*start == *end)
                    return QStringLiteral("%1 is a window of no length").arg(word);
                parsed.startMinute = *start;
                parsed.endMinute = *end;
                timed = true;
            } else if (const std::optional<unsigned> named = daysOf(word)) {
                days |= *named;
            } else {
                return QStringLiteral("\"%1\" is neither a day nor a time: %2")
                    .arg(word.left(40), kHowToWrite);
            }
        }
        if (!timed)
            return QStringLiteral("\"%1\" has no time: %2").arg(window.left(80), kHowToWrite);
        if (days != 0)
            parsed.days = days;
        hours.m_windows.append(parsed);
    }
    if (hours.m_windows.isEmpty())
        hours.m_text.clear();
    return hours;
}

bool RuleHours::inForce(const QDateTime &local) const {
    if (m_windows.isEmpty())
        return true;
    const int today = local.date().dayOfWeek() - 1;
    const int yesterday = (today + 6) % 7;
    const QTime time = local.time();
    const int minute = time.hour() * 60 + time.minute();
    for (const Window &window : m_windows) {
        const bool startsToday = (window.days >> today) & 1u;
        if (window.startMinute < window.endMinute) {
            if (startsToday && minute >= window.startMinute && minute < window.endMinute)
                return true;
        } else if ((startsToday && minute >= window.startMinute) ||
                   (((window.days >> yesterday) & 1u) && minute < window.endMinute)) {
            return true;
        }
    }
    return false;
}

} // namespace pressbird
