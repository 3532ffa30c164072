/*
 * Seals text for storage and opens it again. seal() XORs the UTF-8 text with a SHA-256 keystream
 * and appends a MAC over nonce and ciphertext; open() checks that MAC before it decrypts. Both use
 * the key kept in a file in the library folder, so a value sealed under another key fails the
 * check and opens as a null string.
 */
#include "shell/SecretBox.h"
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"

namespace SecretBox {

namespace {
const QString kPrefix = QStringLiteral("enc1:");

QByteArray Key() {
    QString path = AppPaths::library() + QStringLiteral("/.keystore");
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // A file of any other length is replaced by a new random key, and values sealed earlier
        // then no longer open.
        QByteArray k = f.readAll();
        if (k.size() == 32) return k;
    }
    QByteArray k(32, 0);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(k.data()), 8);
    PlistFile::WriteFileAtomic(path, k);
    return k;
}

QByteArray Stream(const QByteArray& key, const QByteArray& nonce, qsizetype n) {
    QByteArray out;
    // Each round adds 32 bytes: for n = 40, counters 0 and 1 give 64 bytes, cut to 40.
    for (quint32 counter = 0; out.size() < n; ++counter) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(key);
        h.addData(nonce);
        h.addData(QByteArray(reinterpret_cast<const char*>(&counter), 4));
        out += h.result();
    }
    return out.left(n);
}

QByteArray Mac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256).left(16);
}
} // namespace

bool isSealed(const QString& stored) { return stored.startsWith(kPrefix); }

QString seal(const QString& plain) {
    QByteArray key = Key();
    QByteArray nonce(16, 0);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
    QByteArray p = plain.toUtf8();
    QByteArray ks = Stream(key, nonce, p.size());
    for (qsizetype i = 0; i < p.size(); ++i) p[i] = (char)(p[i] ^ ks[i]);
    QByteArray body = nonce + p;
    return kPrefix + QString::fromLatin1((body + Mac(key, body)).toBase64());
}

QString open(const QString& stored) {
    // Text without the prefix comes back unchanged, so values stored plain stay readable.
    if (!isSealed(stored)) return stored;
    QByteArray all = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // The nonce and the MAC take 16 bytes each, so a sealed empty text has exactly 32.
    if (all.size() < 32) return QString();
    QByteArray key = Key();
    QByteArray body = all.left(all.size() - 16);
    if (Mac(key, body) != all.right(16)) return QString();
    QByteArray nonce = body.left(16), c = body.mid(16);
    QByteArray ks = Stream(key, nonce, c.size());
    for (qsizetype i = 0; i < c.size(); ++i) c[i] = (char)(c[i] ^ ks[i]);
    return QString::fromUtf8(c);
}

} // namespace SecretBox
