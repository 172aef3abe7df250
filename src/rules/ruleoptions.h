#pragma once

#include "rulehours.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <compare>
#include <optional>
#include <variant>

namespace pressbird {

// Which list a rule line is in.
enum class RuleListKind { Links, Buttons };

// A rule as its options know it: the list and the whole line text. Two equal
// lines of one list are one rule to the options, as they are to matching.
struct RuleKey {
    RuleListKind list = RuleListKind::Links;
    QString entry;
    friend bool operator==(const RuleKey &, const RuleKey &) = default;
    friend std::strong_ordering operator<=>(const RuleKey &a, const RuleKey &b) {
        if (a.list != b.list)
            return a.list <=> b.list;
        const int order = a.entry.compare(b.entry);
        return order < 0
                   ? std::strong_ordering::less
                   : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
};

inline size_t qHash(const RuleKey &key, size_t seed = 0) {
    return qHashMulti(seed, int(key.list), key.entry);
}

// Where a rule may press: a host, or "*." and a host for it and every host
// below it, with a port and a path prefix if the user wrote them:
// example.com, *.example.com, example.com/watch, localhost:8080/app.
// An http:// or https:// in front is allowed and changes nothing.
class SitePattern {
public:
    // The pattern, or why the text is none.
    static std::variant<SitePattern, QString> parse(const QString &text);

    // As the user wrote it, trimmed.
    const QString &text() const { return m_text; }
    // Whether a page at this address is one of the pattern's. Only web
    // addresses (http, https) have a host to match.
    bool matches(const QUrl &address) const;

    friend bool operator==(const SitePattern &a, const SitePattern &b) {
        return a.m_text == b.m_text;
    }

private:
    QString m_text;
    QString m_host; // as QUrl gives it: lowered, Unicode
    bool m_subdomains = false;
    int m_port = -1; // -1: any
    QString m_pathPrefix;
};

// The options of one rule. The defaults are a rule as it always was:
// everywhere, at any hour, on any page, without limit, silently, and never
// reloading.
struct RuleOptions {
    static constexpr int kMostSites = 1000;
    static constexpr int kMostPresses = 1000000;
    static constexpr int kLeastReloadSeconds = 10;
    static constexpr int kMostReloadSeconds = 24 * 60 * 60;
    static constexpr qsizetype kMostPageTextChars = 1000;

    QList<SitePattern> sites; // empty: everywhere
    int perLoad = 0;          // presses per page load at most; 0: no limit
    int perHour = 0;          // presses in any hour at most; 0: no limit
    int perTotal = 0;         // presses in all, then the rule unticks itself; 0: no limit
    bool notify = false;      // a desktop notification at every press
    bool sound = false;       // ...with the desktop's sound (only with notify)
    int reloadSeconds = 0;    // reload a tab of its sites with nothing to press; 0: never
    RuleHours hours;          // empty: at any hour
    QString pageHas;          // in force only on a page with this text; empty: any
    QString pageLacks;        // ...and without this one

    bool isDefault() const { return *this == RuleOptions(); }
    // Whether the rule may press on a page at this address.
    bool allows(const QString &pageAddress) const;
    bool hasPageText() const { return !pageHas.isEmpty() || !pageLacks.isEmpty(); }
    friend bool operator==(const RuleOptions &, const RuleOptions &) = default;
};

// Why options that each read well do not go together; nullopt when they do.
std::optional<QString> conflictIn(const RuleOptions &options);

// The site patterns of a comma-separated text ("a.com, *.b.org/x"; empty:
// everywhere), or why not, naming the pattern.
std::variant<QList<SitePattern>, QString> parseSites(const QString &text);
QString sitesText(const QList<SitePattern> &sites); // "a.com, *.b.org/x"

// A limit as pressbird-ctl and the window write it: "none", "N" or "N/load"
// for presses per page load, "N/hour" for presses per hour, "N/total" for
// presses in all.
struct PressLimit {
    enum class Per { Load, Hour, Total };
    Per per = Per::Load;
    int count = 0; // 0: none (for "none", all go)
};
std::variant<PressLimit, QString> parseLimit(const QString &text);
// "2/load, 10/hour, 3/total", "none".
QString limitText(const RuleOptions &options);

// A reload period: "off" (or 0) for none, else whole seconds from
// kLeastReloadSeconds to kMostReloadSeconds.
std::variant<int, QString> parseReload(const QString &text);
QString reloadText(int seconds); // "off", "30"
// A page text, trimmed, or why it is refused (too long); `which` names the option.
std::variant<QString, QString> parsePageText(const QString &text, const QString &which);
// "on", "off" or "sound".
QString notifyText(const RuleOptions &options);

// The stored form, a JSON object; nullopt when the text is no options.
QString optionsToJson(const RuleOptions &options);
std::optional<RuleOptions> optionsFromJson(const QString &json);
// The same fields in an object of a rules file: what is set is added; what
// is read is checked, and a field that is wrong is named.
void addOptionsTo(QJsonObject &object, const RuleOptions &options);
std::variant<RuleOptions, QString> optionsFromObject(const QJsonObject &object);

} // namespace pressbird
