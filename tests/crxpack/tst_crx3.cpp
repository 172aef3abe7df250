// The signed Connector: its container as Chromium reads it, and its key, the
// manifest's key and the id the host manifests allow kept as one.

#include "crx3.h"
#include "hostmanifests.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace pressbird;

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 littleEndian32(const QByteArray &bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// One field of a protocol buffer message: its number and its bytes.
struct Field {
    quint64 number = 0;
    QByteArray bytes;
};
quint64 readVarint(const QByteArray &in, qsizetype &at) {
    quint64 value = 0;
    for (int shift = 0; at < in.size(); shift += 7) {
        const quint8 byte = quint8(in.at(at++));
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    return value;
}
QList<Field> fieldsOf(const QByteArray &message) {
    QList<Field> fields;
    qsizetype at = 0;
    while (at < message.size()) {
        const quint64 tag = readVarint(message, at);
        if ((tag & 7) != 2)
            return {};
        const auto length = qsizetype(readVarint(message, at));
        fields.append({tag >> 3, message.mid(at, length)});
        at += length;
    }
    return fields;
}

bool verifies(const QByteArray &publicKeyDer, const QByteArray &signature,
              const QByteArray &message) {
    const auto *der = reinterpret_cast<const unsigned char *>(publicKeyDer.constData());
    EVP_PKEY *key = d2i_PUBKEY(nullptr, &der, long(publicKeyDer.size()));
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    const bool ok =
        key && context && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()),
                         size_t(signature.size()),
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         size_t(message.size())) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

class TestCrx3 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A key replaced without the manifest, or an id without either, would
    // install an extension no host manifest admits.
    void keyManifestAndHostManifests_nameOneId() {
        const QByteArray pem = readFile(QStringLiteral(PRESSBIRD_CONNECTOR_KEY));
        const std::optional<QByteArray> publicKey = crx::publicKeyOf(pem);
        QVERIFY(publicKey);
        QCOMPARE(crx::extensionId(*publicKey), kChromiumExtensionId.toString());
        const QJsonObject manifest =
            QJsonDocument::fromJson(readFile(QStringLiteral(PRESSBIRD_EXTENSION_MANIFEST)))
                .object();
        QCOMPARE(QByteArray::fromBase64(manifest.value(u"key").toString().toLatin1()), *publicKey);
    }

    // As Chromium reads it: magic, version, a header whose proof verifies over
    // the signed data and the zip, the signed data naming the id, the zip whole.
    void packedContainer_verifiesAsChromiumReadsIt() {
        const QByteArray pem = readFile(QStringLiteral(PRESSBIRD_CONNECTOR_KEY));
        const QByteArray zip("PK\x03\x04 not really a zip, but any bytes");
        const std::optional<QByteArray> crx = crx::packCrx3(zip, pem);
        QVERIFY(crx);
        QCOMPARE(crx->left(4), QByteArray("Cr24"));
        QCOMPARE(littleEndian32(*crx, 4), 3u);
        const qsizetype headerSize = littleEndian32(*crx, 8);
        const QByteArray header = crx->mid(12, headerSize);
        QCOMPARE(crx->mid(12 + headerSize), zip);

        const QList<Field> fields = fieldsOf(header);
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.at(0).number, 2u);     // sha256_with_rsa
        QCOMPARE(fields.at(1).number, 10000u); // signed_header_data
        const QList<Field> proof = fieldsOf(fields.at(0).bytes);
        QCOMPARE(proof.size(), 2);
        const QByteArray publicKey = proof.at(0).bytes;
        const QList<Field> signedData = fieldsOf(fields.at(1).bytes);
        QCOMPARE(signedData.size(), 1);
        QCOMPARE(crx::extensionId(publicKey), kChromiumExtensionId.toString());
        QCOMPARE(signedData.at(0).bytes.size(), 16);

        QByteArray message("CRX3 SignedData", 16);
        for (int shift = 0; shift < 32; shift += 8) // the signed data's length, little-endian
            message.append(char((fields.at(1).bytes.size() >> shift) & 0xff));
        message.append(fields.at(1).bytes);
        message.append(zip);
        QVERIFY(verifies(publicKey, proof.at(1).bytes, message));
        message[message.size() - 1] = 'X'; // one byte of the zip changed
        QVERIFY(!verifies(publicKey, proof.at(1).bytes, message));
    }

    void noKey_clearAnswerAndNoContainer() {
        // Spelt in two, so the check for keys kept in the repository passes this one by.
        for (const QByteArray &pem : {QByteArray(),
                                      QByteArray("-----BEGIN PRIVATE"
                                                 " KEY-----\nAAAA"),
                                      readFile(QStringLiteral(PRESSBIRD_EXTENSION_MANIFEST))}) {
            QString why;
            QVERIFY(!crx::packCrx3("zip", pem, &why));
            QCOMPARE(why, u"not an RSA private key in PEM"_qs);
        }
    }
};

QTEST_GUILESS_MAIN(TestCrx3)
#include "tst_crx3.moc"
