/*
 * Receives push messages over a TCP link that speaks in text lines. Registering opens the socket
 * and sends REGISTER with the application id; readLines() then turns TOKEN, ERROR and NOTIFY lines
 * into the onToken, onFailure and onNotification callbacks, skipping other lines.
 */
#include "main/PushPlatform.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {
// Longer lines are not from the stand-in: the link is dropped instead of buffering them.
constexpr qint64 kMaxLine = 64 * 1024;
}

QVariantMap ParsePushPayload(const QByteArray& json) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Broken text and a JSON array both give an empty map, the same result as an empty object.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object().toVariantMap();
}

LoopbackPushPlatform::LoopbackPushPlatform(const QString& host, quint16 port, const QString& appId)
    : m_host(host), m_port(port), m_appId(appId) {}

LoopbackPushPlatform::~LoopbackPushPlatform() {
    if (m_socket) m_socket->abort();
}

void LoopbackPushPlatform::registerForRemoteNotifications() {
    // Registering again starts over on a new socket. The old one is deleted later, since this call
    // may come from one of its own signals.
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QTcpSocket(this);
    QTcpSocket* s = m_socket;
    connect(s, &QTcpSocket::connected, this, [this, s] {
        s->write("REGISTER " + m_appId.toUtf8() + "\n");
    });
    connect(s, &QTcpSocket::readyRead, this, [this] { readLines(); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        // Only a failure before the token counts as a failed registration.
        if (s->property("registered").toBool() || s != m_socket) return;
        // Set before the callback, so a further socket error is not reported as a second failure.
        // The mark sits on the socket, so a new link starts without it.
        s->setProperty("registered", true);
        if (onFailure) onFailure(s->errorString());
    });
    s->connectToHost(m_host, m_port);
}

void LoopbackPushPlatform::readLines() {
    QTcpSocket* s = m_socket;
    if (!s) return;
    // Takes whole lines only; an unfinished one stays in the socket's buffer until more data
    // arrives.
    while (s->canReadLine()) {
        const QByteArray line = s->readLine(kMaxLine).trimmed();
        if (line.startsWith("TOKEN ")) {
            const QByteArray token = QByteArray::fromHex(line.mid(6));
            s->setProperty("registered", true);
            if (onToken) onToken(token);
        } else if (line.startsWith("ERROR ")) {
            s->setProperty("registered", true);
            if (onFailure) onFailure(QString::fromUtf8(line.mid(6)));
        } else if (line.startsWith("NOTIFY ")) {
            const QByteArray json = QByteArray::fromBase64(line.mid(7));
            if (onNotification) onNotification(ParsePushPayload(json));
        }
    }
    if (s->bytesAvailable() > kMaxLine) s->abort();
}
