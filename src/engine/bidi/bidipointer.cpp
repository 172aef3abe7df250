#include "bididocument.h"

#include <QJsonArray>

namespace pressbird {

// The browser's own pointer, as a person's hand moves it: trusted events
// from Firefox's input, at a point of the tab's viewport, whatever frame
// holds the element (the browser hits the frame). The user's real pointer
// does not move, and the tab is not brought forward.
Task<BidiDocument::InputSent> BidiDocument::pointerActions(QJsonArray actions) {
    if (!alive())
        co_return InputSent::Failed;
    const QJsonObject pointer{{u"type"_qs, u"pointer"_qs},
                              {u"id"_qs, u"pressbird"_qs},
                              {u"parameters"_qs, QJsonObject{{u"pointerType"_qs, u"mouse"_qs}}},
                              {u"actions"_qs, actions}};
    // Built before the co_await: GCC 12 cannot keep a braced list's array
    // in a coroutine's frame.
    QJsonObject params{{u"context"_qs, m_context}};
    params.insert(u"actions"_qs, QJsonArray{pointer});
    const BidiReply reply =
        co_await m_connection->call(u"input.performActions"_qs, std::move(params), m_context);
    co_return reply.ok()                   ? InputSent::Done
    : reply.failure == BidiFailure::Prompt ? InputSent::Dialog
                                           : InputSent::Failed;
}

// From a fresh pointer: Firefox moves one only to where it is not, and a
// press given up after its move may have left it at this very point.
Task<BidiDocument::InputSent> BidiDocument::movePointer(QPointF to) {
    co_await releasePointer();
    QJsonObject move{{u"type"_qs, u"pointerMove"_qs}, {u"origin"_qs, u"viewport"_qs}};
    move.insert(u"x"_qs, qRound(to.x()));
    move.insert(u"y"_qs, qRound(to.y()));
    QJsonArray actions;
    actions.append(move);
    co_return co_await pointerActions(std::move(actions));
}

// Released whatever the press answered but a dialog, so no button stays
// down for the page's next hover.
Task<BidiDocument::InputSent> BidiDocument::pressPointer(QPointF, int holdMs) {
    QJsonObject pause{{u"type"_qs, u"pause"_qs}};
    pause.insert(u"duration"_qs, holdMs);
    QJsonArray actions;
    actions.append(QJsonObject{{u"type"_qs, u"pointerDown"_qs}, {u"button"_qs, 0}});
    actions.append(pause);
    actions.append(QJsonObject{{u"type"_qs, u"pointerUp"_qs}, {u"button"_qs, 0}});
    const InputSent sent = co_await pointerActions(std::move(actions));
    if (sent != InputSent::Dialog)
        co_await releasePointer();
    co_return sent;
}

Task<void> BidiDocument::releasePointer() {
    QJsonObject params{{u"context"_qs, m_context}};
    co_await m_connection->call(u"input.releaseActions"_qs, std::move(params), m_context);
}

} // namespace pressbird
