#pragma once

#include "enginerig.h"
#include "todaypage.h"

#include <QStringList>

#include <functional>

namespace pressbird::testing {

// tests/pages/pointer.html: a button whose handler ignores a script's press,
// one under a cover, one a cover hides as the pointer comes, one far below,
// one in a frame of the page's own origin, and a field the user types in.
inline void tickPointerButtons(MemoryRuleList &buttons) {
    for (const QString &text :
         {u"Skip ad"_qs, u"Accept all"_qs, u"Hover me"_qs, u"Far below"_qs, u"Framed"_qs})
        buttons.appendTicked(MakeEntryText(text, u"Exact Match"_qs));
}

// What a press with the element's click leaves in the page: the guarded
// button ignores it, the covered ones take it.
inline QString scriptPresses() {
    return u"accept;hover;far;"_qs;
}

// With the browser's pointer: the guarded button and the framed one are
// pressed as a person's hand presses them, the focus left in the field; the
// covered ones and the one out of view are not, and say why, once each.
inline QString pointerPresses() {
    return u"skip ad pointerdown,mousedown,pointerup,mouseup,click focus field;framed;"_qs;
}
inline QStringList pointerOutcomes() {
    return {u"Skip ad: "_qs, u"Accept all: not pressed: covered"_qs,
            u"Hover me: not pressed: covered"_qs, u"Far below: not pressed: out of view"_qs,
            u"Framed: "_qs};
}

// Presses the page with the element's click, then, loaded afresh, with the
// browser's pointer: a preview says what is covered before, and a second
// scan tells no refusal again. pressed() reads what the page noted.
template<typename Rig>
void comparePointerPresses(Rig &rig, const std::function<void()> &reload,
                           const std::function<QString()> &pressed) {
    tickPointerButtons(rig.listPush);
    rig.engine.setPageOptions({.today = true});
    rig.scan();
    QCOMPARE(pressed(), scriptPresses());
    reload();
    rig.presses.clear();
    rig.engine.setPageOptions({.today = true, .pointer = true});
    QStringList previewed;
    for (const ActivityEntry &match : awaitOnLoop(rig.engine.Preview()))
        previewed.append(match.element + u": "_qs + match.outcome);
    QCOMPARE(previewed,
             (QStringList{u"Skip ad: "_qs, u"Accept all: not pressed: covered"_qs, u"Hover me: "_qs,
                          u"Far below: not pressed: out of view"_qs, u"Framed: "_qs}));
    rig.scan();
    QCOMPARE(pressed(), pointerPresses());
    QCOMPARE(rig.outcomes(), pointerOutcomes());
    rig.presses.clear();
    rig.scan();
    QCOMPARE(rig.outcomes(), (QStringList{u"Skip ad: "_qs, u"Framed: "_qs}));
}

} // namespace pressbird::testing
