#include "add/AddDeviceRecord.h"
#include <QRegularExpression>
#include <cstring>
#include "shell/MyStringManager.h"
#include "shell/TextHelpers.h"

namespace AddDeviceRecord {

namespace {
constexpr size_t kMacOffset = 109, kMacBytes = 32, kSnOffset = 141, kSnBytes = 32;

QString FieldText(const void* data, size_t size, size_t offset, size_t bytes) {
    if (!data || size < offset + bytes) return QString();
    const char* p = static_cast<const char*>(data) + offset;
    const size_t n = strnlen(p, bytes);
    if (n == bytes) return QString();  // no terminator inside the field
    return QString::fromLatin1(p, (qsizetype)n);
}

// True when text fits the field with its NUL, so an id is never cut.
bool Fits(const QString& text, size_t size) { return (size_t)text.toUtf8().size() < size; }
} // namespace

void copyText(char* field, size_t size, const QString& text) {
    std::memset(field, 0, size);
    if (size == 0) return;
    const QByteArray b = TextHelpers::utf8Fit(text, (int)size - 1);
    std::memcpy(field, b.constData(), (size_t)b.size());
}

bool isHostName(const QString& text) {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+")));
    return re.match(text).hasMatch();
}

std::optional<int> parsePort(const QString& text) {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    if (!re.match(text).hasMatch()) return std::nullopt;
    const int v = text.toInt();
    if (v < 1 || v > 65535) return std::nullopt;
    return v;
}

Built build(const FormTexts& f) {
    Built b;
    if (f.name.isEmpty() || f.address.isEmpty() || f.user.isEmpty()) {
        b.errorKey = "Info_Error1";
        return b;
    }
    if (f.address.size() <= 2) {
        b.errorKey = "Info_Error3";
        return b;
    }
    std::memset(&b.rec, 0, sizeof b.rec);
    int kind = MyStringManager::getStrType(f.address);
    if (kind == MyStringManager::kHostName && !isHostName(f.address)) kind = MyStringManager::kNotAddress;
    if (kind == MyStringManager::kNotAddress) {
        b.errorKey = "Info_Error3";
        return b;
    }
    std::optional<int> port = kDefaultPort;
    if (!f.port.isEmpty()) port = parsePort(f.port);
    if (!port) {
        b.errorKey = "Port_Error";
        return b;
    }
    QString id;
    if (kind == MyStringManager::kSerial) {
        id = f.address;
        copyText(b.rec.devIP, sizeof b.rec.devIP, QStringLiteral("0.0.0.0"));
    } else {
        id = f.address + u':' + QString::number(*port);
    }
    if (!Fits(id, sizeof b.rec.Devmac)) {
        b.errorKey = "Info_Error3";
        return b;
    }
    copyText(b.rec.Devmac, sizeof b.rec.Devmac, id);
    copyText(b.rec.Devname, sizeof b.rec.Devname, f.name);
    copyText(b.rec.loginName, sizeof b.rec.loginName, f.user);
    copyText(b.rec.loginPsw, sizeof b.rec.loginPsw, f.password);
    b.rec.nPort = *port;
    b.rec.nType = 0;
    b.rec.nID = 0;
    return b;
}

QString searchRecordSerial(const void* data, size_t size) { return FieldText(data, size, kSnOffset, kSnBytes); }

std::optional<DeviceInfomation> foundDevice(const void* data, size_t size) {
    if (!data || size < kSearchRecordBytes) return std::nullopt;
    static const QRegularExpression sn(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{16}")));
    static const QRegularExpression mac(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{1,2}(:[0-9A-Fa-f]{1,2}){5}")));
    const QString serial = searchRecordSerial(data, size);
    const QString macText = FieldText(data, size, kMacOffset, kMacBytes);
    if (serial.isNull() || !sn.match(serial).hasMatch()) return std::nullopt;
    if (macText.isNull() || !mac.match(macText).hasMatch()) return std::nullopt;
    DeviceInfomation d;
    // The configuration screens keep the device id in the MAC and name places too.
    d.deviceSerialNo = serial;
    d.deviceMac = serial;
    d.deviceName = serial;
    d.devicePort = 0;
    return d;
}

bool isAcceptableCode(const QString& text) {
    // Anchored as a whole: "$" alone would let a trailing newline through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z]+")));
    return re.match(text).hasMatch();
}

} // namespace AddDeviceRecord
