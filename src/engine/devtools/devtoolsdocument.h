#pragma once

#include "cdpconnection.h"
#include "pagedocument.h"

namespace pressbird {

// A page's top-level document, or a frame's, as it was when it was taken,
// reached through our isolated world of it over the DevTools protocol. A
// frame lives in the page's session or, out of process, in one of its own;
// either way a dialog or a hang of the page is one of the frame.
class DevToolsDocument final : public ScriptPageDocument {
public:
    struct Frame {
        CdpSessionPtr page; // the page's session, where the frame's is another
        QString frameId;
    };
    DevToolsDocument(std::shared_ptr<CdpConnection> connection, CdpSessionPtr session,
                     QString uniqueContextId, QString loaderId, std::shared_ptr<PageMemory> memory,
                     Frame frame = {});

protected:
    bool alive() const override;
    Task<std::optional<QJsonValue>> evaluate(QString expression, bool userGesture) override;
    Task<PressResult> pressScript(QString expression) override;
    Task<InputSent> movePointer(QPointF to) override;
    Task<InputSent> pressPointer(QPointF at, int holdMs) override;
    int openedSoFar() const override;
    Task<PressOutcome> openedSince(int before, bool linkOpensTab) override;
    int callTimeoutMs() const override { return m_connection->timeouts().callMs; }
    QString address() const override;
    bool isFrame() const override { return !m_frame.frameId.isEmpty(); }

private:
    // One Runtime.evaluate in our isolated world, answered by value.
    Task<CdpReply> run(const QString &expression, bool userGesture);
    // The tab's own session: a frame out of process is the frame's.
    CdpSessionPtr pageSession() const { return m_frame.page ? m_frame.page : m_session; }
    Task<InputSent> mouse(QString type, QPointF at);

    std::shared_ptr<CdpConnection> m_connection;
    CdpSessionPtr m_session;
    QString m_uniqueContextId;
    QString m_loaderId;
    Frame m_frame; // none for the page's own document
    bool m_gone = false;
};

} // namespace pressbird
