// Server replies of the account API: the first byte picks the parser, the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ZQAccountAPI/AccountActions.h"
#include "ZQAccountAPI/AlarmCenter.h"
#include "ZQAccountAPI/CNetDirectory.h"
#include "ZQAccountAPI/DevListWebService.h"
#include "ZQAccountAPI/SquareServices.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/IZQCloud.h"
#include "ZQAccountAPI/ZQUtil.h"

// The first byte is taken modulo 11, and 4 has no case of its own, so it goes to the default
// branch: byte 15 gives 4 and is read as a Base64 reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string text((const char*)data + 1, size - 1);
    switch (data[0] % 11) {
    case 0: {
        std::vector<ZQAccountAPI::SDevListEntry> out;
        SZString uid;
        ZQAccountAPI::ParseDevListReply(text.c_str(), out, uid);
        break;
    }
    case 1:
        // The selector byte also sets the flag: 1 and 12 both come here, but only 12 has bit 8
        // set.
        ZQAccountAPI::ParseMiActionReply(text.c_str(), data[0] & 8);
        break;
    case 2: {
        SZString cookie;
        ZQAccountAPI::ExtractLoginCookie(text.c_str(), cookie);
        break;
    }
    case 3:
        ZQAccountAPI::ParseLoginReply(ZQAccountAPI::UrlDecode(text.c_str()).c_str());
        break;
    case 5:
        ZQAccountAPI::AppActionResult(text.c_str(), 210000);
        break;
    case 6:
        ZQAccountAPI::SquareResult(text.c_str(), 210900, -210902);
        break;
    case 7: {
        // A status reply into one record of every class.
        ZQCloudAPI::CDevStatusSet set;
        ZQCloudAPI::SStatusQueryItem items[ZQCloudAPI::STATUS_KINDS] = {};
        ZQCloudAPI::SDevStatus* recs[ZQCloudAPI::STATUS_KINDS];
        for (int k = 0; k < ZQCloudAPI::STATUS_KINDS; k++) {
            // Gives each record its own 16-digit serial, such as 0000000000000003 for k = 3, so a
            // reply can name one record among them.
            std::snprintf(items[k].serial, sizeof items[k].serial, "%016d", k);
            recs[k] = set.Get(k);
        }
        ZQCloudAPI::IZQCloud::ApplyStatusReply(text.c_str(), items, recs, ZQCloudAPI::STATUS_KINDS);
        // The cast relies on the set keeping an SDevDSSStatus under STATUS_DSS.
        auto* dss = static_cast<ZQCloudAPI::SDevDSSStatus*>(set.Get(ZQCloudAPI::STATUS_DSS));
        // Starts at -1 so that the lookups also meet a channel below the first one, whatever the
        // reply filled in.
        for (int c = -1; c < 3; c++) {
            dss->GetChnState(c, 0);
            dss->GetStreamLevel(c, 1);
            dss->GetLevelStream(c, 2);
        }
        // Formats every record after the reply was applied, so odd values it left behind are read
        // as well.
        for (int k = 0; k < ZQCloudAPI::STATUS_KINDS; k++) set.Get(k)->ToString();
        break;
    }
    case 8: {
        ZQCloudAPI::DnsEntryList list;
        ZQCloudAPI::IZQCloud::ApplyDnsReply(text.c_str(), list);
        break;
    }
    case 9: {
        int total = 0;
        std::vector<std::string> texts;
        ZQAccountAPI::ConvertAlarmQueryReply(text.c_str(), "pms", "0123456789abcdef", "127.0.0.1", 8082, total, texts);
        // The same text is also read as the answer to a delete, with no third argument given.
        ZQAccountAPI::AlarmResult(ZQAccountAPI::ALARM_DELETE, text.c_str(), nullptr);
        break;
    }
    case 10:
        // Here bit 16 of the selector byte picks the second argument: byte 10 gives 0, byte 21
        // gives 1.
        CNetDirectory::ParseSegments(text.c_str(), data[0] & 16 ? 1 : 0, 0);
        break;
    default: {
        std::string decoded;
        // Only text that decodes goes on to the device list parser, the one case 0 feeds directly.
        if (ZQAccountAPI::DecodeBase64Reply(text.c_str(), decoded)) {
            std::vector<ZQAccountAPI::SDevListEntry> out;
            SZString uid;
            ZQAccountAPI::ParseDevListReply(decoded.c_str(), out, uid);
        }
        break;
    }
    }
    return 0;
}
