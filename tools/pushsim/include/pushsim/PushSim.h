#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace pushsim {

// The local stand-in of the phone's push service, on loopback. One line per message:
//   client -> "REGISTER <application id>"   server -> "TOKEN <64 hex>" or "ERROR <reason>"
//   server -> "NOTIFY <base64 of the JSON payload>"
// Each registered connection gets a fresh random 32-byte token.
class PushServer : public QObject {
    Q_OBJECT
public:
    explicit PushServer(QObject* parent = nullptr);
    // Binds 127.0.0.1 only; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    // Refuse the next registrations with "ERROR <reason>" (empty: accept again).
    void setRefusal(const QByteArray& reason) { m_refusal = reason; }
    // Sends a payload to every registered client; returns how many got it.
    int deliver(const QByteArray& jsonPayload);
    // The token handed out last (32 bytes), empty before the first.
    QByteArray lastToken() const { return m_lastToken; }
    int registeredCount() const;

signals:
    void registered(const QByteArray& token);

private:
    void onConnection();
    void onReadable(QTcpSocket* s);
    QTcpServer m_server;
    QByteArray m_refusal;
    QByteArray m_lastToken;
    QList<QPointer<QTcpSocket>> m_clients;
};

}  // namespace pushsim
