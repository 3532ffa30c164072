#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>
#include "shell/DeviceListAdapter.h"

// The channel-name answer and the stored copy of a device's channel names.
namespace ChannelNames {

inline constexpr int kEntryBytes = ChannelNamesAnswer::kEntryBytes;
inline constexpr int kMaxEntries = ChannelNamesAnswer::kMaxEntries;
inline constexpr size_t kAnswerBytes = ChannelNamesAnswer::kBlockBytes;

// The names of a channel-name answer (the adapter reads them so).
inline QStringList parse(const void* data, size_t dataLen, int count) {
    return ChannelNamesAnswer::parse(data, dataLen, count);
}

// The stored-setting key of a device's names: "SDK_ChannelNames_<id>".
QString storeKey(const QString& devId);

// The display text of an SDK error code: the code's entry in the bundle's "errorPList.plist"
// (through the text table), else the text of "Unknown_Error" and "[code]".
QString parseError(int code);

} // namespace ChannelNames
