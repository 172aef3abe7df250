#include "async/notifier.h"
#include "devtoolsdocument.h"

namespace pressbird {

// The browser's own mouse, as a person's hand moves it: trusted events from
// the browser's input, at a point of the tab's main frame viewport, sent to
// the tab's session whatever frame holds the element (the browser hits the
// frame). The user's real pointer does not move, and the tab is not brought
// forward.
Task<DevToolsDocument::InputSent> DevToolsDocument::mouse(QString type, QPointF at) {
    if (!alive())
        co_return InputSent::Failed;
    const bool moved = type == u"mouseMoved";
    const bool down = type == u"mousePressed";
    const QJsonObject params{{u"type"_qs, type},
                             {u"x"_qs, at.x()},
                             {u"y"_qs, at.y()},
                             {u"button"_qs, moved ? u"none"_qs : u"left"_qs},
                             {u"buttons"_qs, down ? 1 : 0},
                             {u"clickCount"_qs, moved ? 0 : 1},
                             {u"pointerType"_qs, u"mouse"_qs}};
    const CdpReply reply =
        co_await m_connection->call(u"Input.dispatchMouseEvent"_qs, params, pageSession());
    co_return reply.ok()                  ? InputSent::Done
    : reply.failure == CdpFailure::Dialog ? InputSent::Dialog
                                          : InputSent::Failed;
}

Task<DevToolsDocument::InputSent> DevToolsDocument::movePointer(QPointF to) {
    return mouse(u"mouseMoved"_qs, to);
}

// A button left down after a failed press would stay down for the page's
// next hover: the release is sent whatever the press answered, but a dialog.
Task<DevToolsDocument::InputSent> DevToolsDocument::pressPointer(QPointF at, int holdMs) {
    const InputSent pressed = co_await mouse(u"mousePressed"_qs, at);
    if (pressed == InputSent::Dialog)
        co_return pressed;
    Notifier hold;
    co_await hold.wait(holdMs);
    const InputSent released = co_await mouse(u"mouseReleased"_qs, at);
    co_return pressed == InputSent::Done ? released : InputSent::Failed;
}

} // namespace pressbird
