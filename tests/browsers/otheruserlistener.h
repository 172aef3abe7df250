#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace pressbird::testing {

// A port on 127.0.0.1 taken by another user (nobody), as on a shared
// computer, that tells whether anyone connected. Only root can be another
// user: start() is false elsewhere.
class OtherUserListener {
public:
    ~OtherUserListener() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool start() {
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_qs);
        // The system's: a per-user interpreter may sit where nobody cannot read.
        const QString python =
            QStandardPaths::findExecutable(u"python3"_qs, {u"/usr/bin"_qs, u"/bin"_qs});
        if (::getuid() != 0 || setpriv.isEmpty() || python.isEmpty())
            return false;
        m_process.start(setpriv, {u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs,
                                  python, u"-c"_qs,
                                  u"import select, socket, sys\n"
                                  "s = socket.create_server(('127.0.0.1', 0))\n"
                                  "print(s.getsockname()[1], flush=True)\n"
                                  "ready = select.select([s, sys.stdin], [], [])[0]\n"
                                  "print('contacted' if s in ready else 'none')\n"_qs});
        return m_process.waitForReadyRead(10000) &&
               (m_port = quint16(m_process.readLine().trimmed().toUInt())) != 0;
    }
    quint16 port() const { return m_port; }
    // Ends the listener: true when anyone connected meanwhile.
    bool contacted() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
        return m_process.readAllStandardOutput().trimmed() == "contacted";
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace pressbird::testing
