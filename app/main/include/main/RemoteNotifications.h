#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class IPushPlatform;
class QMessageBox;

// The application delegate's push handling: registration at launch, the device token the
// alarm-push subscription needs, and the display of incoming notifications. Payloads are only
// shown, never stored.
class RemoteNotifications : public QObject {
    Q_OBJECT
public:
    // token: where the device token is kept (the delegate's devToken).
    RemoteNotifications(QString& token, IPushPlatform* platform);
    ~RemoteNotifications() override;

    void canRemoteNotification(bool open, const QVariantMap& launchPayload = {});
    void registerNotification();
    bool enableRemoteNotification();
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token);
    void didFailToRegisterForRemoteNotificationsWithError(const QString& error);
    void didReceiveRemoteNotification(const QVariantMap& payload);
    // Either action ("action1" Enter, "action2" Ignore) only completes.
    void handleActionWithIdentifier(const QString& identifier, const QVariantMap& payload,
                                    const std::function<void()>& completionHandler);
    void saveNotificatioinToLocal(const QVariantMap& payload);

    // The token bytes as 64 lower-case hex characters; empty unless exactly 32 bytes.
    static QString tokenText(const QByteArray& token);
    // The payload's "aps" -> "alert" as text; "(null)" when either is missing.
    static QString alertText(const QVariantMap& payload);

    // The push service from the application configuration: "PushHost" (loopback by default)
    // and "PushPort" (0, the default, means no push service: nothing registers).
    static std::unique_ptr<IPushPlatform> configuredPlatform(const QString& host, int port);

    // Called for the category's set-up and the folder creation; the delegate fills them.
    std::function<void()> createCacheDirectory;

private:
    QString& m_token;
    IPushPlatform* m_platform;
};
