#include "devtoolsdocument.h"

namespace pressbird {

DevToolsDocument::DevToolsDocument(std::shared_ptr<CdpConnection> connection, CdpSessionPtr session,
                                   QString uniqueContextId, QString loaderId,
                                   std::shared_ptr<PageMemory> memory, Frame frame)
    : ScriptPageDocument(std::move(memory))
    , m_connection(std::move(connection))
    , m_session(std::move(session))
    , m_uniqueContextId(std::move(uniqueContextId))
    , m_loaderId(std::move(loaderId))
    , m_frame(std::move(frame)) {}

bool DevToolsDocument::alive() const {
    // The loader id moves on with every navigation, including a page
    // restored from the back-forward cache, whose old world still exists.
    if (m_gone || !m_session->usable() || (m_frame.page && !m_frame.page->usable()))
        return false;
    return m_frame.frameId.isEmpty()
               ? m_session->mainLoaderId == m_loaderId
               : m_session->frameLoaderIds.value(m_frame.frameId) == m_loaderId;
}

// As the Page domain last told: a navigation to a browser's page is seen here
// even where the world it leaves answers still.
QString DevToolsDocument::address() const {
    return isFrame() ? m_session->frameUrls.value(m_frame.frameId) : m_session->mainUrl;
}

// Not a coroutine: the call's own frame holds the connection and the session.
Task<CdpReply> DevToolsDocument::run(const QString &expression, bool userGesture) {
    const QJsonObject params{{u"expression"_qs, expression},
                             {u"uniqueContextId"_qs, m_uniqueContextId},
                             {u"returnByValue"_qs, true},
                             {u"silent"_qs, true},
                             {u"userGesture"_qs, userGesture}};
    return m_connection->call(u"Runtime.evaluate"_qs, params, m_session);
}

Task<std::optional<QJsonValue>> DevToolsDocument::evaluate(QString expression, bool userGesture) {
    if (!alive())
        co_return std::nullopt;
    const CdpReply reply = co_await run(expression, userGesture);
    if (reply.failure == CdpFailure::Error || reply.failure == CdpFailure::SessionGone ||
        reply.failure == CdpFailure::Closed) {
        // The context is gone ("uniqueContextId not found"): it never comes
        // back, and the next walk makes another.
        m_gone = true;
        if (m_session->worldUniqueId == m_uniqueContextId)
            m_session->worldUniqueId.clear();
        if (m_session->frameWorlds.value(m_frame.frameId).uniqueId == m_uniqueContextId)
            m_session->frameWorlds.remove(m_frame.frameId);
        co_return std::nullopt;
    }
    if (!reply.ok() || reply.result.contains(u"exceptionDetails"))
        co_return std::nullopt;
    co_return reply.result.value(u"result").toObject().value(u"value");
}

// A frame out of process is the opener of what it opens; one in the
// page's process, the page is.
int DevToolsDocument::openedSoFar() const {
    const CdpSessionPtr page = pageSession();
    return page->pagesOpened + (m_session != page ? m_session->pagesOpened : 0);
}

// The browser announces a page a press opened before the press's answer: it
// makes the page while the handler (or the link's default action) runs.
Task<PressOutcome> DevToolsDocument::openedSince(int before, bool) {
    co_return openedSoFar() != before ? PressOutcome::OpenedTab : PressOutcome::Pressed;
}

Task<PressResult> DevToolsDocument::pressScript(QString expression) {
    const int opened = openedSoFar();
    const CdpReply reply = co_await run(expression, true);
    // A dialog opened by the page's click handler holds the answer back: the
    // press itself has happened.
    if (reply.failure == CdpFailure::Dialog)
        co_return PressResult{PressOutcome::OpenedDialog};
    if (reply.failure == CdpFailure::Error)
        m_gone = true;
    const ClickAnswer answer =
        clickAnswer(reply.result.value(u"result").toObject().value(u"value"));
    if (reply.ok() && answer.changed)
        co_return PressResult{PressOutcome::Changed};
    if (!reply.ok() || !answer.pressed)
        co_return PressResult{};
    co_return PressResult{co_await openedSince(opened, answer.opensTab)};
}

} // namespace pressbird
