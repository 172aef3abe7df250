#pragma once

#include "enginerig.h"
#include "memorysettingsstore.h"
#include "presslimits.h"
#include "presstotals.h"
#include "ruleoptionsbook.h"
#include "settings.h"
#include "tabreloads.h"

#include <QTest>

namespace pressbird::testing {

// The rules that watch and wait, against a real browser through one backend:
// tests/pages/watch.html shows "Book now" from its third load. A rule that
// reloads every second (below what a user may set, for the test's time) has
// its tab reloaded until it appears, presses it once, and leaves the tab
// alone after; a tab whose field was typed into is never reloaded; a rule
// whose page lacks its text, or outside its hours, is not pressed, and one
// whose page has its text is.
struct WatchAndWait {
    MemorySettingsStore store;
    Settings settings{store};
    RuleOptionsBook book{settings};
    PressLimits limits;
    PressTotals totals{settings};
    TabReloads reloads;

    static RuleOptions options(const QString &sites) {
        RuleOptions options;
        options.sites = std::get<QList<SitePattern>>(parseSites(sites));
        return options;
    }

    // Browser: openTab(url) and evaluate(tab, expression) in the page's world.
    template<typename Rig, typename Browser>
    void run(Rig &rig, Browser &browser, const QString &pageUrl) {
        rig.engine.setRuleOptions(&book, &limits);
        rig.engine.setWatching(&totals, &reloads, nullptr);
        // A rig that outlives the test is left as it was, however it ends.
        struct Detach {
            ScanEngine &engine;
            ~Detach() {
                engine.setRuleOptions(nullptr, nullptr);
                engine.setWatching(nullptr, nullptr, nullptr);
            }
        } detach{rig.engine};
        const QString sites = QUrl(pageUrl).authority();
        const QString watched = browser.openTab(pageUrl);
        const QString typed = browser.openTab(pageUrl + u"?never"_qs);
        // What the user typed; no event: the field's value differs from its default.
        browser.evaluate(typed, u"document.getElementById('name').value = 'Ada'; 0"_qs);

        const QString book = rule(u"Book now"_qs, u"Exact Match"_qs);
        RuleOptions reloading = options(sites);
        reloading.reloadSeconds = 1;
        reloading.perTotal = 5;
        QVERIFY(this->book.set(ruleKeyOf(true, book), reloading));
        rig.listClick.appendTicked(book);
        // The page's text decides: only the rule whose page has its text presses.
        const QString lacks = rule(u"Other"_qs, u"Exact Match"_qs);
        const QString has = rule(u"Oth"_qs, u"Starts With"_qs);
        const QString hours = rule(u"ther"_qs, u"Ends With"_qs);
        RuleOptions lacking = options(sites);
        lacking.pageHas = u"Sold out"_qs;
        RuleOptions having = options(sites);
        having.pageHas = u"slots AVAILABLE"_qs;
        having.perLoad = 1;
        RuleOptions outside = options(sites);
        outside.hours = std::get<RuleHours>(RuleHours::parse(u"03:00-04:00"_qs));
        QVERIFY(this->book.set(ruleKeyOf(true, lacks), lacking));
        QVERIFY(this->book.set(ruleKeyOf(true, has), having));
        QVERIFY(this->book.set(ruleKeyOf(true, hours), outside)); // the fake clock shows noon
        for (const QString &entry : {lacks, has, hours})
            rig.listClick.appendTicked(entry);

        const auto loads = [&](const QString &tab) {
            return browser.evaluate(tab, u"sessionStorage.getItem('loads')"_qs);
        };
        const bool booked = QTest::qWaitFor(
            [&] {
                rig.scan();
                QTest::qWait(300);
                return browser.evaluate(watched, u"sessionStorage.getItem('booked')"_qs) == u"1"_qs;
            },
            60000);
        QVERIFY2(booked, qPrintable(u"loads: "_qs + loads(watched)));
        QCOMPARE(loads(watched), u"3"_qs);
        // Left alone after its press, well past its period.
        for (int scan = 0; scan < 6; ++scan) {
            QTest::qWait(400);
            rig.scan();
        }
        QCOMPARE(loads(watched), u"3"_qs);
        QCOMPARE(loads(typed), u"1"_qs);
        QCOMPARE(totals.count(ruleKeyOf(true, book)), 1);
        // Pressed by the rule whose page has its text, once per load, and
        // by no other.
        QCOMPARE(browser.evaluate(watched, u"window.clicks"_qs), u"other;"_qs);
        QCOMPARE(browser.evaluate(typed, u"window.clicks"_qs), u"other;"_qs);
        int booksPressed = 0;
        for (const ActivityEntry &press : rig.presses)
            QVERIFY2(press.entry == has || press.entry == book, qPrintable(press.entry));
        for (const ActivityEntry &press : rig.presses)
            booksPressed += press.entry == book ? 1 : 0;
        QCOMPARE(booksPressed, 1);
    }
};

} // namespace pressbird::testing
