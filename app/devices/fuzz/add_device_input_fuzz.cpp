// What reaches the add screens from outside: the text a code reader hands over, a search
// record a Wi-Fi configuration reports, the form's texts, and picture files of codes.
#include <QGuiApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "add/AddDeviceRecord.h"
#include "shell/DeviceListAdapter.h"
#include "shell/DeviceLoginFields.h"
#include "add/ManualAddView.h"
#include "shell/NetHelpers.h"
#include "add/QrCodeReader.h"

namespace {
QGuiApplication* App() {
    static int argc = 1;
    static char arg0[] = "add_device_input_fuzz";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}
} // namespace

// libzbar's QR decoder loses a few bytes on some damaged codes; that is the system library's,
// not this code's, and would hide every other finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libzbar.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    const QByteArray bytes(reinterpret_cast<const char*>(data), (qsizetype)size);
    const QString text = QString::fromUtf8(bytes);
    // A code's text, checked and then typed into the address field as the screen does.
    if (AddDeviceRecord::isAcceptableCode(text)) {
        AddDeviceRecord::FormTexts f{QStringLiteral("cam"), text, QStringLiteral("admin"), QString(), QString()};
        (void)AddDeviceRecord::build(f);
    }
    // The same bytes split into the form's five texts.
    const QList<QByteArray> parts = bytes.split('\n');
    AddDeviceRecord::FormTexts f;
    QString* fields[] = {&f.name, &f.address, &f.user, &f.password, &f.port};
    for (int i = 0; i < 5 && i < parts.size(); ++i) *fields[i] = QString::fromUtf8(parts[i]);
    AddDeviceRecord::Built b = AddDeviceRecord::build(f);
    // The user and password go whole (16 bytes fill their field) or not at all, never cut.
    if (b.ok() && (b.rec.Devmac[63] != 0 || DeviceLoginFields::text(b.rec.loginName, 16) != f.user ||
                   DeviceLoginFields::text(b.rec.loginPsw, 16) != f.password))
        std::abort();
    // A search record of any length.
    (void)AddDeviceRecord::foundDevice(data, size);
    (void)AddDeviceRecord::searchRecordSerial(data, size);
    // A LAN search answer's table: every whole record, as the list reads it.
    for (size_t off = 0; off + AddDeviceRecord::kSearchRecordBytes <= size; off += AddDeviceRecord::kSearchRecordBytes) {
        auto fields = AddDeviceRecord::searchFields(data + off, AddDeviceRecord::kSearchRecordBytes);
        if (!fields || fields->mac.size() > 32 || fields->serial.size() > 32) std::abort();
        if (auto d = AddDeviceRecord::searchResult(data + off, AddDeviceRecord::kSearchRecordBytes)) {
            SDBDeviceInfo r = AddDeviceRecord::searchAddRecord(*d);
            if (r.Devmac[63] != 0 || DeviceLoginFields::text(r.loginPsw, 16) != d->loginPsw) std::abort();
        }
    }
    // The adapter's copies: search records as a table of the stated size, device records.
    const int count = size > 0 ? data[0] : 0;
    for (const FoundDevice& d : FoundDevice::listFrom(data, size, count))
        if (!d.valid || d.mac.size() > 32 || d.serial.size() > 32) std::abort();
    if (DeviceRecord::listFrom(data, size, count).size() * sizeof(SDBDeviceInfo) > size) std::abort();
    // The manual form's record (names in GB 18030 cut on a character).
    if (parts.size() >= 2) {
        ManualAddView::Built m = ManualAddView::buildRecord(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]),
                                                          QStringLiteral("admin"), QString(), QString());
        if (!m.errorKey && m.rec.Devname[127] != 0) std::abort();
    }
    // The resolver's file.
    (void)ParseResolvConf(bytes.toStdString());
    // A picture file's content.
    if (size < 16384) (void)QrCodeDecoder().decodeData(bytes);
    return 0;
}
