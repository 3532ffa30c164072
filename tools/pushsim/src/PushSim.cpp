/*
 * Answers registrations line by line on loopback TCP and pushes payloads to the connections that
 * registered. Each accepted socket feeds onReadable, which refuses or hands out a token and
 * remembers the socket; deliver and registeredCount later walk that list. Everything runs from Qt
 * signals, with no locks.
 */
#include "pushsim/PushSim.h"
#include <QHostAddress>
#include <QRandomGenerator>

namespace pushsim {

namespace {
// A client that never ends its line is cut off rather than buffered without bound.
constexpr qint64 kMaxLine = 4096;
}

PushServer::PushServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &PushServer::onConnection);
}

bool PushServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

void PushServer::onConnection() {
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
        // Deleting the socket turns its QPointer in m_clients null; the entry stays, which is why
        // the list's readers test it.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void PushServer::onReadable(QTcpSocket* s) {
    while (s->canReadLine()) {
        const QByteArray line = s->readLine(kMaxLine).trimmed();
        if (!line.startsWith("REGISTER ")) {
            s->write("ERROR bad request\n");
            continue;
        }
        if (!m_refusal.isEmpty()) {
            s->write("ERROR " + m_refusal + "\n");
            continue;
        }
        QByteArray token(32, '\0');
        // 8 words of 4 bytes fill the 32-byte token.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), 8);
        m_lastToken = token;
        // Registering again gives a new token but no second entry, so deliver sends each payload
        // once.
        if (!m_clients.contains(s)) m_clients.append(s);
        s->write("TOKEN " + token.toHex() + "\n");
        emit registered(token);
    }
    // What is left here has no line end yet.
    if (s->bytesAvailable() > kMaxLine) s->abort();
}

int PushServer::deliver(const QByteArray& jsonPayload) {
    int n = 0;
    for (const QPointer<QTcpSocket>& c : m_clients) {
        if (!c || c->state() != QAbstractSocket::ConnectedState) continue;
        c->write("NOTIFY " + jsonPayload.toBase64() + "\n");
        ++n;
    }
    return n;
}

int PushServer::registeredCount() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& c : m_clients)
        if (c && c->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

}  // namespace pushsim
