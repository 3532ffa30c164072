/*
 * Copies the device's JSON lists into a fixed-size record of encoder limits that other code can
 * index directly. The caller stores a source object first and then asks for the record, which is
 * wiped, refilled key by key and returned as a copy. Two helpers do the copying, one for rows of
 * numbers and one for stream descriptions, and both cut long lists to the room in the record.
 * Source and record live in the one shared instance, so a new source replaces the previous one for
 * every user.
 */
#include "encode/EncodeCapabilityData.h"
#include <cstring>
#include "shell/BaseViewController.h"

// The record has no constructor of its own; without this, lastCfg() would return indeterminate
// values before the first encodeCfg().
EncodeCapabilityData::EncodeCapabilityData() { std::memset(&m_cfg, 0, sizeof m_cfg); }

EncodeCapabilityData* EncodeCapabilityData::shareInstance() {
    // A function-local static is made once even when first asked from several threads.
    static EncodeCapabilityData instance;
    return &instance;
}

// The screens' reader with an unsigned result: the same 32 bits.
uint32_t EncodeCapabilityData::JsonValueToUInt(const QJsonValue& v) { return (uint32_t)BaseViewController::JsonValueToInt(v); }

namespace {
void FillRow(uint32_t* row, const QJsonArray& list) {
    // The device decides the list's length, the record has 32 places. A list of 40 loses its last
    // 8; a list of 4 leaves places 4 to 31 as they were, which is zero after the wipe in
    // encodeCfg().
    const int n = std::min<int>((int)list.size(), 32);
    for (int i = 0; i < n; ++i) row[i] = EncodeCapabilityData::JsonValueToUInt(list.at(i));
}

void FillStreams(SDK_EncodeInfo* infos, const QJsonArray& list) {
    const int n = std::min<int>((int)list.size(), 5);
    for (int i = 0; i < n; ++i) {
        const QJsonObject o = list.at(i).toObject();
        SDK_EncodeInfo& e = infos[i];
        e.bEnable = EncodeCapabilityData::JsonValueToUInt(o.value(QLatin1String("Enable"))) != 0;
        e.bHaveAudio = EncodeCapabilityData::JsonValueToUInt(o.value(QLatin1String("HaveAudio"))) != 0;
        // The source is not asked for a stream type; the field gets a fixed value.
        e.iStreamType = 0;
        e.uiCompression = EncodeCapabilityData::JsonValueToUInt(o.value(QLatin1String("CompressionMask")));
        e.uiResolution = EncodeCapabilityData::JsonValueToUInt(o.value(QLatin1String("ResolutionMask")));
    }
}
} // namespace

void EncodeCapabilityData::setMaxEncodePowerChannels(CONFIG_EncodeAbility* cfg, const QJsonArray& list) {
    if (cfg) FillRow(cfg->nMaxPowerPerChannel, list);
}
void EncodeCapabilityData::setImageSizePerChannel(CONFIG_EncodeAbility* cfg, const QJsonArray& list) {
    if (cfg) FillRow(cfg->ImageSizePerChannel, list);
}
void EncodeCapabilityData::setExImageSizePerChannel(CONFIG_EncodeAbility* cfg, const QJsonArray& list) {
    if (cfg) FillRow(cfg->ExImageSizePerChannel, list);
}
void EncodeCapabilityData::setExImageSizePerChannelEx(CONFIG_EncodeAbility* cfg, const QJsonArray& list) {
    if (!cfg) return;
    const int n = std::min<int>((int)list.size(), 32);
    // The outer index is the channel, the inner one the main resolution. An entry that is not a
    // list becomes an empty array, so its row stays zero.
    for (int i = 0; i < n; ++i) FillRow(cfg->ExImageSizePerChannelEx[i], list.at(i).toArray());
}
void EncodeCapabilityData::setEncodeInfos(CONFIG_EncodeAbility* cfg, const QJsonArray& list) {
    if (cfg) FillStreams(cfg->vEncodeInfo, list);
}
void EncodeCapabilityData::setCombEncodes(CONFIG_EncodeAbility* cfg, const QJsonArray& list) {
    if (cfg) FillStreams(cfg->vCombEncInfo, list);
}

CONFIG_EncodeAbility EncodeCapabilityData::encodeCfg() {
    // Wiped on each call, since the setters write only as many places as the lists have; otherwise
    // a shorter list would leave values of the previous device behind.
    std::memset(&m_cfg, 0, sizeof m_cfg);
    if (!m_source.isEmpty()) {
        m_cfg.iChannelMaxSetSync = channelMaxSetSync();
        m_cfg.iMaxBps = maxBitrate();
        m_cfg.iMaxEncodePower = maxEncodePower();
        // A missing (or non-list) key leaves its part zero.
        setImageSizePerChannel(&m_cfg, imageSizePerChannels().toArray());
        setExImageSizePerChannel(&m_cfg, exImageSizePerChannels().toArray());
        setMaxEncodePowerChannels(&m_cfg, maxEncodePowerPerChannels().toArray());
        setExImageSizePerChannelEx(&m_cfg, exImageSizePerChannelEx().toArray());
        setCombEncodes(&m_cfg, combEncodeInfos().toArray());
        setEncodeInfos(&m_cfg, encodeInfos().toArray());
    }
    // Returned by value, so the caller's record survives a later change of source.
    return m_cfg;
}
