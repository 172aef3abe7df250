// A rule's options as the scan keeps them: it presses only on its sites, in
// its hours, on the right page, no more often than its limits allow, and a
// press held back is neither made nor told; a rule that reloads reloads a
// tab of its sites with nothing to press, never sooner than asked nor under
// its user's hands; a rule without options presses as it always did.

#include "memorysettingsstore.h"
#include "presslimits.h"
#include "presstotals.h"
#include "ruleoptionsbook.h"
#include "scanfixture.h"
#include "settings.h"
#include "tabreloads.h"

#include <QTest>
#include <QTimeZone>

using namespace pressbird;
using namespace pressbird::testing;

class TestScanRuleOptions : public QObject {
    Q_OBJECT

    struct Rig {
        MemorySettingsStore store;
        Settings settings{store};
        RuleOptionsBook book{settings};
        qint64 nowMs = PressLimits::kHourMs;
        PressLimits limits{[this] { return nowMs; }};
        PressTotals totals{settings};
        TabReloads reloads{[this] { return nowMs; }};
        ScanFixture f;
        SimulatedPagePtr page = std::make_shared<SimulatedPage>();
        SimulatedElementPtr link = page->addLink(u"Next"_qs);
        SimulatedElementPtr input = page->addInput(u"Next"_qs);
        SimulatedWindowPtr window;
        QList<ActivityEntry> told;
        const QString entry = rule(u"Next"_qs, u"Exact Match"_qs);

        explicit Rig(const QString &address = u"https://example.com/watch?v=1"_qs) {
            window = f.browser.addWindow(page);
            window->info.address = address;
            page->loadedAtMs = nowMs;
            f.listClick.appendTicked(entry);
            f.listPush.appendTicked(entry);
            f.engine.setRuleOptions(&book, &limits);
            f.engine.setWatching(&totals, &reloads, nullptr);
            f.engine.setPressObserver([this](const ActivityEntry &e) { told.append(e); });
            f.engine.setReloadObserver([this](const ActivityEntry &e) { reloadsTold.append(e); });
            f.browser.nowMs = [this] { return nowMs; };
        }
        QList<ActivityEntry> reloadsTold;
        // Scans every `seconds` of the clock, `scans` times.
        void scanEvery(int seconds, int scans) {
            for (int scan = 0; scan < scans; ++scan) {
                nowMs += seconds * 1000;
                this->scan();
            }
        }
        void setBoth(const RuleOptions &options) {
            QVERIFY(book.set(ruleKeyOf(true, entry), options));
            QVERIFY(book.set(ruleKeyOf(false, entry), options));
        }
        void scan() {
            runToEnd(f.engine.ClickLinks());
            runToEnd(f.engine.PushButtons());
        }
    };

    static RuleOptions onSites(const QString &sites) {
        RuleOptions options;
        options.sites = std::get<QList<SitePattern>>(parseSites(sites));
        return options;
    }

    static RuleOptions reloading(int seconds, const QString &sites = u"example.com"_qs) {
        RuleOptions options = onSites(sites);
        options.reloadSeconds = seconds;
        return options;
    }

private Q_SLOTS:
    void sites_pressOnlyOnTheirPages_data() {
        QTest::addColumn<QString>("sites");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("pressed");
        const QString page = u"https://www.example.com/watch/123"_qs;
        QTest::newRow("everywhere") << QString() << page << true;
        QTest::newRow("host") << u"www.example.com"_qs << page << true;
        QTest::newRow("other host") << u"example.org"_qs << page << false;
        QTest::newRow("parent host, no wildcard") << u"example.com"_qs << page << false;
        QTest::newRow("wildcard") << u"*.example.com"_qs << page << true;
        QTest::newRow("wildcard, the host itself")
            << u"*.example.com"_qs << u"https://example.com/"_qs << true;
        QTest::newRow("wildcard, a look-alike")
            << u"*.example.com"_qs << u"https://badexample.com/"_qs << false;
        QTest::newRow("path prefix") << u"www.example.com/watch"_qs << page << true;
        QTest::newRow("other path") << u"www.example.com/shop"_qs << page << false;
        QTest::newRow("path prefix stops at a segment")
            << u"www.example.com/wat"_qs << page << false;
        QTest::newRow("port") << u"localhost:8080"_qs << u"http://localhost:8080/a"_qs << true;
        QTest::newRow("other port")
            << u"localhost:8080"_qs << u"http://localhost:9090/a"_qs << false;
        QTest::newRow("one of several") << u"a.org, www.example.com"_qs << page << true;
        QTest::newRow("case") << u"WWW.Example.COM"_qs << page << true;
        QTest::newRow("not a web page") << u"example.com"_qs << u"about:blank"_qs << false;
        QTest::newRow("host in the query only")
            << u"example.com"_qs << u"https://evil.org/?example.com"_qs << false;
    }
    void sites_pressOnlyOnTheirPages() {
        QFETCH(QString, sites);
        QFETCH(QString, address);
        QFETCH(bool, pressed);
        Rig rig(address);
        rig.setBoth(onSites(sites));
        rig.scan();
        QCOMPARE(rig.link->clicks, pressed ? 1 : 0);
        QCOMPARE(rig.input->clicks, pressed ? 1 : 0);
        QCOMPARE(rig.told.size(), pressed ? 2 : 0);
    }

    // A limit counts each list's presses on one load; a reload starts again.
    void perLoadLimit_pressesThatOften_thenAgainAfterAReload() {
        Rig rig;
        RuleOptions options;
        options.perLoad = 2;
        rig.setBoth(options);
        for (int scan = 0; scan < 4; ++scan)
            rig.scan();
        QCOMPARE(rig.link->clicks, 2);
        QCOMPARE(rig.input->clicks, 2);
        QCOMPARE(rig.told.size(), 4); // held back is not logged
        rig.page->reloads++;
        for (int scan = 0; scan < 3; ++scan)
            rig.scan();
        QCOMPARE(rig.link->clicks, 4);
        QCOMPARE(rig.input->clicks, 4);
    }

    // An hour's limit spans loads and tabs, and frees up as the hour moves on.
    void perHourLimit_spansLoads_andFreesUpAsTheHourGoesBy() {
        Rig rig;
        SimulatedPagePtr other = std::make_shared<SimulatedPage>();
        SimulatedElementPtr otherLink = other->addLink(u"Next"_qs);
        rig.f.browser.addWindow(other)->info.address = u"https://example.org/"_qs;
        RuleOptions options;
        options.perHour = 3;
        QVERIFY(rig.book.set(ruleKeyOf(true, rig.entry), options));
        for (int scan = 0; scan < 3; ++scan) {
            rig.page->reloads++;
            rig.nowMs += 60 * 1000;
            rig.scan();
        }
        QCOMPARE(rig.link->clicks + otherLink->clicks, 3);
        QCOMPARE(rig.input->clicks, 3); // the other list's rule has no limit

        // The first scan's two presses (one per tab) are an hour old now.
        rig.nowMs += PressLimits::kHourMs - 2 * 60 * 1000;
        rig.scan();
        QCOMPARE(rig.link->clicks + otherLink->clicks, 5);
        rig.scan();
        QCOMPARE(rig.link->clicks + otherLink->clicks, 5);
    }

    // The preview lists a held-back match and says why; it presses nothing
    // and counts nothing, so the scan after it presses as it would have.
    void preview_marksHeldBack_andCountsNothing() {
        Rig rig;
        RuleOptions options;
        options.perLoad = 1;
        rig.setBoth(options);
        const QList<ActivityEntry> before = runToEnd(rig.f.engine.Preview());
        QCOMPARE(before.size(), 2);
        for (const ActivityEntry &match : before)
            QCOMPARE(match.outcome, QString());
        rig.scan();
        QCOMPARE(rig.link->clicks, 1);
        const QList<ActivityEntry> after = runToEnd(rig.f.engine.Preview());
        QCOMPARE(after.size(), 2);
        for (const ActivityEntry &match : after)
            QCOMPARE(match.outcome, u"held back: 1 per load"_qs);
        QCOMPARE(rig.link->clicks, 1);
    }

    // A walk that matched nothing here is left out while nothing changed;
    // new options are a change, so the rule presses at the next scan.
    void changedOptions_walkAnUnchangedPageAgain() {
        Rig rig(u"https://example.com/"_qs);
        rig.page->generation = 1;
        rig.setBoth(onSites(u"example.org"_qs));
        rig.scan();
        rig.scan();
        QCOMPARE(rig.link->clicks, 0);
        rig.setBoth(onSites(u"example.org, example.com"_qs));
        rig.scan();
        QCOMPARE(rig.link->clicks, 1);
        QCOMPARE(rig.input->clicks, 1);
    }

    // Local wall-clock hours on the fake clock, in a zone with summer time:
    // a window across midnight, the hour skipped in spring, the hour
    // repeated in autumn. Each row is a start, seconds on, and whether the
    // rule presses then.
    void hours_holdOutsideThem_acrossMidnightAndDaylightSaving_data() {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("in") << u"08:00-18:00"_qs << u"2026-01-05 09:00"_qs << 0 << true;
        QTest::newRow("out") << u"08:00-18:00"_qs << u"2026-01-05 18:00"_qs << 0 << false;
        QTest::newRow("past midnight")
            << u"Mon 22:00-06:00"_qs << u"2026-01-05 23:30"_qs << 4 * 3600 << true;
        QTest::newRow("its day after it")
            << u"Sun 22:00-06:00"_qs << u"2026-01-05 23:30"_qs << 4 * 3600 << false;
        QTest::newRow("an hour on in spring, wall clock two on")
            << u"01:00-03:00"_qs << u"2026-03-29 01:30"_qs << 3600 << false;
        QTest::newRow("the skipped hour is no window")
            << u"02:00-03:00"_qs << u"2026-03-29 01:59"_qs << 120 << false;
        QTest::newRow("the repeated hour, the first time")
            << u"02:00-03:00"_qs << u"2026-10-25 01:30"_qs << 3600 << true;
        QTest::newRow("the repeated hour, again")
            << u"02:00-03:00"_qs << u"2026-10-25 01:30"_qs << 7200 << true;
        QTest::newRow("after it") << u"02:00-03:00"_qs << u"2026-10-25 01:30"_qs << 10800 << false;
    }
    void hours_holdOutsideThem_acrossMidnightAndDaylightSaving() {
        QFETCH(QString, hours);
        QFETCH(QString, start);
        QFETCH(int, after);
        QFETCH(bool, pressed);
        Rig rig;
        RuleOptions options;
        options.hours = std::get<RuleHours>(RuleHours::parse(hours));
        rig.setBoth(options);
        rig.f.clock.at =
            QDateTime(QDate::fromString(start.left(10), Qt::ISODate),
                      QTime::fromString(start.mid(11), u"HH:mm"_qs), QTimeZone("Europe/Berlin"));
        QVERIFY(rig.f.clock.at.isValid());
        rig.f.clock.advance(after);
        const QList<ActivityEntry> preview = runToEnd(rig.f.engine.Preview());
        QCOMPARE(preview.size(), 2);
        QCOMPARE(preview.first().outcome, pressed ? QString() : u"outside its hours"_qs);
        rig.f.clock.at = rig.f.clock.at.addSecs(-1); // the pauses of a press move it on
        rig.f.clock.advance(1);
        rig.scan();
        QCOMPARE(rig.link->clicks, pressed ? 1 : 0);
        QCOMPARE(rig.input->clicks, pressed ? 1 : 0);
    }

    // "Contains" against the page's text, letter case aside; under today's
    // walk a frame's text counts as its page's, under the classic one not.
    void pageText_pressesOnlyOnTheRightPage_data() {
        QTest::addColumn<QString>("has");
        QTest::addColumn<QString>("lacks");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QString>("held");
        QTest::newRow("has it") << u"slots available"_qs << QString() << false << true << QString();
        QTest::newRow("lacks what it must have")
            << u"Tickets left"_qs << QString() << false << false
            << u"not on this page: it lacks \"Tickets left\""_qs;
        QTest::newRow("has what it must lack") << QString() << u"Slots"_qs << false << false
                                               << u"not on this page: it has \"Slots\""_qs;
        QTest::newRow("lacks it") << QString() << u"Sold out"_qs << false << true << QString();
        QTest::newRow("in a frame, today")
            << u"In the frame"_qs << QString() << true << true << QString();
        QTest::newRow("in a frame, classic") << u"In the frame"_qs << QString() << false << false
                                             << u"not on this page: it lacks \"In the frame\""_qs;
    }
    void pageText_pressesOnlyOnTheRightPage() {
        QFETCH(QString, has);
        QFETCH(QString, lacks);
        QFETCH(bool, today);
        QFETCH(bool, pressed);
        QFETCH(QString, held);
        Rig rig;
        rig.page->text = u"Dates: Slots available today"_qs;
        auto frame = std::make_shared<SimulatedPage>();
        frame->text = u"in the frame"_qs;
        frame->address = u"https://example.com/frame"_qs;
        rig.page->frames.append(frame);
        rig.f.engine.setPageOptions({today, false});
        RuleOptions options;
        options.pageHas = has;
        options.pageLacks = lacks;
        rig.setBoth(options);
        const QList<ActivityEntry> preview = runToEnd(rig.f.engine.Preview());
        QCOMPARE(preview.size(), 2);
        QCOMPARE(preview.first().outcome, held);
        rig.scan();
        QCOMPARE(rig.link->clicks, pressed ? 1 : 0);
        QCOMPARE(rig.input->clicks, pressed ? 1 : 0);
    }

    // A limit in all holds back once reached, over reloads and scans.
    void limitInAll_holdsBackOnceReached() {
        Rig rig;
        RuleOptions options;
        options.perTotal = 2;
        rig.setBoth(options);
        for (int scan = 0; scan < 3; ++scan) {
            rig.page->reloads++;
            rig.scan();
        }
        QCOMPARE(rig.link->clicks, 2);
        QCOMPARE(rig.totals.count(ruleKeyOf(true, rig.entry)), 2);
        const QList<ActivityEntry> preview = runToEnd(rig.f.engine.Preview());
        QCOMPARE(preview.first().outcome, u"held back: 2 in all"_qs);
    }

    // The page shows its button from its third load: reloaded every 30 s
    // while the rule finds nothing, pressed once there, then left alone;
    // each reload is told as one, with no element.
    void reload_untilItAppears_pressedOnce_thenLeftAlone() {
        Rig rig;
        rig.page->removeElement(rig.link);
        rig.page->removeElement(rig.input);
        // Pressed, the button goes: the booking has begun.
        rig.page->onReload = [&rig] {
            if (rig.page->reloads == 2)
                rig.page->addLink(u"Next"_qs)->onClick = [&rig](auto &, auto &) {
                    rig.page->removeElement(rig.page->links().first());
                };
        };
        QVERIFY(rig.book.set(ruleKeyOf(true, rig.entry), reloading(30)));
        rig.scanEvery(10, 2);
        QCOMPARE(rig.page->reloads, 0); // loaded 20 s ago: not yet
        rig.scanEvery(10, 1);
        QCOMPARE(rig.page->reloads, 1);
        rig.scanEvery(10, 2);
        QCOMPARE(rig.page->reloads, 1); // never sooner than asked
        rig.scanEvery(10, 1);
        QCOMPARE(rig.page->reloads, 2);
        QCOMPARE(rig.told.size(), 0);
        rig.scanEvery(10, 10);
        QCOMPARE(rig.page->reloads, 2);
        QCOMPARE(rig.told.size(), 1);
        QCOMPARE(rig.reloadsTold.size(), 2);
        QCOMPARE(rig.reloadsTold.first().element, QString());
        QCOMPARE(rig.reloadsTold.first().outcome, u"reloaded: nothing to press for 30 s"_qs);
        // Ticked again, the rule reloads again.
        rig.f.listClick.setTicked(0, false);
        rig.scan();
        rig.f.listClick.setTicked(0, true);
        rig.scanEvery(30, 1);
        QCOMPARE(rig.page->reloads, 3);
    }

    // Each row is a tab the rule would reload but for one thing.
    void reload_neverWhereItWouldTakeSomething_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("reloads");
        for (const char *what :
             {"due", "typing", "typed", "used", "not a web page", "off its sites",
              "outside its hours", "unticked", "two periods, the shorter",
              "pressed by another rule", "the page cannot tell"})
            QTest::newRow(what) << QString::fromLatin1(what)
                                << (QByteArray(what) == "due" ||
                                            QByteArray(what).startsWith("two periods")
                                        ? 1
                                        : 0);
    }
    void reload_neverWhereItWouldTakeSomething() {
        QFETCH(QString, what);
        QFETCH(int, reloads);
        Rig rig(what == u"not a web page" ? u"chrome://settings/"_qs
                                          : u"https://example.com/watch"_qs);
        rig.page->removeElement(rig.link);
        rig.page->removeElement(rig.input);
        RuleOptions options =
            reloading(60, what == u"off its sites" ? u"example.org"_qs : u"example.com"_qs);
        if (what == u"outside its hours")
            options.hours = std::get<RuleHours>(RuleHours::parse(u"01:00-02:00"_qs));
        QVERIFY(rig.book.set(ruleKeyOf(true, rig.entry), options));
        if (what.startsWith(u"two periods")) {
            QVERIFY(rig.book.set(ruleKeyOf(false, rig.entry), reloading(20)));
        } else {
            rig.f.listPush.setTicked(0, false);
        }
        if (what == u"unticked")
            rig.f.listClick.setTicked(0, false);
        if (what == u"typing")
            rig.page->user.typing = true;
        if (what == u"typed")
            rig.page->user.typed = true;
        if (what == u"used")
            rig.page->user.used = true;
        if (what == u"pressed by another rule")
            rig.page->addInput(u"Other"_qs);
        if (what == u"pressed by another rule")
            rig.f.listPush.appendTicked(rule(u"Other"_qs, u"Exact Match"_qs));
        if (what == u"the page cannot tell")
            rig.f.browser.failWhen = [](const SimulatedCallInfo &info) {
                return info.call == SimulatedCall::TypedInto;
            };
        // 20 s since the load: only the shorter period is due; 60 s: the rule's.
        rig.scanEvery(what.startsWith(u"two periods") ? 20 : 60, 1);
        QCOMPARE(rig.page->reloads, reloads);
    }

    // Options name a rule by its line: another rule of the same text in the
    // other list, or with another match kind, is not bound by them.
    void options_bindOnlyTheirOwnRule() {
        Rig rig(u"https://example.com/"_qs);
        QVERIFY(rig.book.set(ruleKeyOf(true, rig.entry), onSites(u"example.org"_qs)));
        QVERIFY(rig.book.set(ruleKeyOf(true, rule(u"Next"_qs, u"Contains"_qs)),
                             onSites(u"example.org"_qs)));
        rig.scan();
        QCOMPARE(rig.link->clicks, 0);
        QCOMPARE(rig.input->clicks, 1);
    }
};

QTEST_GUILESS_MAIN(TestScanRuleOptions)
#include "tst_scanruleoptions.moc"
