#include "tabreloads.h"

#include <QElapsedTimer>

namespace pressbird {

QString tabKeyOf(const PageInfo &page) {
    return page.browser + u'\n' + (page.tab.isEmpty() ? page.address : page.tab);
}

TabReloads::TabReloads(Now now)
    : m_now(std::move(now)) {
    if (!m_now) {
        m_now = [clock = std::make_shared<QElapsedTimer>()] {
            if (!clock->isValid())
                clock->start();
            return clock->elapsed();
        };
    }
}

std::optional<qint64> TabReloads::sinceReload(const QString &tab) const {
    const auto found = m_tabs.constFind(tab);
    if (found == m_tabs.cend() || !found->reloadedMs)
        return std::nullopt;
    return m_now() - *found->reloadedMs;
}

void TabReloads::reloaded(const QString &tab) {
    Tab &entry = m_tabs[tab];
    entry.reloadedMs = entry.metMs = m_now();
}

void TabReloads::pressed(const QString &tab, const RuleKey &rule) {
    Tab &entry = m_tabs[tab];
    entry.metMs = m_now();
    if (!entry.pressedBy.contains(rule))
        entry.pressedBy.append(rule);
}

bool TabReloads::pressedIn(const QString &tab, const std::function<bool(const RuleKey &)> &holds) {
    const auto found = m_tabs.find(tab);
    if (found == m_tabs.end())
        return false;
    found->pressedBy.removeIf([&holds](const RuleKey &rule) { return !holds(rule); });
    return !found->pressedBy.isEmpty();
}

void TabReloads::keepPressed(const std::function<bool(const RuleKey &)> &holds) {
    for (Tab &tab : m_tabs)
        tab.pressedBy.removeIf([&holds](const RuleKey &rule) { return !holds(rule); });
}

void TabReloads::met(const QString &tab) {
    const qint64 nowMs = m_now();
    m_tabs[tab].metMs = nowMs;
    m_tabs.removeIf([nowMs](const auto &entry) { return nowMs - entry->metMs > kForgetTabMs; });
}

} // namespace pressbird
