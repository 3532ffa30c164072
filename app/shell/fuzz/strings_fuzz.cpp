// Localised-strings files of the resources.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include "shell/BundleStrings.h"

// Parses arbitrary bytes as a localised-strings file, then looks up one key so that lookup runs on
// the parsed result too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BundleStrings s = BundleStrings::parse(QByteArray(reinterpret_cast<const char*>(data), (qsizetype)size));
    s.value(QStringLiteral("OK"), QStringLiteral("d"));
    return 0;
}
