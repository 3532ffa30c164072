/*
 * Builds HTTP request objects with preset headers for several kinds of server call, and picks
 * single values out of JSON replies. Apart from NewAppRequest, the builders also run
 * MakeRequestToken, which hands the caller a time text and a token derived from it instead of
 * storing them in the request. Each builder creates its object with new and returns the raw
 * pointer without keeping a copy.
 */
#include "cloud/CloudRequest.h"
#include <cjson/cJSON.h>
#include <string>
#include "CloudDigest.h"
#include "base/XClock.h"
#include "cloud/CCloudSettings.h"

namespace {

// Port 0 stands for the HTTP default, so host "cam" with port 0 gives "cam:80". A null host
// becomes empty text, because std::string must not be built from null.
std::string HostPort(const char* host, int port) {
    return std::string(host ? host : "") + ":" + std::to_string(port == 0 ? 80 : port);
}

void WebHeads(CHttpProtocol* p, const char* host, int port) {
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", HostPort(host, port).c_str());
    p->SetHead("Connection", "Keep-Alive");
    p->SetHead("Cookie", "");
    p->SetHead("Accept-Language", "zh-CN");
}

} // namespace

// The token is MD5(client key + 12 digits cut from MD5(time)), with time in whole seconds. It can
// only be recomputed from the same time text, so both outputs must come from one call.
void MakeRequestToken(SZString& time, SZString& token) {
    std::string t = std::to_string(XBASIC::NowMs() / 1000);
    std::string h = cloud_internal::Md5Hex(t);
    CCloudSettings& s = CCloudSettings::Instance();
    int pos = s.TokenSlice();
    // An MD5 text has 32 digits, so a 12-digit slice can start at 20 at the latest (20 + 12 = 32).
    if (pos < 0 || pos > 20) pos = 8;
    time = t.c_str();
    token = cloud_internal::Md5Hex(s.ClientKey() + h.substr((size_t)pos, 12)).c_str();
}

CHttpProtocol* NewAppRequest(const char* host, int port) {
    CHttpProtocol* p = new CHttpProtocol();
    p->SetURL("/api/app.php", host, port);
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", host ? host : "");
    p->SetHead("Connection", "Keep-Alive");
    p->SetHead("Content-Type", "application/x-www-form-urlencoded");
    p->SetHead("Cookie", "");
    p->SetHead("Cache-Control", "no-cache");
    return p;
}

CHttpProtocol* NewAppActionRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = NewAppRequest(host, port);
    p->SetHead("Accept-Language", "zh-CN");
    MakeRequestToken(time, token);
    return p;
}

// Sets no URL: NewCssSigRequest and NewCssListRequest add their path to the returned object.
CHttpProtocol* NewWebGetRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = new CHttpProtocol();
    p->SetMethod("GET");
    WebHeads(p, host, port);
    MakeRequestToken(time, token);
    return p;
}

CHttpProtocol* NewWebPostRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = new CHttpProtocol();
    WebHeads(p, host, port);
    p->SetHead("Cache-Control", "no-cache");
    MakeRequestToken(time, token);
    return p;
}

CHttpProtocol* NewCssSigRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = NewWebGetRequest(host, port, time, token);
    p->SetURL("/sig", host, port);
    return p;
}

CHttpProtocol* NewCssListRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = NewWebGetRequest(host, port, time, token);
    p->SetURL("/list", host, port);
    return p;
}

CHttpProtocol* NewPlainGetRequest(const char* host, int port, SZString& time, SZString& token) {
    return NewWebGetRequest(host, port, time, token);
}

CHttpProtocol* NewDevListRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = new CHttpProtocol();
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", HostPort(host, port).c_str());
    p->SetHead("Accept-Language", "zh-CN");
    MakeRequestToken(time, token);
    return p;
}

CHttpProtocol* NewAlarmCenterRequest(const char* host, int port, SZString& time, SZString& token) {
    CHttpProtocol* p = new CHttpProtocol();
    int realPort = port == 0 ? 80 : port;
    std::string url = "http://" + HostPort(host, port) + "/";
    p->SetURL(url.c_str(), host, port);
    p->SetHead("Host", host ? host : "");
    p->SetHead("Port", std::to_string(realPort).c_str());
    p->SetHead("CSeq", "1");
    p->SetHead("Accept-Encoding", "identity");
    MakeRequestToken(time, token);
    return p;
}

// Returns 0 when the member exists; on -1 value is left untouched. Strings come back without
// quotes, other types as compact JSON, so the number 5 gives "5".
int GetJsonValue(const char* text, const char* name, SZString& value) {
    if (!text || !name) return -1;
    cJSON* root = cJSON_Parse(text);
    if (!root) return -1;
    int r = -1;
    const cJSON* item = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, name) : nullptr;
    if (item) {
        std::string v;
        if (cJSON_IsString(item)) {
            v = item->valuestring ? item->valuestring : "";
        } else if (char* printed = cJSON_PrintUnformatted(item)) {
            v = printed;
            cJSON_free(printed);
        }
        // Oversized text becomes empty, but the result is still 0 because the member was found.
        if (v.size() > 41961) v.clear();
        value = v.c_str();
        r = 0;
    }
    // item points into this tree, so it is freed only after the text has been copied out.
    cJSON_Delete(root);
    return r;
}
