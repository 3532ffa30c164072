#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>

// The channel-name answer (message 5100) and the stored copy of a device's channel names.
namespace ChannelNames {

inline constexpr int kEntryBytes = 64;
inline constexpr int kMaxEntries = 64;
// What the SDK hands with a 5100 answer: 64 entries of 64 bytes.
inline constexpr size_t kAnswerBytes = (size_t)kEntryBytes * kMaxEntries;

// The names of a 5100 answer: count entries (clamped to 64 and to what dataLen holds), each
// read up to its NUL or its 64 bytes; null data gives none. Never reads past dataLen.
QStringList parse(const void* data, size_t dataLen, int count);

// The stored-setting key of a device's names: "SDK_ChannelNames_<id>".
QString storeKey(const QString& devId);

// The display text of an SDK error code: the code's entry in the bundle's "errorPList.plist"
// (through the text table), else the text of "Unknown_Error" and "[code]".
QString parseError(int code);

} // namespace ChannelNames
