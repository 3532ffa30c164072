// Push payloads and update-service replies from outside: parsed, turned into texts, compared.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include "main/PushPlatform.h"
#include "main/RemoteNotifications.h"
#include "main/VersionCompare.h"

// Feeds one arbitrary byte string to the payload parser, token formatter, store-reply reader and
// version comparison; results are dropped, since only a crash or sanitizer report matters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), (qsizetype)size);
    RemoteNotifications::alertText(ParsePushPayload(bytes));
    RemoteNotifications::tokenText(QByteArray::fromHex(bytes));
    QString version, url, notes;
    if (VersionCompare::readStoreReply(bytes, &version, &url, &notes))
        VersionCompare::compareVersions(version, QStringLiteral("2.3.1"));
    // Runs for every input, so arbitrary text reaches the comparison even when the bytes hold no
    // store entry.
    VersionCompare::compareVersions(QString::fromUtf8(bytes), QStringLiteral("1.0"));
    return 0;
}
