#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include "Microphone.h"

// The capture format talk sends: 16-bit signed packed linear PCM, mono, 8000 Hz.
struct AudioStreamBasicDescription {
    double mSampleRate = 8000.0;
    uint32_t mFormatFlags = 12;  // signed integer, packed
    uint32_t mBytesPerPacket = 2;
    uint32_t mFramesPerPacket = 1;
    uint32_t mBytesPerFrame = 2;
    uint32_t mChannelsPerFrame = 1;
    uint32_t mBitsPerChannel = 16;
};

struct AQCallbackStruct {
    AudioStreamBasicDescription mDataFormate;
    int64_t frameSize = 640;  // 320 samples, 40 ms
    int64_t recPtr = 0;
    int run = 1;
};

// The talk microphone: captures from the moment it is made and sends every filled buffer
// as talk data to its device (none before a device is named).
class Recode {
public:
    Recode();
    ~Recode();
    Recode(const Recode&) = delete;
    Recode& operator=(const Recode&) = delete;

    void startRecode(const QString& deviceId);
    // Immediate; when it returns no buffer is being sent any more.
    void stopRecode();
    // The capture thread's hand-over of one filled buffer.
    void processAudioBuffer(const char* data, int length);

    const AQCallbackStruct& aqc() const { return m_aqc; }
    void setAqc(const AQCallbackStruct& a) { m_aqc = a; }
    QString deviceMac() const;
    void setDeviceMac(const QString& d);
    bool capturing() const { return m_capturing; }

private:
    void startQueue();
    AQCallbackStruct m_aqc;
    std::unique_ptr<IMicrophone> m_queue;
    mutable std::mutex m_mu;
    QByteArray m_device;  // guarded by m_mu: read on the capture thread
    bool m_capturing = false;
};
