#pragma once
#include <QByteArray>
#include <QString>

// Keeps stored passwords out of the clear: sealed with a random key kept (0600) in the
// library folder. Not a defence against someone who can read that folder; it keeps
// passwords out of backups of single files, logs and casual views.
namespace SecretBox {
QString seal(const QString& plain);
// The plain text; a text without the sealed form is returned as it is (older files), a
// sealed text that does not open gives a null text.
QString open(const QString& stored);
bool isSealed(const QString& stored);
} // namespace SecretBox
