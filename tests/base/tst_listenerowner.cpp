// Who listens on a loopback port: read off the kernel's socket tables, so a
// port another user took first is never dialled.

#include "listenerowner.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTest>

#include <cstring>

using namespace pressbird;

Q_DECLARE_METATYPE(pressbird::ListenerOwner)

namespace {

constexpr uid_t kUs = 1000;
constexpr uid_t kThem = 1001;

QByteArray tcp(const char *rows) {
    return QByteArray("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                      "retrnsmt   uid  timeout inode\n") +
           rows;
}

// One row as the kernel writes it; the address in hex, each 32-bit word in
// this (little-endian) machine's order.
QByteArray row(const char *local, const char *state, uid_t uid) {
    const bool six = std::strlen(local) > 13;
    return QString::asprintf("   0: %s %s %s 00000000:00000000 00:00000000 00000000  %u        "
                             "0 4242 1 0000000000000000 100 0 0 10 0\n",
                             local, six ? "00000000000000000000000000000000:0000" : "00000000:0000",
                             state, uint(uid))
        .toLatin1();
}

} // namespace

class TestListenerOwner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
            QSKIP("the tables below are written as a little-endian kernel writes them");
    }

    void ownerOfThePortDialled_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("host");
        QTest::addColumn<ListenerOwner>("owner");
        const auto them = [](const char *local) { return tcp(row(local, "0A", kThem)); };
        QTest::newRow("another user's")
            << them("0100007F:2406") << u"127.0.0.1"_qs << ListenerOwner::AnotherUser;
        QTest::newRow("another user's on every address")
            << them("00000000:2406") << u"127.0.0.1"_qs << ListenerOwner::AnotherUser;
        QTest::newRow("another user's IPv6 wildcard takes IPv4 too")
            << them("00000000000000000000000000000000:2406") << u"127.0.0.1"_qs
            << ListenerOwner::AnotherUser;
        QTest::newRow("another user's ::ffff:127.0.0.1")
            << them("0000000000000000FFFF00000100007F:2406") << u"127.0.0.1"_qs
            << ListenerOwner::AnotherUser;
        QTest::newRow("another user's ::1") << them("00000000000000000000000001000000:2406")
                                            << u"::1"_qs << ListenerOwner::AnotherUser;
        // Closing connections of our browser's port read as root's (uid 0).
        QTest::newRow("a connection closing, not a listener")
            << tcp(row("0100007F:2406", "06", 0)) << u"127.0.0.1"_qs << ListenerOwner::Nobody;
        // Listeners come first; others can open more connections than the
        // table's size limit, which the read never reaches.
        QTest::newRow("another user's, then a flood of connections")
            << tcp(row("0100007F:2406", "0A", kThem) +
                   row("0100007F:2406", "01", kThem).repeated(300000))
            << u"127.0.0.1"_qs << ListenerOwner::AnotherUser;
        QTest::newRow("ours beside another user's IPv6-only wildcard")
            << tcp(row("0100007F:2406", "0A", kUs) +
                   row("00000000000000000000000000000000:2406", "0A", kThem))
            << u"127.0.0.1"_qs << ListenerOwner::AnotherUser;
        // Whatever cannot be read as the table is not vouched for.
        QTest::newRow("no header")
            << row("0100007F:2406", "0A", kUs) << u"127.0.0.1"_qs << ListenerOwner::Unknown;
        QTest::newRow("short address")
            << tcp(row("100007F:2406", "0A", kUs)) << u"127.0.0.1"_qs << ListenerOwner::Unknown;
        QTest::newRow("cut short") << tcp("   0: 0100007F:2406 00000000:0000 0A\n")
                                   << u"127.0.0.1"_qs << ListenerOwner::Unknown;
    }
    void ownerOfThePortDialled() {
        QFETCH(QByteArray, table);
        QFETCH(QString, host);
        QFETCH(ListenerOwner, owner);
        QBuffer file(&table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<QList<ListeningSocket>> sockets = readListeningSockets(file);
        QCOMPARE(sockets ? ownerAmong(*sockets, QHostAddress(host), 9222, kUs)
                         : ListenerOwner::Unknown,
                 owner);
    }

    // The system's own tables: a listener of ours is found as ours, on its
    // address or on every one, and one that went is nobody's.
    void ourOwnListener_foundWithOurUid() {
        QTcpServer loopback;
        QVERIFY(loopback.listen(QHostAddress::LocalHost));
        QCOMPARE(listenerOwner(u"127.0.0.1"_qs, loopback.serverPort()), ListenerOwner::Ours);
        QTcpServer everywhere; // dual-stack: in the IPv6 table
        QVERIFY(everywhere.listen(QHostAddress::Any));
        QCOMPARE(listenerOwner(u"127.0.0.1"_qs, everywhere.serverPort()), ListenerOwner::Ours);
        const quint16 gone = loopback.serverPort();
        loopback.close();
        QCOMPARE(listenerOwner(u"127.0.0.1"_qs, gone), ListenerOwner::Nobody);
    }
};

QTEST_GUILESS_MAIN(TestListenerOwner)
#include "tst_listenerowner.moc"
