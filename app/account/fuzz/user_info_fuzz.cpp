// What the account service answers to the user-data request (5049 text): the binding rows
// of the account privacy screen are read from it.
#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include "account/AccountSettingsScreens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "account_user_info_fuzz";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    const QByteArray text(reinterpret_cast<const char*>(data), (int)size);
    for (bool chinese : {false, true}) {
        const QStringList keys = ProtectAccountViewController::bindingRowKeys(text, chinese);
        if (keys.size() > 2) __builtin_trap();
    }
    return 0;
}
