#include "desktopnotifier.h"

#include "shortened.h"
#include "trayicon.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace pressbird {

namespace {

// Servers that take markup in the body would read a page's "<b>" as bold, or
// drop the notification on a stray "&"; these three are all they parse.
QString escaped(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

DesktopNotifier::DesktopNotifier(TrayIcon &tray, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_bus(std::move(bus))
    , m_beep([] { QApplication::beep(); }) {}

void DesktopNotifier::notify(const QString &summary, const QString &body) {
    send(summary, body, false);
}

void DesktopNotifier::notifyWithSound(const QString &summary, const QString &body) {
    send(summary, body, true);
}

void DesktopNotifier::send(const QString &summary, const QString &body, bool sound) {
    // Page text and rule names can be any length; a notification is a line or two.
    const QString title = shortened(summary, kMaxSummary);
    const QString text = shortened(body, kMaxBody);
    if (!m_bus.isConnected() || !m_busAgainAt.hasExpired() || m_inFlight >= kMaxInFlight) {
        toTray(title, text, sound);
        return;
    }
    QVariantMap hints;
    if (sound) {
        // Services that play no sounds leave the hint alone; the beep is
        // for them, once their word is in.
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        if (m_sounds == Sounds::NotPlayed)
            m_beep();
        else if (m_sounds != Sounds::Played) {
            ++m_beepsWaiting;
            askCapabilities();
        }
    }

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Pressbird") << m_lastId << QStringLiteral("pressbird") << title
         << escaped(text) << QStringList() << hints << qint32(-1);

    ++m_inFlight;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, text](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                --m_inFlight;
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError()) {
                    m_lastId = reply.value();
                    return;
                }
                // A missing or hung service would cost every press the whole
                // time-out; leave it alone for a while.
                m_busAgainAt.setRemainingTime(m_backOffMs);
                toTray(title, text, false);
            });
}

void DesktopNotifier::askCapabilities() {
    if (m_sounds == Sounds::Asked)
        return;
    m_sounds = Sounds::Asked;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                const bool plays = !reply.isError() && reply.value().contains(u"sound"_qs);
                m_sounds = plays ? Sounds::Played : Sounds::NotPlayed;
                if (!plays && m_beepsWaiting > 0)
                    m_beep();
                m_beepsWaiting = 0;
            });
}

// The tray's balloon plays no sound of its own.
void DesktopNotifier::toTray(const QString &summary, const QString &body, bool sound) {
    m_tray.showMessage(summary, body);
    if (sound)
        m_beep();
}

} // namespace pressbird
