// The scan engine's side of the rules that watch and wait: a match held
// back by its rule's limits, hours or page text, the counts of its presses,
// the pause after a press, and the reloads after a scan's last pass.

#include "clock.h"
#include "presslimits.h"
#include "presstotals.h"
#include "rhythm.h"
#include "rulelist.h"
#include "ruleoptionsbook.h"
#include "scanengine.h"
#include "tabreloads.h"
#include "waitseconds.h"
#include "webpageaddress.h"

#include <algorithm>

namespace pressbird {

namespace {

// Whether a line of the list is this rule, ticked.
bool tickedIn(const RuleList &list, const QString &entry) {
    for (std::int16_t i = 0; i < list.count(); ++i)
        if (list.ticked(i).value_or(false) && list.text(i) == entry)
            return true;
    return false;
}

} // namespace

Task<std::optional<QString>> ScanEngine::heldBack(RuleKey key, const RuleOptions &options,
                                                  TabWalk &tab) {
    if (m_limits)
        if (const std::optional<QString> limit = m_limits->heldBack(key, options, tab.load))
            co_return QStringLiteral("held back: %1").arg(*limit);
    if (options.perTotal > 0 && m_totals && m_totals->count(key) >= options.perTotal)
        co_return QStringLiteral("held back: %1 in all").arg(options.perTotal);
    if (!options.hours.inForce(m_pause.clock().localNow()))
        co_return QStringLiteral("outside its hours");
    // A page that cannot tell is not the right page.
    if (!options.pageHas.isEmpty()) {
        const std::optional<bool> found = co_await tabContains(tab, options.pageHas);
        if (!found || !*found)
            co_return QStringLiteral("not on this page: it lacks \"%1\"").arg(options.pageHas);
    }
    if (!options.pageLacks.isEmpty()) {
        const std::optional<bool> found = co_await tabContains(tab, options.pageLacks);
        if (!found || *found)
            co_return QStringLiteral("not on this page: it has \"%1\"").arg(options.pageLacks);
    }
    co_return std::nullopt;
}

Task<std::optional<bool>> ScanEngine::tabContains(TabWalk &tab, QString text) {
    if (const auto known = tab.texts.find(text); known != tab.texts.end())
        co_return known->second;
    std::vector<Document *> documents(1, &tab.top);
    if (m_options.today) {
        // Every frame of the tab: those walked, those made ahead, and the
        // rest made now within the tab's time for frames.
        WindowToWalk &window = tab.window;
        if (!window.framesListed)
            co_await listFrames(window);
        while (window.frames && window.frames->more() && !window.framesUntil.hasExpired() &&
               window.framesAhead.size() + window.framesWalked.size() <
                   std::size_t(BrowserWindow::kMostFrames)) {
            std::optional<FrameDocument> frame = co_await window.frames->next(window.framesUntil);
            if (!frame)
                break;
            window.framesAhead.push_back(std::move(*frame));
        }
        for (FrameDocument &frame : window.framesWalked)
            documents.push_back(frame.document.get());
        for (FrameDocument &frame : window.framesAhead)
            documents.push_back(frame.document.get());
    }
    std::optional<bool> found = false;
    for (Document *document : documents) {
        const QStringList asked(text);
        const std::optional<QList<bool>> said = co_await document->pageContains(asked);
        if (said && said->value(0)) {
            found = true;
            break;
        }
        // The page itself must answer; a frame that cannot is left out.
        if (!said && document == &tab.top)
            found = std::nullopt;
    }
    if (found)
        tab.texts[text] = *found;
    co_return found;
}

void ScanEngine::count(const RuleKey &key, const TabWalk &tab) {
    m_pressedTabs.insert(tab.key);
    // Under the options as they stand after the click (they may have
    // changed while it was under way).
    const RuleOptions *options = m_ruleOptions ? m_ruleOptions->find(key) : nullptr;
    if (!options)
        return;
    if (m_limits)
        m_limits->pressed(key, *options, tab.load);
    if (options->perTotal > 0 && m_totals)
        m_totals->pressed(key);
    if (options->reloadSeconds > 0 && m_reloads)
        m_reloads->pressed(tab.key, key);
}

Task<> ScanEngine::pauseAfterPress() {
    if (m_rhythm && m_rhythm->human())
        co_await m_pause.WaitMs(m_rhythm->pauseMs(kPauseSeconds));
    else
        co_await m_pause.WaitSeconds(kPauseSeconds);
}

Task<> ScanEngine::reloadTabs(std::vector<WindowToWalk> &windows) {
    const auto reloads = [](const auto &entry) { return entry.second.reloadSeconds > 0; };
    if (!m_ruleOptions || !m_reloads ||
        std::none_of(m_ruleOptions->all().cbegin(), m_ruleOptions->all().cend(), reloads))
        co_return;
    const auto ticked = [this](const RuleKey &rule) {
        return tickedIn(rule.list == RuleListKind::Links ? m_listClick : m_listPush, rule.entry);
    };
    // The rules that reload and are in force now: the common case is none.
    const QDateTime now = m_pause.clock().localNow();
    std::vector<std::pair<RuleKey, const RuleOptions *>> reloading;
    for (const auto &[rule, options] : m_ruleOptions->all())
        if (options.reloadSeconds > 0 && options.hours.inForce(now) && ticked(rule))
            reloading.push_back({rule, &options});
    for (WindowToWalk &window : windows) {
        const PageInfo page = window.window->page();
        const QString tab = tabKeyOf(page);
        m_reloads->met(tab);
        // A tab where a rule pressed is left alone while that rule is ticked
        // and the tab on its sites: what the press began goes on undisturbed.
        const bool pressedIn = m_reloads->pressedIn(tab, [&](const RuleKey &rule) {
            const RuleOptions *options = m_ruleOptions->find(rule);
            return options && options->allows(page.address) && ticked(rule);
        });
        if (reloading.empty() || pressedIn || m_pressedTabs.contains(tab) ||
            !isWebPageAddress(page.address))
            continue;
        // Two rules with different periods on one tab: the shorter wins.
        const std::pair<RuleKey, const RuleOptions *> *shortest = nullptr;
        for (const auto &candidate : reloading)
            if (candidate.second->allows(page.address) &&
                (!shortest || candidate.second->reloadSeconds < shortest->second->reloadSeconds))
                shortest = &candidate;
        if (!shortest)
            continue;
        const qint64 periodMs = qint64(shortest->second->reloadSeconds) * 1000;
        if (const std::optional<qint64> since = m_reloads->sinceReload(tab);
            since && *since < periodMs)
            continue;
        const std::unique_ptr<Document> document = co_await window.window->document();
        const std::optional<TypedInto> user =
            document ? co_await document->typedInto() : std::optional<TypedInto>();
        if (!user || user->any() || user->sinceLoadMs < periodMs)
            continue;
        co_await reloadTab(*window.window, shortest->first, shortest->second->reloadSeconds);
    }
}

Task<> ScanEngine::reloadTab(BrowserWindow &window, const RuleKey &rule, int seconds) {
    const PageInfo page = window.page();
    ActivityEntry entry{QDateTime::currentDateTime(),
                        rule.list == RuleListKind::Links,
                        rule.entry,
                        {},
                        page.title,
                        page.address,
                        page.browser,
                        QStringLiteral("reloaded: nothing to press for %1 s").arg(seconds)};
    if (m_previewMatches) {
        entry.outcome = QStringLiteral("would reload: nothing to press for %1 s").arg(seconds);
        m_previewMatches->append(entry);
        co_return;
    }
    // Counted as asked even when the browser did not answer: never sooner
    // again, whatever it did.
    m_reloads->reloaded(tabKeyOf(page));
    if (co_await window.reload() && m_onReload)
        m_onReload(entry);
}

} // namespace pressbird
