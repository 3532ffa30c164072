#pragma once
#include <QString>
#include <QVariantMap>
#include <memory>

// Where stored passwords live. A caller keeps, in its own file, only what keep() returns: a
// reference when the desktop's Secret Service holds the secret, the sealed text (SecretBox)
// when the sealed-file back-end does. Secrets are addressed by kind ("account", "device",
// "login", "wifi", ...) and the id of the account, device or network they belong to.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // "secret-service" or "sealed-file".
    virtual QString name() const = 0;
    // Keeps plain for (kind, id); returns what the caller writes in its place (null when it
    // could not be kept). Never waits on D-Bus.
    virtual QString keep(const QString& kind, const QString& id, const QString& plain) = 0;
    // The plain text behind what the caller stored; null when it is gone or does not open
    // (the caller asks for it again). Never waits on D-Bus.
    virtual QString open(const QString& kind, const QString& id, const QString& stored) = 0;
    virtual void forget(const QString& kind, const QString& id) = 0;
    // Waits at most timeoutMs until what keep and forget handed on has reached the store;
    // true when all of it did, without a failure since the last call.
    virtual bool settle(int timeoutMs) {
        (void)timeoutMs;
        return true;
    }
    // Holds secrets outside the callers' files (they then store only a reference).
    virtual bool outsideFiles() const { return false; }
};

namespace Secrets {
// The Secret Service keeps a secret the caller's file stores only this reference of.
extern const QString kServiceReference;

// Chooses the back-end once, before the UI starts: the Secret Service when one answers on the
// session bus within timeoutMs (our items are read from it then, on a worker thread; this
// call waits at most timeoutMs, so a hung bus cannot hang the start), else the sealed file.
void start(int timeoutMs = 2000);
// The back-end in use; the sealed file until start() chose another.
SecretStore& store();
inline QString keep(const QString& kind, const QString& id, const QString& plain) {
    return store().keep(kind, id, plain);
}
inline QString open(const QString& kind, const QString& id, const QString& stored) {
    return store().open(kind, id, stored);
}
inline void forget(const QString& kind, const QString& id) { store().forget(kind, id); }
// Before shut-down and in tests: what was kept reaches the store (bounded, a hung bus cannot
// hold the end).
inline void flush() { store().settle(10000); }
// For the owners of files with sealed passwords, at start before the first screen: when the
// Secret Service keeps secrets, each stored value that is not yet a reference goes to it
// (keep), and the owner writes its file with the references only when settle() confirms the
// service took them all; otherwise the file stays as it was and the move is tried at the
// next start. Once moved, nothing is left to move.
// Moves the value m[key] (kept for kind and id) to the service; true when it changed m.
bool moveEntry(QVariantMap& m, const QString& key, const QString& kind, const QString& id);
bool settleMoves();
// Back to the sealed file (tests).
void resetForTests();
} // namespace Secrets
