#pragma once

#include "browser.h"
#include "ruleoptions.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace pressbird {

// A tab as its reloads know it: by the browser's name for it, else its address.
QString tabKeyOf(const PageInfo &page);

// What the reloads of rules that reload keep between scans: when each tab
// was last reloaded (nothing reloads a tab sooner than asked, whatever its
// page does), and which rules have pressed in which tab (a tab where a rule
// pressed is left alone until the rule is ticked again or the tab leaves
// the rule's sites). Kept in memory, shared by the scan and the preview.
class TabReloads {
public:
    // Milliseconds on a clock that never goes back.
    using Now = std::function<qint64()>;
    // Tabs not met for this long are forgotten.
    static constexpr qint64 kForgetTabMs = 60 * 60 * 1000;

    explicit TabReloads(Now now = {});

    // Milliseconds since Pressbird last reloaded the tab; nullopt: never.
    std::optional<qint64> sinceReload(const QString &tab) const;
    void reloaded(const QString &tab);

    // The rule pressed in the tab.
    void pressed(const QString &tab, const RuleKey &rule);
    // Whether a rule has pressed in the tab; each mark whose rule `holds`
    // no longer (unticked, or the tab is off its sites) goes first.
    bool pressedIn(const QString &tab, const std::function<bool(const RuleKey &)> &holds);

    // Every mark whose rule `holds` no longer (unticked by the user) goes.
    void keepPressed(const std::function<bool(const RuleKey &)> &holds);
    // The tab was met by a walk now; tabs not met for kForgetTabMs go.
    void met(const QString &tab);

private:
    struct Tab {
        std::optional<qint64> reloadedMs;
        qint64 metMs = 0;
        QList<RuleKey> pressedBy;
    };

    Now m_now;
    QHash<QString, Tab> m_tabs;
};

} // namespace pressbird
