/*
 * Converts between QVariant trees and XML property lists and keeps them on disk. Reading goes
 * through parse, which gives an invalid QVariant for bytes it cannot use; read then sets the file
 * aside, and readMap and readList note the damage and hand back an empty container. Writing
 * serializes the tree and renames a finished temporary file over the target, so a reader meets the
 * old content or the new, not a mixture.
 */
#include "shell/PlistFile.h"
#include "shell/StoreNotice.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PlistFile {

namespace {

// 16 MiB, which also fits the 32-bit lengths passed to the plist library.
constexpr qint64 kMaxFile = 16 * 1024 * 1024;

QVariant FromNode(plist_t n, int depth) {
    // The root has depth 0, so a node at depth 65 becomes an invalid value along with all below
    // it. This bounds the recursion.
    if (!n || depth > 64) return QVariant();
    switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(n, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(n, &v);
        // Reverses the cast in ToNode: -1 goes out as 18446744073709551615 and comes back as -1.
        return QVariant((qlonglong)v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(n, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        // Length-aware: a damaged file may hold a text with a NUL inside.
        uint64_t len = 0;
        // The pointer belongs to the node, so it is not freed here; the QString copies the text
        // and outlives plist_free.
        const char* s = plist_get_string_ptr(n, &len);
        return QVariant(QString::fromUtf8(s ? s : "", s ? (qsizetype)len : 0));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* d = plist_get_data_ptr(n, &len);
        return QVariant(QByteArray(d ? d : "", d ? (qsizetype)len : 0));
    }
    case PLIST_ARRAY: {
        QVariantList l;
        uint32_t count = plist_array_get_size(n);
        for (uint32_t i = 0; i < count; ++i) l << FromNode(plist_array_get_item(n, i), depth + 1);
        return l;
    }
    case PLIST_DICT: {
        QVariantMap m;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(n, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(n, it, &key, &val);
            // A null value marks the end of the dictionary. Each key, and the iterator itself, is
            // allocated by the library and freed here.
            if (!val) {
                free(key);
                break;
            }
            if (key) m.insert(QString::fromUtf8(key), FromNode(val, depth + 1));
            free(key);
        }
        free(it);
        return m;
    }
    default:
        return QVariant();
    }
}

plist_t ToNode(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint((uint64_t)v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), (uint64_t)b.size());
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t a = plist_new_array();
        // The array takes ownership of the new child, as the dictionary does below, so freeing the
        // root in serialize frees the whole tree.
        for (const QVariant& e : v.toList()) plist_array_append_item(a, ToNode(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        plist_t d = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            plist_dict_set_item(d, it.key().toUtf8().constData(), ToNode(it.value()));
        return d;
    }
    default:
        // Other types are stored as their text and read back as strings; an invalid QVariant
        // becomes an empty string.
        return plist_new_string(v.toString().toUtf8().constData());
    }
}

} // namespace

QVariant parse(const QByteArray& bytes) {
    // Empty input ends here too, which read relies on when it passes an empty array for an
    // oversized file.
    if (bytes.size() < 8 || bytes.size() > kMaxFile) return QVariant();
    // Only XML is read (the stores write nothing else): the library's binary reader and
    // its accessors abort the process on texts with a NUL inside, which a damaged or
    // foreign file can hold. A NUL byte anywhere marks the file as damaged for the same reason.
    if (plist_is_binary(bytes.constData(), (uint32_t)bytes.size()) || bytes.contains('\0')) return QVariant();
    plist_t root = nullptr;
    QByteArray text = bytes;
    text.append('\0'); // the XML reader expects its text terminated
    plist_from_xml(text.constData(), (uint32_t)bytes.size(), &root);
    if (!root) return QVariant();
    QVariant r = FromNode(root, 0);
    plist_free(root);
    return r;
}

QByteArray serialize(const QVariant& root) {
    plist_t n = ToNode(root);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(n, &xml, &len);
    QByteArray out(xml ? xml : "", xml ? (qsizetype)len : 0);
    if (xml) plist_to_xml_free(xml);
    plist_free(n);
    return out;
}

// A missing file, or one that cannot be opened, gives an invalid value with damaged left false and
// stays where it is. Only content that was read and found unusable counts as damage.
QVariant read(const QString& path, bool* damaged, int rootType) {
    if (damaged) *damaged = false;
    QFile f(path);
    if (!f.exists()) return QVariant();
    if (!f.open(QIODevice::ReadOnly)) return QVariant();
    QByteArray bytes = f.size() > kMaxFile ? QByteArray() : f.readAll();
    f.close();
    QVariant v = parse(bytes);
    // A root of another kind than the store keeps is as unreadable to it as a broken file.
    if (v.isValid() && rootType != QMetaType::UnknownType && v.typeId() != rootType) v = QVariant();
    if (!v.isValid()) {
        if (damaged) *damaged = true;
        // QFile::rename does not replace an existing file, so the earlier copy must go first; one
        // damaged copy is kept per path. After the move the next read finds no file and reports no
        // damage.
        QFile::remove(path + QStringLiteral(".damaged"));
        QFile::rename(path, path + QStringLiteral(".damaged"));
    }
    return v;
}

// Missing and damaged files both give an empty map, so a caller can insert into the result and
// write it back.
QVariantMap readMap(const QString& path) {
    bool damaged = false;
    QVariant v = read(path, &damaged, QMetaType::QVariantMap);
    if (damaged) StoreNotice::note(StoreNotice::kFile);
    return v.toMap();
}

QVariantList readList(const QString& path) {
    bool damaged = false;
    QVariant v = read(path, &damaged, QMetaType::QVariantList);
    if (damaged) StoreNotice::note(StoreNotice::kFile);
    return v.toList();
}

bool write(const QString& path, const QVariant& root) { return WriteFileAtomic(path, serialize(root)); }

bool MakePath(const QString& path) {
    if (path.isEmpty()) return false;
    QByteArray p = QDir::cleanPath(path).toLocal8Bit();
    // Makes each level in turn: "/a/b" tries "/a", then "/a/b". Starting at 1 keeps the leading
    // slash from producing an empty part.
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        QByteArray part = p.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    // EEXIST is also what mkdir reports for a plain file of that name, so the last part is checked
    // to be a directory.
    return ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes) {
    QFileInfo fi(path);
    // The result is not needed: without the folder, mkstemp fails below and the call returns
    // false.
    MakePath(fi.absolutePath());
    // The temporary file sits beside the target because rename is atomic only within one
    // filesystem.
    QByteArray tmp = (path + QStringLiteral(".tmpXXXXXX")).toLocal8Bit();
    // mkstemp writes the chosen name into this buffer, which rename and unlink use later.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, (size_t)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        // A write may be partial: with 10 bytes left and 6 written, the next round sends the
        // remaining 4.
        p += n;
        left -= n;
    }
    // The bytes must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // The close comes first in the expression so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.constData(), path.toLocal8Bit().constData()) == 0;
    if (!ok) ::unlink(tmp.constData());
    return ok;
}

} // namespace PlistFile
