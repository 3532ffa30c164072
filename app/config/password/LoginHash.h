#pragma once
#include <QByteArray>

// The 8-character form of a login password the device keeps and compares: from the MD5
// digest, character i from (byte 2i + byte 2i+1) mod 62 over 0-9, A-Z, a-z. The result is a
// password equivalent: never logged, wiped after use.
QByteArray HashLoginPassword(const QByteArray& password);

// Overwrites the bytes of a buffer that held a secret, then empties it.
void WipeBytes(QByteArray& bytes);
