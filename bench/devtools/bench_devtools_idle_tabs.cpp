// Unchanged tabs as a user's machine pays for them: 1, 20 and 100 tabs of
// 2,000 elements (200 links) in a headless Chromium, scanned every 5 s and
// every 1 s for a minute each, 10 ticked rules per list matching nothing. The
// browser's CPU and its renderers' wake-ups are counted over the whole time,
// scans and the waits between them, against the same tabs left alone for
// 30 s before Pressbird first reads them: the idle browser, the baseline of
// the same run, as a rate. Wake-ups are the voluntary context switches of the renderer
// processes' threads (every thread, and the main threads where page script
// runs), as /proc/PID/task/TID/status counts them. JS heap: the isolate's
// used size after a full collection, before the first scan and after the
// last (Runtime.getHeapUsage), per tab.
//
// --smoke: 1 and 3 tabs, 5 s each, to check that it runs at all; --tabs 20: only
// that many tabs.

#include "browserbench.h"
#include "chromium.h"
#include "devtoolsbrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

using namespace pressbird;
using namespace pressbird::testing;
using namespace pressbird::bench;

namespace {

// What the browser did between two samples of its threads.
struct Use {
    double cpuMs = 0;
    qint64 rendererWakeups = 0;
    qint64 mainWakeups = 0; // of the renderers' main threads
    double wallMs = 0;
};

class UseSince {
public:
    explicit UseSince(qint64 root)
        : m_root(root)
        , m_start(browserThreads(root, true)) {
        m_wall.start();
    }
    Use use() const {
        Use total;
        total.wallMs = m_wall.nsecsElapsed() / 1e6;
        const QHash<qint64, ThreadSample> now = browserThreads(m_root, true);
        for (auto thread = now.cbegin(); thread != now.cend(); ++thread) {
            const ThreadSample before = m_start.value(thread.key(), ThreadSample{});
            total.cpuMs += thread->cpuMs - before.cpuMs;
            if (!thread->renderer)
                continue;
            const qint64 woken = thread->wakeups - before.wakeups;
            total.rendererWakeups += woken;
            if (thread->main)
                total.mainWakeups += woken;
        }
        return total;
    }

private:
    qint64 m_root;
    QHash<qint64, ThreadSample> m_start;
    QElapsedTimer m_wall;
};

// Runs the event loop for ms without polling.
void runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The mean JS heap of the tabs' isolates after a full collection, in kB.
double heapPerTabKb(HeadlessChromium &chromium, const QStringList &tabs) {
    double total = 0;
    for (const QString &tab : tabs) {
        chromium.evaluate(tab, u"0"_qs); // attaches the rig's own session once
        const CdpSessionPtr session = chromium.control().sessionForTarget(tab);
        chromium.call(u"HeapProfiler.collectGarbage"_qs, {}, session);
        total += chromium.call(u"Runtime.getHeapUsage"_qs, {}, session)
                     .result.value(u"usedSize")
                     .toDouble();
    }
    return total / 1024 / tabs.size();
}

int rendererCount(qint64 browser) {
    QSet<qint64> processes;
    const QHash<qint64, ThreadSample> threads = browserThreads(browser, true);
    for (auto thread = threads.cbegin(); thread != threads.cend(); ++thread) {
        if (thread->renderer && thread->main)
            processes.insert(thread.key());
    }
    return int(processes.size());
}

QString fixed(double value, int decimals, int width) {
    return QString::number(value, 'f', decimals).rightJustified(width);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const bool smoke = arguments.contains(u"--smoke"_qs);
    const int windowMs = smoke ? 5000 : 60000;
    QList<int> tabCounts = smoke ? QList<int>{1, 3} : QList<int>{1, 20, 100};
    // --tabs N,M...: other counts of tabs.
    if (const qsizetype at = arguments.indexOf(u"--tabs"_qs); at > 0 && at + 1 < arguments.size()) {
        tabCounts.clear();
        for (const QString &count : arguments.at(at + 1).split(u','))
            tabCounts.append(std::max(1, count.toInt()));
    }

    HeadlessChromium chromium;
    if (chromiumBinary().isEmpty() || !chromium.start()) {
        out << "bench_devtools_idle_tabs: no headless chromium, skipped\n";
        return 0;
    }
    const QString tabPage = pageUrl(u"scanpage.html"_qs) + u"?links=200&elements=2000"_qs;
    out << "per tab and scan, beyond the idle browser with the same tabs over the same time;\n"
        << "wake-ups: voluntary context switches of the renderers' threads (main threads)\n"
        << "tabs | renderers | idle browser CPU | every | scans | browser CPU | ratio to idle | "
           "wake-ups (main) | JS heap per tab: before, after\n";
    QString headline;
    for (const int count : tabCounts) {
        // Fresh tabs for every count: no world of ours in them yet.
        chromium.closeAllPages();
        QStringList tabs;
        for (int open = 0; open < count; ++open)
            tabs.append(chromium.openTab(tabPage));
        const double heapBefore = heapPerTabKb(chromium, tabs);
        // A browser that just opened tabs works on for a while.
        runLoop(smoke ? 3000 : 20000);
        const UseSince idleSince(chromium.pid());
        runLoop(smoke ? windowMs : 30000);
        const Use idle = idleSince.use();
        const double idleCpuPerMs = idle.cpuMs / idle.wallMs;
        const double idleWakeupsPerMs = idle.rendererWakeups / idle.wallMs;
        const double idleMainPerMs = idle.mainWakeups / idle.wallMs;

        DevToolsBrowser browser({}, [&] { return QList<Endpoint>{chromium.endpoint()}; });
        IdleScan scanning;
        ScanEngine engine = scanning.engineFor(browser);
        for (const int everyMs : {5000, 1000}) {
            // The first read of every tab is no unchanged scan.
            awaitOnLoop(bothPasses(engine));
            runLoop(everyMs);
            const UseSince since(chromium.pid());
            QElapsedTimer window;
            window.start();
            int scans = 0;
            // As the scan timer runs: off while a scan runs, the interval after it.
            while (window.elapsed() < windowMs) {
                awaitOnLoop(bothPasses(engine));
                ++scans;
                runLoop(everyMs);
            }
            const Use used = since.use();
            const double perScan = count * double(scans);
            const double cpu = (used.cpuMs - idleCpuPerMs * used.wallMs) / perScan;
            const double wakeups =
                (used.rendererWakeups - idleWakeupsPerMs * used.wallMs) / perScan;
            const double main = (used.mainWakeups - idleMainPerMs * used.wallMs) / perScan;
            const double ratio = used.cpuMs / (idleCpuPerMs * used.wallMs);
            const bool last = everyMs == 1000;
            const double heapAfter = last ? heapPerTabKb(chromium, tabs) : 0;
            out << QString::number(count).rightJustified(4) << " | "
                << QString::number(rendererCount(chromium.pid())).rightJustified(9) << " | "
                << fixed(idleCpuPerMs * 1000, 1, 7) << " ms/s | " << everyMs / 1000 << " s | "
                << QString::number(scans).rightJustified(5) << " | " << fixed(cpu, 3, 7) << " ms | "
                << fixed(ratio, 2, 6) << " | " << fixed(wakeups, 1, 6) << " (" << fixed(main, 1, 5)
                << ")";
            if (last)
                out << " | " << fixed(heapBefore, 0, 6) << " kB, " << fixed(heapAfter, 0, 6)
                    << " kB (+" << fixed(heapAfter - heapBefore, 0, 1) << ")";
            out << "\n";
            out.flush();
            if (count == 20 && everyMs == 5000)
                headline = u"20 unchanged tabs every 5 s: %1 ms browser CPU and %2 renderer "
                           u"wake-ups per tab per scan, %3x the idle browser"_qs.arg(
                               fixed(cpu, 3, 1), fixed(wakeups, 1, 1), fixed(ratio, 2, 1));
        }
    }
    out << (headline.isEmpty() ? u"smoke run: no headline"_qs : headline) << "\n";
    return 0;
}
