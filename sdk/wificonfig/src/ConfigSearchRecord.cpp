/*
 * Turns the JSON text a device sends about itself into a fixed SearchRecord. ParseSearchText
 * parses the text and the small helpers read one member each, giving 0 or leaving the buffer alone
 * when the member is missing or of another type. The record is zeroed first, so whatever the text
 * lacks reads as 0 or as an empty string. The return value tells only whether the text was valid
 * JSON, not whether a field was found.
 */
#include "wificonfig/ConfigSearchRecord.h"
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QCFG {
namespace {
int Int(cJSON* o, const char* name) {
    cJSON* it = cJSON_GetObjectItemCaseSensitive(o, name);
    if (cJSON_IsNumber(it)) {
        double d = it->valuedouble;
        // d != d holds only for NaN. NaN and numbers outside the int range give 0, because
        // converting them to int would be undefined.
        if (d != d || d > 2147483647.0 || d < -2147483648.0) return 0;
        return (int)d;
    }
    // Base 0 lets the text choose its own base: "0x1F" gives 31, "010" gives 8 and "10" gives 10.
    if (cJSON_IsString(it)) return (int)strtol(it->valuestring, nullptr, 0);
    if (cJSON_IsBool(it)) return cJSON_IsTrue(it) ? 1 : 0;
    return 0;
}
void Text(cJSON* o, const char* name, char* out, size_t size) {
    cJSON* it = cJSON_GetObjectItemCaseSensitive(o, name);
    if (cJSON_IsString(it)) snprintf(out, size, "%s", it->valuestring);
}
uint32_t Addr(cJSON* o, const char* name) {
    cJSON* it = cJSON_GetObjectItemCaseSensitive(o, name);
    if (cJSON_IsString(it)) return ParseAddressText(it->valuestring);
    if (cJSON_IsNumber(it)) return (uint32_t)(int64_t)it->valuedouble;
    return 0;
}
} // namespace

uint32_t ParseAddressText(const char* text) {
    if (!text) return 0;
    std::string s = text;
    int dots = 0;
    for (char c : s) dots += c == '.';
    if (dots == 3) {
        uint32_t v = 0;
        size_t start = 0;
        for (int i = 0; i < 4; i++) {
            size_t at = s.find('.', start);
            std::string part = s.substr(start, at == std::string::npos ? std::string::npos : at - start);
            v |= ((uint32_t)atoi(part.c_str()) & 0xFF) << (8 * i);
            // After the fourth part at is npos and start wraps to 0, which does no harm because
            // the loop ends there.
            start = at + 1;
        }
        return v;
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return (uint32_t)strtoul(s.c_str() + 2, nullptr, 16);
    return (uint32_t)strtol(s.c_str(), nullptr, 10);
}

int ParseSearchText(const char* text, SearchRecord* rec) {
    if (!rec) return 0;
    memset(rec, 0, sizeof *rec);
    if (!text) return 0;
    std::string t = text;
    // Some devices write a number with a leading zero; the first zero becomes a blank.
    const char kBad[] = "\"DeviceType\" : 00,";
    size_t at = t.find(kBad);
    if (at != std::string::npos) t[at + strlen("\"DeviceType\" : ")] = ' ';
    cJSON* doc = cJSON_Parse(t.c_str());
    if (!doc) return 0;
    cJSON* nc = cJSON_GetObjectItemCaseSensitive(doc, "NetWork.NetCommon");
    if (cJSON_IsObject(nc)) {
        Text(nc, "HostName", rec->HostName, sizeof rec->HostName);
        rec->HostIP = Addr(nc, "HostIP");
        rec->Submask = Addr(nc, "Submask");
        rec->GateWay = Addr(nc, "GateWay");
        rec->HttpPort = Int(nc, "HttpPort");
        rec->TCPPort = Int(nc, "TCPPort");
        rec->SSLPort = Int(nc, "SSLPort");
        rec->UDPPort = Int(nc, "UDPPort");
        rec->TCPMaxConn = Int(nc, "TCPMaxConn");
        cJSON* mm = cJSON_GetObjectItemCaseSensitive(nc, "MonMode");
        const char* mode = cJSON_IsString(mm) ? mm->valuestring : "";
        // The comparison is case-sensitive, and a missing or unknown mode counts as 0.
        rec->MonMode = strcmp(mode, "UDP") == 0 ? 1 : strcmp(mode, "MCAST") == 0 ? 2 : 0;
        rec->MaxBps = Int(nc, "MaxBps");
        rec->UseHSDownLoad = Int(nc, "UseHSDownLoad") != 0 ? 1 : 0;
        Text(nc, "MAC", rec->MAC, sizeof rec->MAC);
        Text(nc, "SN", rec->SN, sizeof rec->SN);
        rec->DeviceType = Int(nc, "DeviceType");
        rec->ChannelNum = Int(nc, "ChannelNum");
    }
    cJSON_Delete(doc);
    return 1;
}

} // namespace QCFG
