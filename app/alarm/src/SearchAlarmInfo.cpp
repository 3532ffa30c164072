/*
 * Fills plain C records from one alarm's fields for the MC_ search calls, and works out which
 * local paths may go with a picture request. Both picture requests pass through insideFolder
 * before their record is built. Keys become numbers through keyTag and alarmId, and pictureFile
 * turns an accepted key into a path that meets the same folder rule.
 */
#include "alarm/SearchAlarmInfo.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cstring>
#include "shell/AlarmShared.h"

namespace {
// Writes no terminator itself: the callers zero the whole record first, and stopping at room - 1
// leaves the last zero in place.
void CopyText(char* out, size_t room, const QString& text) {
    const QByteArray b = text.toUtf8();
    // Device ids are far shorter than the field; the last byte stays NUL all the same.
    std::memcpy(out, b.constData(), std::min<size_t>((size_t)b.size(), room - 1));
}
} // namespace

SMCSearchAlarmInfo SearchAlarmInfo::searchRecord() const {
    SMCSearchAlarmInfo r;
    std::memset(&r, 0, sizeof r);
    CopyText(r.uuid, sizeof r.uuid, m_uuid);
    r.startTime = m_startTime;
    r.endTime = m_endTime;
    r.channel = m_channel;
    r.number = m_number;
    r.index = m_index;
    return r;
}

SMCAlarmPicInfo SearchAlarmInfo::pictureRecord(bool thumbnail) const {
    SMCAlarmPicInfo r;
    std::memset(&r, 0, sizeof r);
    CopyText(r.uuid, sizeof r.uuid, m_uuid);
    r.uId = m_uId;
    // For the full picture, picSize stays the empty string left by the memset.
    if (thumbnail) std::strcpy(r.picSize, "_176x144.jpeg");
    return r;
}

int SearchAlarmInfo::searchInfo() {
    SMCSearchAlarmInfo r = searchRecord();
    return MC_SearchAlarmInfo(m_hUser, &r, m_nSeq);
}

int SearchAlarmInfo::searchAlarmThumbnail() {
    // A path outside the thumbnail folder gives -1 and no request is sent.
    if (!insideFolder(m_fileName, thumbnailPath())) return -1;
    SMCAlarmPicInfo r = pictureRecord(true);
    return MC_SearchAlarmPic(m_hUser, m_fileName.toUtf8().constData(), &r, m_nSeq);
}

int SearchAlarmInfo::searchAlarmPic() {
    if (!insideFolder(m_filePath, path())) return -1;
    SMCAlarmPicInfo r = pictureRecord(false);
    return MC_SearchAlarmPic(m_hUser, m_filePath.toUtf8().constData(), &r, m_nSeq);
}

QString SearchAlarmInfo::path() { return AlarmFolders::picturePath(); }
QString SearchAlarmInfo::thumbnailPath() { return AlarmFolders::thumbnailPath(); }

double SearchAlarmInfo::fileSizeAtPath(const QString& p) {
    QFileInfo fi(p);
    return fi.exists() ? (double)fi.size() : 0;
}

double SearchAlarmInfo::folderSizeAtPath(const QString& p) {
    if (!QFileInfo(p).isDir()) return 0;
    double bytes = 0;
    QDirIterator it(p, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes += fileSizeAtPath(it.next());
    // The sum is in bytes and the result in units of 1024 * 1024, so 3145728 bytes give 3.0.
    return bytes / (1024.0 * 1024.0);
}

std::optional<uint64_t> SearchAlarmInfo::alarmId(const QString& text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. The digit loop also turns
    // away signs and spaces, which toULongLong would accept.
    if (text.isEmpty() || text.size() > 20) return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 10);
    if (!ok) return std::nullopt; // more than 64 bits
    return (uint64_t)v;
}

std::optional<uint64_t> SearchAlarmInfo::keyTag(const QString& key) {
    if (key.size() == 17 && key[0] == u'a') {
        for (int i = 1; i < 17; i++) {
            const QChar c = key[i];
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return std::nullopt;
        }
        // Sixteen hex digits always fit in 64 bits and were checked above, so no ok flag is
        // needed.
        return (uint64_t)key.mid(1).toULongLong(nullptr, 16);
    }
    return alarmId(key);
}

// The key "007" gives folder/7.jpg; a rejected key, or a folder that does not exist, gives an
// empty string.
QString SearchAlarmInfo::pictureFile(const QString& folder, const QString& key) {
    std::optional<uint64_t> v = keyTag(key);
    if (!v) return QString();
    // A numeric key is written from its number (no leading zeros), a hash key as it is.
    const QString name = key[0] == u'a' ? key : QString::number((qulonglong)*v);
    const QString file = folder + QStringLiteral("/%1.jpg").arg(name);
    return insideFolder(file, folder) ? file : QString();
}

// Compares the resolved parent directory with the resolved folder, so links are followed and a
// file in a subfolder is refused. The file itself need not exist yet, but its folder must, as
// canonicalFilePath is empty for a missing path.
bool SearchAlarmInfo::insideFolder(const QString& file, const QString& folder) {
    if (file.isEmpty() || folder.isEmpty()) return false;
    QFileInfo fi(file);
    const QString name = fi.fileName();
    if (name.isEmpty() || name == u'.' || name == QLatin1String("..")) return false;
    const QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
    const QString want = QFileInfo(folder).canonicalFilePath();
    return !parent.isEmpty() && parent == want;
}
