// Every reader of device values over arbitrary bytes: no reader reads past its text, none
// crashes or overflows, and what each gives holds together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "devvalue/Readers.h"
#include "devvalue/Times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* s = (const char*)data;
    // The length-bounded readers on the bytes as they are (no NUL after them).
    const devvalue::Reading sdk = devvalue::SdkText(s, size);
    const devvalue::Reading screen = devvalue::ScreenText(s, size);
    const devvalue::Reading hex = devvalue::IntHexText(s, size);
    const devvalue::Reading address = devvalue::AddressText(s, size);
    if ((!sdk.number && sdk.value) || (!screen.number && screen.value) || (!hex.number && hex.value) ||
        (!address.number && address.value))
        std::abort();
    // The screens saturate at 32 bits, never wrap.
    if (screen.number && screen.whole >= INT32_MIN && screen.whole <= INT32_MAX && screen.value != (int32_t)screen.whole &&
        !(size >= 2 && s[0] == '0' && s[1] == 'x'))
        std::abort();
    int ret = 0;
    devvalue::RetValue(devvalue::Value::OfText(s, size), &ret);
    // The scans work on texts.
    const std::string text(s, size);
    devvalue::DateTime t;
    if (devvalue::ReadTime(text.c_str(), &t) && !devvalue::OnCalendar(t)) std::abort();
    devvalue::ReadFileName(text.c_str());
    devvalue::ReadPictureName(text.c_str(), &t);
    int v[7];
    devvalue::Scan(text.c_str(), "%d %2d:%2d:%2d-%2d:%2d:%2d", v, 7);
    return 0;
}
