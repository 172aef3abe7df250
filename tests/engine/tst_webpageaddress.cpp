// Only the user's web pages are walked and pressed: never a browser's own
// page, an extension's page or pop-up, or such a page embedded as a frame.

#include "webpageaddress.h"

#include <QTest>

using namespace pressbird;

class TestWebPageAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("frame");
        const auto row = [](const char *address, bool page, bool frame) {
            QTest::newRow(address) << QString::fromUtf8(address) << page << frame;
        };
        row("https://example.com/book", true, true);
        row("HTTP://EXAMPLE.COM/", true, true);
        row("file:///home/u/page.html", true, true);
        row("  https://example.com/", true, true);
        row("about:blank", false, true);
        row("about:blank#top", false, true);
        row("about:srcdoc", false, true);
        row("about:blankness", false, false);
        row("about:newtab", false, false);
        row("about:preferences", false, false);
        row("about:addons", false, false);
        row("chrome://settings/", false, false);
        row("chrome-extension://abcdefghijklmnop/confirm.html", false, false);
        row("moz-extension://0a1b2c3d/popup.html", false, false);
        row("extension://id/page.html", false, false);
        row("edge://settings", false, false);
        row("brave://wallet", false, false);
        row("devtools://devtools/bundled/devtools_app.html", false, false);
        row("view-source:https://example.com/", false, false);
        row("chrome-untrusted://new-tab-page/", false, false);
        row("chrome-search://local-ntp/", false, false);
        row("javascript:alert(1)", false, false);
        row("data:text/html,<a>Confirm</a>", false, false);
        row("blob:https://example.com/0f9e", false, false);
        row("https", false, false);
        row("http\u017f://example.com/", false, false); // a long s folds to "s" in Unicode only
        row("ABOUT:BLANK", false, true);
        // Trimmed as the extension's twin of this rule trims: Qt's blanks, not a byte order mark.
        row("\u3000https://example.com/\u2029", true, true);
        row("\u00a0\ufeffhttps://example.com/", false, false); // not first: fromUtf8 drops it
        row("", false, false);
        row("//example.com/", false, false);
    }

    void addresses() {
        QFETCH(QString, address);
        QFETCH(bool, page);
        QFETCH(bool, frame);
        QCOMPARE(isWebPageAddress(address), page);
        QCOMPARE(isWebFrameAddress(address), frame);
    }
};

QTEST_GUILESS_MAIN(TestWebPageAddress)
#include "tst_webpageaddress.moc"
