#pragma once
#include <memory>
#include "shell/SecretStore.h"

// Secrets in the freedesktop Secret Service through libsecret, under a schema of our own
// ("org.tesk.shell.Secret", attributes "kind" and "id"); the caller's file holds only
// Secrets::kServiceReference. Every item of the schema is read once at connect; afterwards
// reads come from memory and writes go to the service in order on BackgroundWork, so the GUI
// thread never waits on D-Bus. A text sealed by an earlier run still opens; it moves to the
// service when its secret is next kept.
class SecretServiceStore : public SecretStore {
public:
    static constexpr const char* kSchemaName = "org.tesk.shell.Secret";
    // Null when no Secret Service answered within timeoutMs or our items could not be read.
    static std::unique_ptr<SecretServiceStore> connect(int timeoutMs);
    ~SecretServiceStore() override;

    QString name() const override { return QStringLiteral("secret-service"); }
    QString keep(const QString& kind, const QString& id, const QString& plain) override;
    QString open(const QString& kind, const QString& id, const QString& stored) override;
    void forget(const QString& kind, const QString& id) override;
    bool settle(int timeoutMs) override;
    bool outsideFiles() const override { return true; }

    struct State;

private:
    explicit SecretServiceStore(std::shared_ptr<State> s);
    std::shared_ptr<State> s_;
};
