#pragma once
#include <QByteArray>
#include <QString>

// Keeps stored passwords out of the clear: AES-256-CTR and HMAC-SHA256 (encrypt then MAC)
// under two keys derived by HKDF-SHA256 from a random key file kept (0600) in its own folder
// apart from the data (AppPaths::keys). The key file holds the key and an HMAC check of it; an
// older file holds the key alone and is written again with its check once a sealed text opens
// under it. A damaged key file (a wrong length, a key that fails its check, or an older key
// under which the first sealed text tried does not open) is never replaced without a word:
// it is kept as ".damaged", the loss is noted for the user (StoreNotice), the secrets it
// sealed no longer open and are asked for again. Not a defence against someone who can read
// both folders; it keeps passwords out of copies of the data, logs and casual views.
// Where a Secret Service runs, SecretStore keeps passwords there instead.
namespace SecretBox {
QString seal(const QString& plain);
// The plain text; a text without the sealed form is returned as it is (older files), a
// sealed text that does not open gives a null text.
QString open(const QString& stored);
bool isSealed(const QString& stored);

enum class KeyState { Ok, Damaged };
// Damaged once a damaged key file was found in this run.
KeyState keyState();
// Forgets the keys read so far (tests that change the file tree).
void resetForTests();
} // namespace SecretBox
