/*
 * Folds an MD5 digest into the 8-character login form, and zeroes buffers that held secrets before
 * emptying them.
 */
#include "password/LoginHash.h"
#include <QCryptographicHash>

QByteArray HashLoginPassword(const QByteArray& password) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray digest = QCryptographicHash::hash(password, QCryptographicHash::Md5);
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i) {
        // The casts keep bytes above 127 positive, so the index stays within 0 to 61: 200 + 100 =
        // 300, mod 62 is 52, 'q'.
        const int v = ((unsigned char)digest[2 * i] + (unsigned char)digest[2 * i + 1]) % 62;
        out[i] = kDigits[v];
    }
    WipeBytes(digest);
    return out;
}

void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        // Through a volatile pointer, so the stores are not dropped as dead.
        volatile char* p = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) p[i] = 0;
    }
    bytes.clear();
}
