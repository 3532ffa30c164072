#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <utility>

// A keyed archive: entries in the order they were written, each an object (text) or a
// 32-bit integer. A nil object is not written, so it reads back as nil.
class KeyedCoder {
public:
    void encodeObject(const QString& value, const QString& key);
    void encodeInt32(int32_t value, const QString& key);
    // Nil (a null QString) when the entry is missing or is no text.
    QString decodeObjectForKey(const QString& key) const;
    // 0 when the entry is missing or is no number.
    int32_t decodeInt32ForKey(const QString& key) const;
    bool containsValueForKey(const QString& key) const;
    const QList<std::pair<QString, QVariant>>& entries() const { return m_entries; }

    // The archive as a property-list dictionary, and back (unknown kinds are dropped).
    QVariantMap toMap() const;
    static KeyedCoder fromMap(const QVariantMap& map);

private:
    const QVariant* find(const QString& key) const;
    QList<std::pair<QString, QVariant>> m_entries;
};

// One device found or configured on the phone's side: name, serial, address and port,
// MAC text, type and model, and the login for it. Plain value, GUI thread.
class DeviceInfomation {
public:
    DeviceInfomation();  // the defaults: port 34567, user "admin", type 1, nil chineseName

    QString deviceName;
    QString chineseName;  // nil by default
    QString deviceIp;
    int32_t devicePort;
    QString loginName;
    QString loginPsw;
    QString deviceMac;
    QString deviceSerialNo;
    int32_t deviceType;
    QString deviceModel;
    int32_t loginType;
    int64_t loginID;
    int32_t videoChanNum;
    int32_t byChanNum;
    int32_t digitalChanNum;
    int32_t alarmChanNum;
    int32_t loginStatus;

    // The ten archived entries, in their order.
    void encodeWithCoder(KeyedCoder& coder) const;
    // Exactly the archived properties; the rest stay nil or 0 (not the defaults).
    static DeviceInfomation initWithCoder(const KeyedCoder& coder);
    // A copy that carries neither loginID nor chineseName.
    DeviceInfomation copy() const;
    // The password is never printed: "LoginPsw:***".
    QString description() const;

    // A list of records as one archive file (written atomically, mode 0600); false on failure.
    static bool archiveToFile(const QList<DeviceInfomation>& list, const QString& path);
    // The records of such a file; an empty list when it is missing or damaged.
    static QList<DeviceInfomation> unarchiveFromFile(const QString& path);

private:
    struct NoInit {};
    explicit DeviceInfomation(NoInit);
};
