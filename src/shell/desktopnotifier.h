#pragma once

#include "usernotifier.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>

#include <functional>

namespace pressbird {

class TrayIcon;

// Desktop notifications over D-Bus, with the tray's balloon when the
// notification service is missing, failing or slow. Never waits: each call
// is answered, or given up, from the event loop. A notification with a
// sound names the sound theme's "message-new-instant" to a service that
// says it plays sounds (its capabilities, asked once); where none does, or
// none answers, the plain beep sounds instead.
class DesktopNotifier final : public QObject, public UserNotifier {
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 3000;
    static constexpr int kBackOffMs = 60'000;
    static constexpr int kMaxInFlight = 4;
    static constexpr qsizetype kMaxSummary = 200;
    static constexpr qsizetype kMaxBody = 1000;

    explicit DesktopNotifier(TrayIcon &tray, QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body) override;
    void notifyWithSound(const QString &summary, const QString &body) override;
    // What sounds when the service plays none (a test's stand-in).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    void setCallTimeout(int ms) { m_callTimeoutMs = ms; }
    void setBackOff(int ms) { m_backOffMs = ms; }

private:
    void send(const QString &summary, const QString &body, bool sound);
    void toTray(const QString &summary, const QString &body, bool sound);
    // The service's word on sounds, asked once; a sound meanwhile waits for it.
    void askCapabilities();
    enum class Sounds { Unknown, Asked, Played, NotPlayed };

    TrayIcon &m_tray;
    QDBusConnection m_bus;
    int m_callTimeoutMs = kCallTimeoutMs;
    int m_backOffMs = kBackOffMs;
    int m_inFlight = 0;
    uint m_lastId = 0;
    QDeadlineTimer m_busAgainAt; // expired: the bus may be tried
    Sounds m_sounds = Sounds::Unknown;
    int m_beepsWaiting = 0; // sounds asked for before the service's word
    std::function<void()> m_beep;
};

} // namespace pressbird
