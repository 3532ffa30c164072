// What reaches the account screens from outside: the account service's answer to the user-data
// request (5049 text), read into the privacy screen's binding rows, and SDK result codes turned
// into the text a screen shows.
#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "account/AccountSettingsScreens.h"
#include "account/SDKParser.h"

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
    // The first four bytes as an SDK result code: every code gets a text to show.
    if (size >= sizeof(int)) {
        int code = 0;
        std::memcpy(&code, data, sizeof code);
        if (SDKParser::parseError(code).isEmpty()) __builtin_trap();
    }
    return 0;
}
