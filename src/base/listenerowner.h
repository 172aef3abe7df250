#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

class QIODevice;

namespace pressbird {

// Whoever listens where a browser's automation endpoint is dialled is handed
// the page script and the rule texts, and answers with the tabs we walk: on
// a shared computer another user can listen on a loopback port first.
enum class ListenerOwner {
    Ours,        // every socket that could take the connection is this user's
    AnotherUser, // one of them is another user's
    Nobody,      // nothing listens: a dial would be refused
    Unknown,     // the system's socket tables cannot be read
};

// A listening socket of the kernel's table.
struct ListeningSocket {
    QHostAddress address; // an IPv4-mapped IPv6 address as its IPv4 one
    quint16 port = 0;
    uid_t uid = 0;
};

// The listening sockets of one table as /proc/net/tcp and tcp6 write it;
// nullopt when the text is not such a table.
std::optional<QList<ListeningSocket>> parseListeningSockets(QByteArrayView table);
// The same, read from the table's file up to its first row of a socket that
// does not listen: the kernel writes those last, and there may be millions.
std::optional<QList<ListeningSocket>> readListeningSockets(QIODevice &table);

// Who would take a connection to address:port: a socket bound there, or to
// its family's wildcard (an IPv6 wildcard takes IPv4 too).
ListenerOwner ownerAmong(const QList<ListeningSocket> &sockets, const QHostAddress &address,
                         quint16 port, uid_t user);

// The same from the system's tables, read now, for the user we run as. Asked
// just before each connection is made, so a listener that changed hands
// since the last one is seen. Where the system has no such tables (no /proc)
// nothing can be told: Unknown, and the endpoint is not used.
ListenerOwner listenerOwner(const QString &host, quint16 port);

// What the Browsers window says of an endpoint left alone for its owner;
// empty for Ours and Nobody.
QString notUsedBecause(ListenerOwner owner);

} // namespace pressbird
