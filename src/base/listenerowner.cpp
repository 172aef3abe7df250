#include "listenerowner.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>

namespace pressbird {

namespace {

constexpr char kListen[] = "0A";
// A desktop's listeners take a few kilobytes; this is some 200,000 of them.
constexpr qsizetype kMostTableBytes = 32 * 1024 * 1024;

bool isHex(QByteArrayView text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return !text.isEmpty();
}

// "0100007F:2406": the address as the kernel prints it, each 32-bit word of
// it in the host's byte order; the port plainly.
std::optional<std::pair<QHostAddress, quint16>> parseSocketAddress(QByteArrayView text) {
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const QByteArrayView hex = text.first(colon);
    const QByteArrayView port = text.sliced(colon + 1);
    if ((hex.size() != 8 && hex.size() != 32) || !isHex(hex) || port.size() != 4 || !isHex(port))
        return std::nullopt;
    std::array<quint8, 16> bytes{};
    for (qsizetype word = 0; word < hex.size() / 8; ++word) {
        const quint32 value = hex.sliced(word * 8, 8).toUInt(nullptr, 16);
        std::memcpy(bytes.data() + word * 4, &value, 4);
    }
    QHostAddress address;
    const bool mapped =
        hex.size() == 32 &&
        std::all_of(bytes.cbegin(), bytes.cbegin() + 10, [](quint8 b) { return b == 0; }) &&
        bytes[10] == 0xff && bytes[11] == 0xff;
    if (hex.size() == 8 || mapped) {
        const quint8 *v4 = bytes.data() + (mapped ? 12 : 0);
        address.setAddress(quint32(v4[0]) << 24 | quint32(v4[1]) << 16 | quint32(v4[2]) << 8 |
                           quint32(v4[3]));
    } else {
        address.setAddress(bytes.data());
    }
    return std::pair{address, quint16(port.toUInt(nullptr, 16))};
}

// "0: 0100007F:2406 00000000:0000 0A ... uid ...": the socket of one row, and
// whether it listens.
std::optional<std::pair<ListeningSocket, bool>> parseRow(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    if (fields.size() < 8 || !fields.at(0).endsWith(':') || fields.at(3).size() != 2 ||
        !isHex(fields.at(3)))
        return std::nullopt;
    const auto local = parseSocketAddress(fields.at(1));
    bool uidOk = false;
    const uint uid = fields.at(7).toUInt(&uidOk);
    if (!local || !parseSocketAddress(fields.at(2)) || !uidOk)
        return std::nullopt;
    return std::pair{ListeningSocket{local->first, local->second, uid_t(uid)},
                     fields.at(3) == kListen};
}

// The state of a row ("0A"), its fourth field.
QByteArrayView stateOf(QByteArrayView line) {
    qsizetype at = 0;
    for (int field = 0;; ++field) {
        while (at < line.size() && (line.at(at) == ' ' || line.at(at) == '\t'))
            ++at;
        qsizetype end = at;
        while (end < line.size() && line.at(end) != ' ' && line.at(end) != '\t')
            ++end;
        if (field == 3 || end == at)
            return line.sliced(at, end - at);
        at = end;
    }
}

} // namespace

std::optional<QList<ListeningSocket>> readListeningSockets(QIODevice &table) {
    // The kernel makes the table as it is read: its size says nothing.
    QByteArray text;
    qsizetype row = -1; // where the first row not yet looked at starts
    while (text.size() <= kMostTableBytes) {
        const QByteArray chunk = table.read(64 * 1024);
        if (chunk.isEmpty())
            return parseListeningSockets(text);
        text += chunk;
        if (row < 0 && text.contains('\n'))
            row = text.indexOf('\n') + 1; // past the header
        // It writes every listening socket before any other: the first row of
        // another state ends the read, however many connections others hold.
        for (qsizetype end; row >= 0 && (end = text.indexOf('\n', row)) >= 0; row = end + 1) {
            if (stateOf(QByteArrayView(text).sliced(row, end - row)) != kListen) {
                text.truncate(row);
                return parseListeningSockets(text);
            }
        }
    }
    return std::nullopt;
}

std::optional<QList<ListeningSocket>> parseListeningSockets(QByteArrayView table) {
    QList<ListeningSocket> sockets;
    bool header = true;
    qsizetype at = 0;
    while (at < table.size()) {
        qsizetype end = table.indexOf('\n', at);
        if (end < 0)
            end = table.size();
        const QByteArrayView line = table.sliced(at, end - at).trimmed();
        at = end + 1;
        if (line.isEmpty())
            continue;
        if (header) {
            if (!line.startsWith("sl "))
                return std::nullopt;
            header = false;
            continue;
        }
        const auto row = parseRow(line);
        if (!row)
            return std::nullopt;
        if (row->second)
            sockets.append(row->first);
    }
    if (header)
        return std::nullopt;
    return sockets;
}

ListenerOwner ownerAmong(const QList<ListeningSocket> &sockets, const QHostAddress &address,
                         quint16 port, uid_t user) {
    QHostAddress target = address;
    bool mapped = false;
    if (const quint32 v4 = address.toIPv4Address(&mapped); mapped)
        target = QHostAddress(v4);
    const bool ipv4 = target.protocol() == QAbstractSocket::IPv4Protocol;
    bool found = false;
    for (const ListeningSocket &socket : sockets) {
        const bool takes =
            socket.port == port &&
            (socket.address == target || socket.address == QHostAddress(QHostAddress::AnyIPv6) ||
             (ipv4 && socket.address == QHostAddress(QHostAddress::AnyIPv4)));
        if (!takes)
            continue;
        if (socket.uid != user)
            return ListenerOwner::AnotherUser;
        found = true;
    }
    return found ? ListenerOwner::Ours : ListenerOwner::Nobody;
}

ListenerOwner listenerOwner(const QString &host, quint16 port) {
    QHostAddress address;
    if (!address.setAddress(host))
        return ListenerOwner::Unknown;
    QList<ListeningSocket> sockets;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        // A system without IPv6 has no table for it, and no socket either.
        if (!table.open(QIODevice::ReadOnly) && std::strcmp(path, "/proc/net/tcp6") == 0 &&
            !table.exists())
            continue;
        const std::optional<QList<ListeningSocket>> parsed =
            table.isOpen() ? readListeningSockets(table) : std::nullopt;
        if (!parsed)
            return ListenerOwner::Unknown;
        sockets += *parsed;
    }
    return ownerAmong(sockets, address, port, ::geteuid());
}

QString notUsedBecause(ListenerOwner owner) {
    switch (owner) {
    case ListenerOwner::AnotherUser:
        return QStringLiteral("listened on by another user: not used");
    case ListenerOwner::Unknown:
        return QStringLiteral("who listens there cannot be told: not used");
    case ListenerOwner::Ours:
    case ListenerOwner::Nobody:
        break;
    }
    return {};
}

} // namespace pressbird
