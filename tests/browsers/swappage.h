#pragma once

#include "awaitonloop.h"
#include "browser.h"
#include "enginerig.h"

#include <QTest>

#include <functional>

namespace pressbird::testing {

// tests/pages/swap.html puts another element of the same text and another
// action in its link's and its button's place, or another text in them:
// each swap, and what a scan of the page presses afterwards.
inline QList<std::pair<QString, QString>> swaps() {
    return {{u"swapSameText()"_qs, u"other a;other input;"_qs}, {u"swapText()"_qs, QString()}};
}

// Reads the page's link, lets the page swap it, and presses it: nothing is
// pressed, as the element read is not there. Then ticks rules for a scan.
template<typename Rig>
void pressSwapped(Rig &rig, const QString &ending, const std::function<void()> &swap) {
    const std::unique_ptr<Document> document = rig.documentOf(ending);
    QVERIFY(document);
    QCOMPARE(awaitOnLoop(document->length(Collection::Links)), std::optional(1));
    QCOMPARE(awaitOnLoop(document->outerText(Collection::Links, 0)), u"Confirm"_qs);
    swap();
    QCOMPARE(awaitOnLoop(document->click(Collection::Links, 0)).outcome, PressOutcome::Changed);
    rig.listClick = MemoryRuleList();
    rig.listPush = MemoryRuleList();
    rig.listClick.appendTicked(rule(u"Confirm"_qs, u"Exact Match"_qs));
    rig.listPush.appendTicked(rule(u"Confirm"_qs, u"Exact Match"_qs));
}

} // namespace pressbird::testing
