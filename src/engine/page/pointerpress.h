#pragma once

#include "browser.h"
#include "pagescript.h"

#include <QPointF>

#include <optional>

namespace pressbird {

// A press made with the browser's own pointer input (press-with pointer),
// aimed and watched in our world of the page by src/extension/pointer.js,
// installed there beside page.js by the first aim.
//
// The aim names the element as the click would (what its read saw) and
// answers the point a person would press, in CSS pixels of the top-level
// document's viewport, or why there is none. With `press` it arms the
// watch that the two calls after it read: whether the pointer moved there
// arrived on the element, and where the press landed.
PageCall aimCall(PageCall click, bool press);
PageCall onTargetCall();
PageCall landedCall();
// The aim, and the page script that answers it, as one expression.
QString pointerCallExpression(const PageCall &call);

struct PointerAim {
    std::optional<QPointF> point; // where to press; none: outcome says why not
    PressOutcome outcome = PressOutcome::Failed;
};
PointerAim parseAim(const QJsonValue &answer);
// The page's word for a press that did not land on its element (or a
// failure): Changed, Covered, OutOfView, Hidden, OutOfReach or Failed.
PressOutcome pointerRefusal(int code);

// How long the pointer rests on the element before the press, and the
// button stays down, in milliseconds: about a person's, and enough for a
// page's hover to show what it shows.
inline constexpr int kPointerRestMs = 90;
inline constexpr int kPointerHoldMs = 70;
// Either varies by up to this much, as a hand's does.
inline constexpr int kPointerJitterMs = 60;

} // namespace pressbird
