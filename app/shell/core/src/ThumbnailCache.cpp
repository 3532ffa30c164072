/*
 * Builds the paths of cached thumbnails: a folder for each user, holding a jpg for each device and
 * index. User and device names are encoded before they become path parts.
 */
#include "shell/ThumbnailCache.h"
#include "shell/AppPaths.h"
#include "shell/PathComponent.h"

namespace ThumbnailCache {

QString root() { return AppPaths::caches() + QStringLiteral("CacheImage"); }

QString userFolder(const QString& user) { return PathComponent::joinUnder(root(), PathComponent::encode(user)); }

QString file(const QString& folder, const QString& device, int index) {
    if (folder.isEmpty()) return QString();
    return PathComponent::joinUnder(folder, QStringLiteral("%1_%2.jpg").arg(PathComponent::encode(device)).arg(index));
}

} // namespace ThumbnailCache
