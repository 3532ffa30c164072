// Server texts that the account object's square-site requests read: the first byte picks the
// reader, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/SquareSite.h"
#include "cloud/CCookieStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text((const char*)data + 1, size - 1);
    static const std::vector<std::string> prefixes = {"http://forum.cloud.test", "http://m.cloud.test", "",
                                                      "http://www.cloud.test"};
    switch (data[0] % 3) {
    case 0: {
        // A login reply's "data" text, cut into the four link slots.
        unsigned char out[ZQAccountAPI::SITE_LINK_BUFFER];
        ZQAccountAPI::ExtractSiteLinks(text.c_str(), prefixes, out);
        for (int i = 0; i < ZQAccountAPI::SITE_LINK_COUNT; i++)
            if (out[i * ZQAccountAPI::SITE_LINK_SLOT + ZQAccountAPI::SITE_LINK_SLOT - 1] != 0) __builtin_trap();
        break;
    }
    case 1:
        // A session cookie into the store, for a site address taken from the text too.
        ZQAccountAPI::EnterCookies(text.c_str(), ("https://" + text.substr(0, text.size() / 3)).c_str());
        CCookieStore::Instance().Clear();
        break;
    case 2: {
        // A sign-in reply's head: its cookie, then into the store.
        SZString cookie;
        if (ZQAccountAPI::ExtractLoginCookie(text.c_str(), cookie) == 0)
            ZQAccountAPI::EnterCookies(cookie.c_str(), "https://127.0.0.1");
        CCookieStore::Instance().Clear();
        break;
    }
    }
    return 0;
}
