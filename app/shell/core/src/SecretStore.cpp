#include "shell/SecretStore.h"
#include <mutex>
#include "shell/SecretBox.h"
#include "shell/SecretServiceStore.h"

namespace {

// The fallback: the secret sealed into the caller's own file.
class SealedFileStore : public SecretStore {
public:
    QString name() const override { return QStringLiteral("sealed-file"); }
    QString keep(const QString&, const QString&, const QString& plain) override { return SecretBox::seal(plain); }
    QString open(const QString&, const QString&, const QString& stored) override {
        // Kept by the Secret Service of an earlier run, which does not answer now.
        if (stored == Secrets::kServiceReference) return QString();
        return SecretBox::open(stored);
    }
    void forget(const QString&, const QString&) override {}
};

std::mutex g_lock;
std::unique_ptr<SecretStore> g_store;

} // namespace

namespace Secrets {

const QString kServiceReference = QStringLiteral("secret-service:");

void start(int timeoutMs) {
    std::unique_ptr<SecretStore> chosen = SecretServiceStore::connect(timeoutMs);
    if (!chosen) chosen = std::make_unique<SealedFileStore>();
    std::lock_guard<std::mutex> g(g_lock);
    g_store = std::move(chosen);
}

SecretStore& store() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_store) g_store = std::make_unique<SealedFileStore>();
    return *g_store;
}

bool moveEntry(QVariantMap& m, const QString& key, const QString& kind, const QString& id) {
    SecretStore& s = store();
    const QString stored = m.value(key).toString();
    if (!s.outsideFiles() || stored.isEmpty() || stored == kServiceReference) return false;
    // A sealed text that no longer opens stays: it is asked for again, as before.
    const QString plain = s.open(kind, id, stored);
    if (plain.isNull()) return false;
    m.insert(key, s.keep(kind, id, plain));
    return true;
}

bool settleMoves() { return store().settle(10000); }

void resetForTests() {
    std::unique_ptr<SecretStore> old;
    {
        std::lock_guard<std::mutex> g(g_lock);
        old = std::move(g_store);
    }
    if (old) old->settle(10000);
}

} // namespace Secrets
