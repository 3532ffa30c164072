#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>

// One stream description of a device's encoder: whether it is on, carries audio, and which
// compressions and resolutions it offers (bit i = list index i).
struct SDK_EncodeInfo {
    bool bEnable;
    bool bHaveAudio;
    int32_t iStreamType; // never filled from the device's text
    uint32_t uiCompression;
    uint32_t uiResolution;
};

// What a device's encoders can do, as a fixed-size record of 32 channels.
struct CONFIG_EncodeAbility {
    uint32_t iMaxEncodePower;
    int32_t iChannelMaxSetSync;
    uint32_t nMaxPowerPerChannel[32];
    uint32_t ImageSizePerChannel[32];
    uint32_t ExImageSizePerChannel[32];
    SDK_EncodeInfo vEncodeInfo[5];
    SDK_EncodeInfo vCombEncInfo[5];
    int32_t iMaxBps;
    uint32_t ExImageSizePerChannelEx[32][32];
};

// Turns the device's "EncodeCapability" object into CONFIG_EncodeAbility. One instance for the
// process; the record is rebuilt from the current source on every encodeCfg() call.
class EncodeCapabilityData {
public:
    static EncodeCapabilityData* shareInstance();

    QJsonObject soureData() const { return m_source; }
    // An empty object is no source: the next record is all zero.
    void setSoureData(const QJsonObject& o) { m_source = o; }

    CONFIG_EncodeAbility encodeCfg();

    uint32_t maxEncodePower() const { return JsonValueToUInt(m_source.value(QLatin1String("MaxEncodePower"))); }
    int32_t channelMaxSetSync() const { return JsonValueToInt(m_source.value(QLatin1String("ChannelMaxSetSync"))); }
    int32_t maxBitrate() const { return JsonValueToInt(m_source.value(QLatin1String("MaxBitrate"))); }

    // The raw lists of the source (an undefined value when the key is missing).
    QJsonValue maxEncodePowerPerChannels() const { return m_source.value(QLatin1String("MaxEncodePowerPerChannel")); }
    QJsonValue imageSizePerChannels() const { return m_source.value(QLatin1String("ImageSizePerChannel")); }
    QJsonValue exImageSizePerChannels() const { return m_source.value(QLatin1String("ExImageSizePerChannel")); }
    QJsonValue exImageSizePerChannelEx() const { return m_source.value(QLatin1String("ExImageSizePerChannelEx")); }
    QJsonValue encodeInfos() const { return m_source.value(QLatin1String("EncodeInfo")); }
    QJsonValue combEncodeInfos() const { return m_source.value(QLatin1String("CombEncodeInfo")); }

    static void setMaxEncodePowerChannels(CONFIG_EncodeAbility* cfg, const QJsonArray& list);
    static void setImageSizePerChannel(CONFIG_EncodeAbility* cfg, const QJsonArray& list);
    static void setExImageSizePerChannel(CONFIG_EncodeAbility* cfg, const QJsonArray& list);
    static void setExImageSizePerChannelEx(CONFIG_EncodeAbility* cfg, const QJsonArray& list);
    static void setEncodeInfos(CONFIG_EncodeAbility* cfg, const QJsonArray& list);
    static void setCombEncodes(CONFIG_EncodeAbility* cfg, const QJsonArray& list);

    // Texts with "0x" read as hexadecimal from their start (0 when they do not start so),
    // other texts by their leading decimal digits; numbers as they are; anything else 0.
    static int32_t JsonValueToInt(const QJsonValue& v) { return (int32_t)JsonValueToUInt(v); }
    static uint32_t JsonValueToUInt(const QJsonValue& v);

    // The last record built.
    const CONFIG_EncodeAbility& lastCfg() const { return m_cfg; }

private:
    EncodeCapabilityData();
    QJsonObject m_source;
    CONFIG_EncodeAbility m_cfg;
};
