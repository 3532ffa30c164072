/*
 * Turns typed form texts and raw LAN search records into the fixed-size add record and the device
 * entries the add screens work with. A form goes through build, where the first check that fails
 * sets the error and ends the work, so the order of the checks decides which message the user
 * sees. For a device entry, search bytes are read into a FoundDevice first, and its serial number
 * and MAC text must match whole patterns. Nothing is kept between calls but the compiled patterns;
 * alreadyListedKey also reads the application's device list.
 */
#include "add/AddDeviceRecord.h"
#include <QRegularExpression>
#include <QStringList>
#include <arpa/inet.h>
#include <cstring>
#include "shell/AppState.h"
#include "shell/DeviceLoginFields.h"
#include "shell/GUI.h"
#include "shell/MyStringManager.h"
#include "shell/TextHelpers.h"

namespace AddDeviceRecord {

namespace {
constexpr size_t kMacOffset = 109, kMacBytes = 32, kSnOffset = 141, kSnBytes = 32;

// A null string means no buffer, a buffer that ends before the field does, or a field without its
// NUL. A field that begins with NUL gives an empty text that is not null.
QString FieldText(const void* data, size_t size, size_t offset, size_t bytes) {
    if (!data || size < offset + bytes) return QString();
    const char* p = static_cast<const char*>(data) + offset;
    const size_t n = strnlen(p, bytes);
    if (n == bytes) return QString();  // no terminator inside the field
    return QString::fromLatin1(p, (qsizetype)n);
}

const QRegularExpression& SerialPattern() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{16}")));
    return re;
}

const QRegularExpression& MacPattern() {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{1,2}(:[0-9A-Fa-f]{1,2}){5}")));
    return re;
}

// True when text fits the field with its NUL, so an id is never cut.
bool Fits(const QString& text, size_t size) { return (size_t)text.toUtf8().size() < size; }
} // namespace

// The whole field is zeroed first, so the text ends in NUL and no old bytes stay behind it. A size
// of 0 returns before size - 1 could become -1.
void copyText(char* field, size_t size, const QString& text) {
    std::memset(field, 0, size);
    if (size == 0) return;
    const QByteArray b = TextHelpers::utf8Fit(text, (int)size - 1);
    std::memcpy(field, b.constData(), (size_t)b.size());
}

bool isHostName(const QString& text) {
    // Labels of 1..63 letters, digits and inner hyphens; the last one not all digits, so that
    // a mistyped address such as "999.1.1.1" is not taken for a name.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression hex16(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{16}")));
    if (text.size() > 253) return false;
    // The split keeps empty parts, so "a..b", "host." and an empty text each yield an empty label,
    // which the pattern refuses.
    const QStringList labels = text.split(u'.');
    for (const QString& l : labels)
        if (!label.match(l).hasMatch()) return false;
    if (labels.size() == 1) return letter.match(text).hasMatch() && !hex16.match(text).hasMatch();
    return !digits.match(labels.last()).hasMatch();
}

// Ids are compared without regard to case. The length is bounded by the field, so a Devmac without
// NUL is not read past its end, and an empty id matches nothing.
const char* alreadyListedKey(const SDBDeviceInfo& rec) {
    const QString id = QString::fromUtf8(rec.Devmac, (qsizetype)strnlen(rec.Devmac, sizeof rec.Devmac));
    if (id.isEmpty()) return nullptr;
    for (const NSDeviceInfoPtr& d : AppState::instance().allDevs)
        if (d && d->devId().compare(id, Qt::CaseInsensitive) == 0) return kAlreadyListedKey;
    return nullptr;
}

QString ipv6Address(const QString& text) {
    QString t = text;
    // Brackets come off only as a pair; a single one stays in the text and inet_pton refuses it.
    if (t.startsWith(u'[') && t.endsWith(u']')) t = t.mid(1, t.size() - 2);
    if (!t.contains(u':')) return QString();
    const QByteArray b = t.toLatin1();
    in6_addr a{};
    if (t.size() > 45 || inet_pton(AF_INET6, b.constData(), &a) != 1) return QString();
    return t;
}

std::optional<int> parsePort(const QString& text) {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    // At most five digits keeps toInt far from overflow: "99999" still converts and then fails the
    // range check, while "00080" passes as 80.
    if (!re.match(text).hasMatch()) return std::nullopt;
    const int v = text.toInt();
    if (v < 1 || v > 65535) return std::nullopt;
    return v;
}

QString Built::words() const {
    if (!errorWords.isEmpty()) return errorWords;
    return errorKey ? GUI::GUI_TS(errorKey) : QString();
}

QString loginRefusal(const QString& user, const QString& password) { return DeviceLoginFields::refusal(user, password); }

Built build(const FormTexts& f) {
    Built b;
    if (f.name.isEmpty() || f.address.isEmpty() || f.user.isEmpty()) {
        b.errorKey = "Info_Error1";
        return b;
    }
    // A login the record cannot hold is refused here, where it was typed: a cut one would be
    // another password, and the device would refuse it later without a word of why.
    if (!DeviceLoginFields::fits(f.user) || !DeviceLoginFields::fits(f.password)) {
        b.errorKey = DeviceLoginFields::refusalKey(f.user, f.password);
        b.errorWords = DeviceLoginFields::refusal(f.user, f.password);
        return b;
    }
    // Two characters or fewer end here even when well formed, such as the host name "tv" or the
    // IPv6 address "::".
    if (f.address.size() <= 2) {
        b.errorKey = "Info_Error3";
        return b;
    }
    std::memset(&b.rec, 0, sizeof b.rec);
    const QString v6 = ipv6Address(f.address);
    // getStrType gives the first guess and isHostName corrects it both ways. An IPv6 address may
    // stay kNotAddress, because a filled v6 is enough to let it through.
    int kind = MyStringManager::getStrType(f.address);
    if (kind == MyStringManager::kHostName && !isHostName(f.address)) kind = MyStringManager::kNotAddress;
    // A name of one label ("localhost") is a host on the local network or this machine.
    if (kind == MyStringManager::kNotAddress && isHostName(f.address)) kind = MyStringManager::kHostName;
    if (kind == MyStringManager::kNotAddress && v6.isEmpty()) {
        b.errorKey = "Info_Error3";
        return b;
    }
    // Only an empty port field takes a default. A typed port must pass parsePort even for a serial
    // number, so a typed "0" gives Port_Error although serialPortWhenEmpty may itself be 0.
    std::optional<int> port = kind == MyStringManager::kSerial ? f.serialPortWhenEmpty : kDefaultPort;
    if (!f.port.isEmpty()) port = parsePort(f.port);
    if (!port) {
        b.errorKey = "Port_Error";
        return b;
    }
    QString id;
    if (kind == MyStringManager::kSerial) {
        id = f.address;
        copyText(b.rec.devIP, sizeof b.rec.devIP, QStringLiteral("0.0.0.0"));
    } else if (!v6.isEmpty()) {
        // Brackets keep the address's own colons apart from the port's.
        id = u'[' + v6 + QStringLiteral("]:") + QString::number(*port);
    } else {
        id = f.address + u':' + QString::number(*port);
    }
    // Must come before copyText, which would cut a long id silently and could store a different
    // host or port.
    if (!Fits(id, sizeof b.rec.Devmac)) {
        b.errorKey = "Info_Error3";
        return b;
    }
    copyText(b.rec.Devmac, sizeof b.rec.Devmac, id);
    copyText(b.rec.Devname, sizeof b.rec.Devname, f.name);
    DeviceLoginFields::put(b.rec.loginName, sizeof b.rec.loginName, f.user);
    DeviceLoginFields::put(b.rec.loginPsw, sizeof b.rec.loginPsw, f.password);
    b.rec.nPort = *port;
    b.rec.nType = 0;
    b.rec.nID = 0;
    return b;
}

QString searchRecordSerial(const void* data, size_t size) { return FieldText(data, size, kSnOffset, kSnBytes); }

std::optional<DeviceInfomation> foundDevice(const void* data, size_t size) {
    return foundDevice(FoundDevice::from(data, size));
}

std::optional<DeviceInfomation> foundDevice(const FoundDevice& record) {
    if (!record.valid) return std::nullopt;
    const QString& serial = record.serial;
    if (serial.isNull() || !SerialPattern().match(serial).hasMatch()) return std::nullopt;
    // The MAC only serves to test the record here; the entry does not carry it.
    if (record.mac.isNull() || !MacPattern().match(record.mac).hasMatch()) return std::nullopt;
    DeviceInfomation d;
    // The configuration screens keep the device id in the MAC and name places too.
    d.deviceSerialNo = serial;
    d.deviceMac = serial;
    d.deviceName = serial;
    d.devicePort = 0;
    return d;
}

std::optional<SearchFields> searchFields(const void* data, size_t size) {
    if (!data || size < kSearchRecordBytes) return std::nullopt;
    const char* p = static_cast<const char*>(data);
    SearchFields f;
    // Copied with memcpy because a plain byte buffer need not be aligned for 32-bit reads; the
    // bytes are taken in the machine's own order.
    std::memcpy(&f.hostIP, p + 64, 4);
    std::memcpy(&f.tcpPort, p + 80, 4);
    // A field without its NUL ends at its width; nothing past it is read.
    f.mac = QString::fromLatin1(p + kMacOffset, (qsizetype)strnlen(p + kMacOffset, kMacBytes));
    f.serial = QString::fromLatin1(p + kSnOffset, (qsizetype)strnlen(p + kSnOffset, kSnBytes));
    return f;
}

std::optional<DeviceInfomation> searchResult(const void* data, size_t size) {
    return searchResult(FoundDevice::from(data, size));
}

// Stricter than foundDevice: address and port must be usable too, and the record's own MAC goes
// into the entry.
std::optional<DeviceInfomation> searchResult(const FoundDevice& f) {
    if (!f.valid || f.hostIP == 0 || f.tcpPort < 1 || f.tcpPort > 65535) return std::nullopt;
    if (!SerialPattern().match(f.serial).hasMatch() || !MacPattern().match(f.mac).hasMatch()) return std::nullopt;
    DeviceInfomation d;
    d.deviceIp = f.ip;
    d.devicePort = f.tcpPort;
    d.deviceMac = f.mac;
    d.deviceSerialNo = f.serial;
    return d;
}

SDBDeviceInfo searchAddRecord(const DeviceInfomation& d) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    // Address and port stay zero: the record names the device by its serial number alone.
    copyText(r.Devname, sizeof r.Devname, d.deviceSerialNo);
    copyText(r.Devmac, sizeof r.Devmac, d.deviceSerialNo);
    DeviceLoginFields::put(r.loginName, sizeof r.loginName, d.loginName);
    DeviceLoginFields::put(r.loginPsw, sizeof r.loginPsw, d.loginPsw);
    return r;
}

bool isAcceptableCode(const QString& text) {
    // Anchored as a whole: "$" alone would let a trailing newline through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z]+")));
    // An empty text is refused too, since the pattern asks for at least one character.
    return re.match(text).hasMatch();
}

} // namespace AddDeviceRecord
