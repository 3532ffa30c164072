// Stored property-list files (settings and the small stores) as read back from disk.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include "shell/PlistFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QVariant v = PlistFile::parse(QByteArray(reinterpret_cast<const char*>(data), (qsizetype)size));
    if (v.isValid()) PlistFile::parse(PlistFile::serialize(v));
    return 0;
}
