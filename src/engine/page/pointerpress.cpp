#include "pointerpress.h"

#include "async/notifier.h"
#include "pagedocument.h"
#include "pagepointerscript.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>

namespace pressbird {

PageCall aimCall(PageCall click, bool press) {
    click.op = u"aim"_qs;
    click.userGesture = false;
    if (press)
        click.args.insert(u"press"_qs, true);
    return click;
}

PageCall onTargetCall() {
    return {u"onTarget"_qs, {}};
}

PageCall landedCall() {
    return {u"landed"_qs, {}};
}

QString pointerCallExpression(const PageCall &call) {
    return QString::fromUtf8(kPointerScript) + u"\n;"_qs + installingCallExpression(call);
}

PressOutcome pointerRefusal(int code) {
    switch (code) {
    case 3:
        return PressOutcome::Changed;
    case 4:
        return PressOutcome::Covered;
    case 5:
        return PressOutcome::OutOfView;
    case 6:
        return PressOutcome::Hidden;
    case 7:
        return PressOutcome::OutOfReach;
    default:
        return PressOutcome::Failed;
    }
}

PointerAim parseAim(const QJsonValue &answer) {
    if (!answer.isObject())
        return {std::nullopt, pointerRefusal(answer.toInt(0))};
    const QJsonArray top = answer.toObject().value(u"top").toArray();
    const double x = top.at(0).toDouble(-1);
    const double y = top.at(1).toDouble(-1);
    // A point of a viewport: nothing a page answers beyond that is pressed.
    constexpr double kMost = 1 << 20;
    if (top.size() != 2 || !(x >= 0 && x < kMost) || !(y >= 0 && y < kMost))
        return {};
    return {QPointF(x, y), PressOutcome::Pressed};
}

namespace {
int aboutMs(int ms) {
    return ms + int(QRandomGenerator::global()->bounded(kPointerJitterMs));
}

// A rest that nests no event loop: nothing notifies it.
Task<> rest(int ms) {
    Notifier none;
    co_await none.wait(ms);
}
} // namespace

Task<std::optional<QJsonValue>> ScriptPageDocument::aim(PageCall call) {
    return evaluate(pointerCallExpression(call), false);
}

// Aimed, moved there, found still on target after a person's rest, pressed
// and released; then asked where the press landed. Each step that finds the
// element no longer where the browser's own input goes ends the press.
Task<PressResult> ScriptPageDocument::pressByPointer(PageCall aimed) {
    const std::optional<QJsonValue> answer = co_await aim(std::move(aimed));
    const PointerAim target = answer ? parseAim(*answer) : PointerAim{};
    if (!target.point)
        co_return PressResult{target.outcome};
    const QPointF point = *target.point;
    const int opened = openedSoFar();
    if (co_await movePointer(point) != InputSent::Done) {
        co_await call(landedCall());
        co_return PressResult{};
    }
    co_await rest(aboutMs(kPointerRestMs));
    const std::optional<QJsonValue> held = co_await call(onTargetCall());
    if (!held || held->toInt(0) != 1)
        co_return PressResult{pointerRefusal(held ? held->toInt(0) : 0)};
    const InputSent sent = co_await pressPointer(point, aboutMs(kPointerHoldMs));
    // A dialog opened by a handler of the press holds every answer back: the
    // press itself has happened.
    if (sent == InputSent::Dialog)
        co_return PressResult{PressOutcome::OpenedDialog};
    const std::optional<QJsonValue> landed = co_await call(landedCall());
    const int where = landed ? landed->toInt(0) : 0;
    if (where != 1 && where != 2)
        co_return PressResult{where == 4 ? PressOutcome::Covered : PressOutcome::Failed};
    co_return PressResult{co_await openedSince(opened, where == 2)};
}

} // namespace pressbird
