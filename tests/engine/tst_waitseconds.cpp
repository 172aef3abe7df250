#include "fakes.h"
#include "rhythm.h"
#include "waitseconds.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

using namespace pressbird;
using namespace pressbird::testing;

class TestWaitSeconds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundsBothReadingsToWholeSeconds_data();
    void roundsBothReadingsToWholeSeconds();
    void zeroOrNegative_returnsWithoutYielding();
    void pauseAcrossMidnight_endsAboutNSecondsLater();
    void clockSetBack_doesNotLengthenThePause();
    void humanRhythm_variesWithinItsSpread_neverUnderItsFloor_steadyNever();
};

static double pauseLength(double startAt, std::int16_t n, int *sleeps = nullptr) {
    FakeClock clock;
    clock.now = startAt;
    FakeYielder yielder(&clock);
    Pause pause(clock, yielder);
    runToEnd(pause.WaitSeconds(n));
    if (sleeps)
        *sleeps = yielder.sleeps;
    return yielder.sleptMs / 1000.0;
}

void TestWaitSeconds::roundsBothReadingsToWholeSeconds_data() {
    QTest::addColumn<double>("startAt");
    QTest::addColumn<double>("expected");
    // Start second 100, ends at the first reading that rounds to 105.
    QTest::newRow("start rounds down") << 100.4 << 4.1;
    QTest::newRow("start rounds up") << 100.6 << 4.9;
    QTest::newRow("exact half goes to even (down)") << 100.5 << 4.0;
    QTest::newRow("exact half goes to even (up)") << 101.5 << 5.0;
}

void TestWaitSeconds::roundsBothReadingsToWholeSeconds() {
    QFETCH(double, startAt);
    QFETCH(double, expected);
    const double waited = pauseLength(startAt, 5);
    QVERIFY2(qAbs(waited - expected) <= 0.005, qPrintable(QString::number(waited)));
}

void TestWaitSeconds::zeroOrNegative_returnsWithoutYielding() {
    int yields = -1;
    pauseLength(100.2, 0, &yields);
    QCOMPARE(yields, 0);
    pauseLength(100.2, -3, &yields);
    QCOMPARE(yields, 0);
}

void TestWaitSeconds::pauseAcrossMidnight_endsAboutNSecondsLater() {
    // 86398.7 rounds to 86399; the day then starts again at 0.
    const double waited = pauseLength(86398.7, 5);
    QVERIFY2(waited >= 4.0 && waited <= 5.0, qPrintable(QString::number(waited)));
}

void TestWaitSeconds::clockSetBack_doesNotLengthenThePause() {
    FakeClock clock;
    clock.now = 5000.2;
    FakeYielder yielder(&clock);
    int calls = 0;
    yielder.onYield = [&] {
        if (++calls == 2)
            clock.now -= 3600; // a change of daylight-saving time mid-pause
    };
    Pause pause(clock, yielder);
    runToEnd(pause.WaitSeconds(5));
    const double waited = yielder.sleptMs / 1000.0;
    QVERIFY2(waited >= 4.0 && waited <= 5.1, qPrintable(QString::number(waited)));
}

// A person's rhythm, drawn from a printed seed: every interval and pause
// within 30% either way of what is set (an interval counted from at least
// a second), no two alike in a row, the pause waited to the millisecond on
// the fake clock; steady keeps everything exactly as set.
void TestWaitSeconds::humanRhythm_variesWithinItsSpread_neverUnderItsFloor_steadyNever() {
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    Rhythm rhythm(seed);
    QCOMPARE(rhythm.intervalMs(5000), 5000);
    QCOMPARE(rhythm.pauseMs(5), 5000);
    rhythm.setHuman(true);
    QCOMPARE(rhythm.intervalMs(0), 0); // a timer that never fires stays so
    for (const auto &[set, least, most] : {std::tuple{5000, 3500, 6500}, std::tuple{200, 700, 1300},
                                           std::tuple{65535, 45874, 85196}}) {
        int last = -1;
        int repeats = 0;
        for (int draw = 0; draw < 1000; ++draw) {
            const int ms = rhythm.intervalMs(set);
            QVERIFY2(ms >= least && ms <= most, qPrintable(QString::number(ms)));
            repeats += ms == last ? 1 : 0;
            last = ms;
        }
        QVERIFY2(repeats < 10, qPrintable(QString::number(repeats)));
    }
    FakeClock clock;
    clock.now = 100.2;
    FakeYielder yielder(&clock);
    Pause pause(clock, yielder);
    QSet<qint64> pauses;
    for (int press = 0; press < 20; ++press) {
        const qint64 before = yielder.sleptMs;
        const int ms = rhythm.pauseMs(5);
        QVERIFY2(ms >= 3500 && ms <= 6500, qPrintable(QString::number(ms)));
        runToEnd(pause.WaitMs(ms));
        QVERIFY(qAbs(yielder.sleptMs - before - ms) <= 1);
        pauses.insert(yielder.sleptMs - before);
    }
    QVERIFY(pauses.size() > 10);
}

QTEST_APPLESS_MAIN(TestWaitSeconds)
#include "tst_waitseconds.moc"
