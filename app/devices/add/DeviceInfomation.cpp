/*
 * Holds the device record and turns lists of it into a property-list file and back. On the way out
 * a record writes its entries into its own KeyedCoder, which becomes a dictionary in the list
 * given to PlistFile; reading runs the same steps in reverse. Null and empty text are kept apart
 * throughout: null means no entry, while empty text is a stored value.
 */
#include "add/DeviceInfomation.h"
#include "shell/PlistFile.h"

// Only null is skipped; an empty but non-null text is written. Write each key once: entries are
// appended without replacing, and for a repeated key find() returns the first while toMap() keeps
// the last.
void KeyedCoder::encodeObject(const QString& value, const QString& key) {
    if (value.isNull()) return;
    m_entries.append({key, QVariant(value)});
}

void KeyedCoder::encodeInt32(int32_t value, const QString& key) { m_entries.append({key, QVariant((int)value)}); }

// The pointer leads into m_entries, so it holds only until the list is next changed.
const QVariant* KeyedCoder::find(const QString& key) const {
    for (const auto& e : m_entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

bool KeyedCoder::containsValueForKey(const QString& key) const { return find(key) != nullptr; }

QString KeyedCoder::decodeObjectForKey(const QString& key) const {
    const QVariant* v = find(key);
    if (!v || v->typeId() != QMetaType::QString) return QString();
    QString s = v->toString();
    // A text entry that is present comes back non-null even when empty, so a null result means a
    // missing entry or one of another type.
    return s.isNull() ? QStringLiteral("") : s;
}

int32_t KeyedCoder::decodeInt32ForKey(const QString& key) const {
    const QVariant* v = find(key);
    if (!v) return 0;
    bool ok = false;
    const qlonglong n = v->toLongLong(&ok);
    // The type check is needed because QVariant would turn the text "12" into 12 without
    // complaint; text must read as 0 here.
    if (!ok || v->typeId() == QMetaType::QString) return 0;
    // A number wider than 32 bits is cut to its low half: 4294967301 comes back as 5.
    return (int32_t)n;
}

// The map sorts by key, so the order of writing is lost here; decoding does not depend on it, as
// it looks entries up by key.
QVariantMap KeyedCoder::toMap() const {
    QVariantMap m;
    for (const auto& e : m_entries) m.insert(e.first, e.second);
    return m;
}

// Accepts text and the four integer types, with integers all widened to 64 bits. Booleans, reals,
// dates and nested containers are left out, so they later decode as if they were missing.
KeyedCoder KeyedCoder::fromMap(const QVariantMap& map) {
    KeyedCoder c;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const int t = it.value().typeId();
        if (t == QMetaType::QString) c.m_entries.append({it.key(), it.value()});
        else if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong)
            c.m_entries.append({it.key(), QVariant(it.value().toLongLong())});
    }
    return c;
}

// Text members are set to empty rather than left null, so a fresh record writes all its entries.
// chineseName is not listed and therefore stays null.
DeviceInfomation::DeviceInfomation()
    : deviceName(QStringLiteral("")),
      deviceIp(QStringLiteral("")),
      devicePort(34567),
      loginName(QStringLiteral("admin")),
      loginPsw(QStringLiteral("")),
      deviceMac(QStringLiteral("")),
      deviceSerialNo(QStringLiteral("")),
      deviceType(1),
      deviceModel(QStringLiteral("")),
      loginType(0),
      loginID(0),
      videoChanNum(0),
      byChanNum(0),
      digitalChanNum(0),
      alarmChanNum(0),
      loginStatus(0) {}

// Used for loading: numbers start at 0 and texts stay null, so the defaults of a new device cannot
// pass for stored values.
DeviceInfomation::DeviceInfomation(NoInit)
    : devicePort(0), deviceType(0), loginType(0), loginID(0), videoChanNum(0), byChanNum(0), digitalChanNum(0),
      alarmChanNum(0), loginStatus(0) {}

// The keys must match those in initWithCoder() letter for letter. Login ID, login status, the
// channel counts and chineseName are not written, so they do not survive a save.
void DeviceInfomation::encodeWithCoder(KeyedCoder& c) const {
    c.encodeObject(deviceName, QStringLiteral("DeviceName"));
    c.encodeObject(deviceIp, QStringLiteral("DeviceIP"));
    c.encodeInt32(devicePort, QStringLiteral("DevicePort"));
    c.encodeObject(loginName, QStringLiteral("LoginName"));
    c.encodeObject(loginPsw, QStringLiteral("LoginPsw"));
    c.encodeObject(deviceMac, QStringLiteral("DeviceMac"));
    c.encodeObject(deviceSerialNo, QStringLiteral("SerialNo"));
    c.encodeInt32(deviceType, QStringLiteral("DeviceType"));
    c.encodeObject(deviceModel, QStringLiteral("DeviceModel"));
    c.encodeInt32(loginType, QStringLiteral("LoginType"));
}

// An archive without "DevicePort" yields port 0, not 34567, and one without "LoginName" yields
// null, not "admin".
DeviceInfomation DeviceInfomation::initWithCoder(const KeyedCoder& c) {
    DeviceInfomation d{NoInit{}};
    d.deviceName = c.decodeObjectForKey(QStringLiteral("DeviceName"));
    d.deviceIp = c.decodeObjectForKey(QStringLiteral("DeviceIP"));
    d.devicePort = c.decodeInt32ForKey(QStringLiteral("DevicePort"));
    d.loginName = c.decodeObjectForKey(QStringLiteral("LoginName"));
    d.loginPsw = c.decodeObjectForKey(QStringLiteral("LoginPsw"));
    d.deviceMac = c.decodeObjectForKey(QStringLiteral("DeviceMac"));
    d.deviceSerialNo = c.decodeObjectForKey(QStringLiteral("SerialNo"));
    d.deviceType = c.decodeInt32ForKey(QStringLiteral("DeviceType"));
    d.deviceModel = c.decodeObjectForKey(QStringLiteral("DeviceModel"));
    d.loginType = c.decodeInt32ForKey(QStringLiteral("LoginType"));
    return d;
}

// Starts from the default constructor, so loginID is 0 and chineseName null in the result; plain
// assignment would carry both over. A new member has to be added here too, or the copy gets its
// default.
DeviceInfomation DeviceInfomation::copy() const {
    DeviceInfomation d;
    d.deviceSerialNo = deviceSerialNo;
    d.deviceMac = deviceMac;
    d.deviceIp = deviceIp;
    d.deviceName = deviceName;
    d.loginName = loginName;
    d.loginPsw = loginPsw;
    d.deviceModel = deviceModel;
    d.devicePort = devicePort;
    d.loginType = loginType;
    d.deviceType = deviceType;
    d.loginStatus = loginStatus;
    d.byChanNum = byChanNum;
    d.digitalChanNum = digitalChanNum;
    d.videoChanNum = videoChanNum;
    d.alarmChanNum = alarmChanNum;
    return d;
}

QString DeviceInfomation::description() const {
    // Joined piece by piece: a "%1" inside a name must stay as it is.
    const QString n = QString::number(devicePort), t = QString::number(deviceType), l = QString::number(loginType);
    return QStringLiteral("DeviceName:") + deviceName + QStringLiteral(", DeviceIP:") + deviceIp +
           QStringLiteral(", DevicePort:") + n + QStringLiteral(",  DeviceMac:") + deviceMac +
           QStringLiteral(", SerialNo:") + deviceSerialNo + QStringLiteral(", LoginName:") + loginName +
           QStringLiteral(", LoginPsw:***, DeviceType:") + t + QStringLiteral(", DeviceModel:") + deviceModel +
           QStringLiteral(",LoginType:") + l;
}

bool DeviceInfomation::archiveToFile(const QList<DeviceInfomation>& list, const QString& path) {
    QVariantList items;
    for (const DeviceInfomation& d : list) {
        // A fresh coder for each record, since all records use the same keys.
        KeyedCoder c;
        d.encodeWithCoder(c);
        items.append(c.toMap());
    }
    // An empty list is still written, as an empty array.
    return PlistFile::write(path, items);
}

QList<DeviceInfomation> DeviceInfomation::unarchiveFromFile(const QString& path) {
    QList<DeviceInfomation> out;
    const QVariant root = PlistFile::read(path);
    // A failed read and a root of another type both end here, so the caller cannot tell them from
    // a file with no records.
    if (root.typeId() != QMetaType::QVariantList) return out;
    // Items that are not dictionaries are skipped, so the result can be shorter than the stored
    // list.
    for (const QVariant& item : root.toList())
        if (item.typeId() == QMetaType::QVariantMap) out.append(initWithCoder(KeyedCoder::fromMap(item.toMap())));
    return out;
}
