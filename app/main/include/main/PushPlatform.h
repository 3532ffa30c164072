#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

class QTcpSocket;

// What the application needs of the platform's push service. Results come back on the GUI
// thread through the callbacks.
class IPushPlatform {
public:
    virtual ~IPushPlatform() {}
    virtual void registerForRemoteNotifications() = 0;
    // The user allows at least one kind of notification.
    virtual bool notificationsEnabled() = 0;
    std::function<void(const QByteArray& token)> onToken;
    std::function<void(const QString& error)> onFailure;
    std::function<void(const QVariantMap& payload)> onNotification;
};

// The client of the local push stand-in (tools/pushsim) on a configured host, loopback by
// default. Never blocks: the socket answers through the event loop.
class LoopbackPushPlatform : public QObject, public IPushPlatform {
    Q_OBJECT
public:
    LoopbackPushPlatform(const QString& host, quint16 port, const QString& appId);
    ~LoopbackPushPlatform() override;
    void registerForRemoteNotifications() override;
    bool notificationsEnabled() override { return true; }

private:
    void readLines();
    QString m_host;
    quint16 m_port;
    QString m_appId;
    QPointer<QTcpSocket> m_socket;
};

// A notification payload from its JSON text (an object), or an empty map.
QVariantMap ParsePushPayload(const QByteArray& json);
