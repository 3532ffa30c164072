#pragma once
#include <QString>

// The cache of device thumbnails that the device list and its grid cells read and the
// live view, playback and the device screens write: one folder per account ("Local" in
// local mode), one file per device and channel. Every name from outside is encoded and
// every path checked to stay under the root.
namespace ThumbnailCache {

// The caches folder with "CacheImage" appended directly (no separator), as every writer
// and reader of this cache has it.
QString root();
// root + "/" + the encoded user name; the empty text when that would leave the root.
QString userFolder(const QString& user);
// "<folder>/<device>_<index>.jpg" with the device name encoded; empty when it would leave
// the folder.
QString file(const QString& folder, const QString& device, int index);

} // namespace ThumbnailCache
