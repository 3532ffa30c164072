/*
 * Passes captured microphone buffers on as talk data for the named device. Capture already runs
 * from the constructor, and buffers are dropped until a device name is set.
 */
#include "Recode.h"
#include "TeskSDK/TeskSDK.h"

Recode::Recode() : m_queue(CreateMicrophone()) { startQueue(); }

// Capture has to end before the members go, because its callback uses this object.
Recode::~Recode() { stopRecode(); }

void Recode::startQueue() {
    if (!m_queue || m_capturing) return;
    m_capturing = m_queue->start((int)m_aqc.frameSize, [this](const char* data, int length) {
        if (length > 0) processAudioBuffer(data, length);
    });
}

void Recode::startRecode(const QString& deviceId) {
    setDeviceMac(deviceId);
    startQueue();
}

void Recode::stopRecode() {
    if (m_queue) m_queue->stop();
    m_capturing = false;
}

void Recode::processAudioBuffer(const char* data, int length) {
    QByteArray dev;
    {
        // The name is copied so that the lock is not held during the send.
        std::lock_guard<std::mutex> g(m_mu);
        dev = m_device;
    }
    if (dev.isEmpty()) return;
    TESK_DevSendTalkData(dev.constData(), data, length);
}

QString Recode::deviceMac() const {
    std::lock_guard<std::mutex> g(m_mu);
    return QString::fromUtf8(m_device);
}

void Recode::setDeviceMac(const QString& d) {
    std::lock_guard<std::mutex> g(m_mu);
    m_device = d.toUtf8();
}
