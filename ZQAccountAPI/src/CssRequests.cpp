/*
 * Builds the names under which stream objects are stored, signs commands, and carries out the
 * requests that use both. A command goes to a configurable server as JSON: its date, serial and
 * command name are joined into a text, signed with the device's code and sent along with the same
 * values. Objects are fetched from a store by GET, with authorization and date headers supplied by
 * the caller, not computed here. The functions keep no state between calls; null texts are mostly
 * read as empty ones.
 */
#include "ZQAccountAPI/CssRequests.h"

#include <cjson/cJSON.h>

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CSMPHttp.h"
#include "cloud/CloudRequest.h"
#include "cloud/SHA1.h"

namespace ZQAccountAPI {

namespace {
// Empty pieces are kept, so callers can rely on the count: "10--5" gives three pieces and "" gives
// one empty piece.
std::vector<std::string> SplitDash(const std::string& s) {
    std::vector<std::string> v;
    size_t pos = 0;
    for (;;) {
        size_t e = s.find('-', pos);
        v.push_back(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
        if (e == std::string::npos) break;
        pos = e + 1;
    }
    return v;
}
const char* S(const char* v) { return v ? v : ""; }

// Object keys go into the path as written (letters, digits, "-", "_", ".", "="); anything
// else is percent-encoded so a key can never change the request line.
std::string KeyPath(const std::string& key) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "/";
    // The unsigned type matters: a negative char would be invalid for isalnum and would index
    // outside the hex table. A "/" (0x2F) becomes "%2F".
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '=') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// GET "/<key>" of the object store with the signed headers.
XAutoRef<CHttpProtocol> ObjectRequest(const char* host, int port, const std::string& key, const char* bucket,
                                      const char* authorization, const char* date) {
    auto p = MakeRef<CHttpProtocol>();
    p->SetMethod("GET");
    std::string path = KeyPath(key);
    int r = p->SetURL(path.c_str(), host, port);
    // Each step runs only if the one before succeeded. After a failure the reference is emptied,
    // so callers must test it before use.
    if (r == 0) r = p->SetHead("Authorization", S(authorization));
    if (r == 0) r = p->SetHead("Date", S(date));
    // The connection goes to the plain host, while the bucket is named only in this header, as
    // "bucket.host".
    if (r == 0) r = p->SetHead("Host", (std::string(S(bucket)) + "." + S(host)).c_str());
    if (r != 0) p.Reset();
    return p;
}
}  // namespace

// Channels count from 0 but are written from 1: channel 4, stream 1, kind 1 gives "ch05subMark",
// and all zeros give "ch01mainNormal".
std::string CssStreamName(int channel, int stream, int kind) {
    char b[32];
    std::snprintf(b, sizeof b, "ch%02d%s%s", channel + 1, stream ? "sub" : "main", kind ? "Mark" : "Normal");
    return b;
}

// Uses the same zero or nonzero test as CssStreamName, so pass both the same kind or the parts of
// a key disagree.
const char* CssMark(int kind) { return kind ? "m" : "n"; }

// Reads hours-minutes with optional seconds: "01-02-03" gives 3600 + 120 + 3 = 3723, and "01-02"
// gives 3720. Text without a dash gives 0, the same as midnight. Ranges are not checked.
int CssTimeToSeconds(const char* text) {
    std::vector<std::string> p = SplitDash(S(text));
    if (p.size() < 2) return 0;
    int s = std::atoi(p[0].c_str()) * 3600 + std::atoi(p[1].c_str()) * 60;
    if (p.size() >= 3) s += std::atoi(p[2].c_str());
    return s;
}

// The object name must have exactly three pieces: "100-200-5" ends the key with
// "_100-200_sec=5.dat". Any other count gives "", which AS_KssAPICommand turns into -1.
std::string CssObjectKey(const char* serial, const char* streamName, const char* mark, const char* day,
                         const char* segId, const char* objName) {
    std::vector<std::string> p = SplitDash(S(objName));
    if (p.size() != 3) return "";
    return std::string(S(serial)) + "_css_" + S(streamName) + "_" + S(mark) + "_" + S(day) + "_seg=" + S(segId) + "_" +
           p[0] + "-" + p[1] + "_sec=" + p[2] + ".dat";
}

std::string CssIndexKey(const char* streamName, const char* mark, const char* day, const char* segId) {
    return std::string("_plt_") + S(streamName) + "_" + S(mark) + "_" + S(day) + "_seg=" + S(segId) + ".dat";
}

std::string CssDateText() {
    // Fixed tables keep the names English whatever the locale. Time 0 reads "Thu, 01 Jan 1970
    // 00:00:00 GMT".
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t t = (time_t)(XBASIC::NowMs() / 1000);
    struct tm g;
    gmtime_r(&t, &g);
    char b[64];
    std::snprintf(b, sizeof b, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[g.tm_wday], g.tm_mday, kMonths[g.tm_mon],
                  g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
    return b;
}

std::string CssStringToSign(const char* serial, const char* cmd, const char* date, const char* paramJson) {
    std::string s = std::string(S(serial)) + "\n" + S(cmd) + "\n" + S(date);
    // Only this command adds two more lines, the verb and the bucket from the parameters.
    if (std::strcmp(S(cmd), "css_sig_common") == 0) {
        cJSON* p = cJSON_Parse(S(paramJson));
        // Appended in turn: gcc 12 at -O3 misreads `"\n" + std::string` as an overlapping copy.
        s += '\n';
        s += XBASIC::CXJson::GetStr(p, "verb", "").c_str();
        s += '\n';
        s += XBASIC::CXJson::GetStr(p, "bucket", "").c_str();
        cJSON_Delete(p);
    }
    // At most 127 bytes are signed; a text of 140 bytes loses 13 from its end.
    if (s.size() > 127) {
        s.resize(127);
        XLOG_TRACE("AS_CssAPICommand[StringToSig:%s]\n", s.c_str());
    }
    return s;
}

std::string CssSign(const char* code, const std::string& text) {
    unsigned char mac[20];
    HMAC_SHA1((const unsigned char*)S(code), (int)std::strlen(S(code)), (const unsigned char*)text.data(),
              (int)text.size(), mac);
    // The 20-byte digest takes 28 Base64 characters, so the buffer has room to spare.
    char out[64];
    OS::Base64Encode(out, mac, 20);
    return out;
}

int AS_CssAPICommand(const char* serial, const char* code, const char* cmd, const char* paramJson, std::string& reply,
                     const char* host, int port) {
    SZString h(host);
    int p = port;
    if (h.Empty() || p <= 0) {
        SZString dh;
        int dp = 0;
        std::string def = CCloudSettings::Instance().Get("Host.Css", "127.0.0.1");
        TESKSDK_LIB::CAppConfig::Instance()->GetServer("CSS_SERVER", dh, dp, def.c_str(), 6605);
        if (h.Empty()) h = dh;
        // The configured port belongs to the configured host only. If the caller names another
        // host without a port, 6605 is used; a port given by the caller is kept even with the
        // configured host.
        if (p <= 0) p = h == dh.c_str() ? dp : 6605;
    }
    // Parsing first means that null, empty or malformed parameters return -1 before anything is
    // signed or sent.
    cJSON* param = cJSON_Parse(S(paramJson));
    if (!param) return -1;
    // Made once, because the signature covers this text and the body must carry the very same one.
    std::string date = CssDateText();
    std::string auth = CssSign(code, CssStringToSign(serial, cmd, date.c_str(), paramJson));
    // The body is built by the JSON library, so no value can break out of its string.
    cJSON* body = cJSON_CreateObject();
    cJSON_AddStringToObject(body, "uuid", S(serial));
    cJSON_AddStringToObject(body, "auth", auth.c_str());
    cJSON_AddStringToObject(body, "cmd", S(cmd));
    cJSON_AddStringToObject(body, "date", date.c_str());
    // The body now owns the parameters, so deleting the body frees them too; a separate delete
    // would free them twice.
    cJSON_AddItemToObject(body, "param", param);
    char* text = cJSON_PrintUnformatted(body);
    cJSON_Delete(body);
    SZString t, token;
    // Any command containing "sig", such as "css_sig_common", takes the signature request; all
    // others take the list request.
    XAutoRef<CHttpProtocol> req(std::strstr(S(cmd), "sig") ? NewCssSigRequest(h.c_str(), p, t, token)
                                                            : NewCssListRequest(h.c_str(), p, t, token));
    req->SetContent(text);
    cJSON_free(text);
    int r = Exchange(req.Get(), ServiceUsesTls("CSS_SERVER"), 8000);
    if (r == 0) {
        // The reply is stored for any completed exchange, so a status other than 200 returns -1
        // with the server's text in it. A failed exchange leaves it untouched.
        reply = req->GetContent();
        r = (req->GetStatusCode() == 200 && !reply.empty()) ? 0 : -1;
    }
    XLOG_TRACE("AS_CssAPICommand:httpResult[%d,%d]\n", req->GetStatusCode(), r);
    return r;
}

// Returns -1 if no request could be built, the exchange's own code if that failed, and
// ECSS_OBJECT_FAILED for a status other than 200 or an empty body. The output pointer is written
// only on success.
int AS_KssAPICommand(const char* host, int port, const char* serial, const char* streamName, const char* mark,
                     const char* day, const char* segId, const char* objName, const char* bucket,
                     const char* authorization, const char* date, XData** out, int timeoutMs) {
    std::string key = CssObjectKey(serial, streamName, mark, day, segId, objName);
    if (key.empty()) return -1;
    auto p = ObjectRequest(host, port, key, bucket, authorization, date);
    if (!p) return -1;
    p->SetMode(CHttpProtocol::MODE_DATA);
    XLOG_TRACE("AS_KssAPICommand:Date[%s]\n", S(day));
    CSMPHttp talker(4096000);
    int r = talker.HttpTalk(p.Get(), timeoutMs, nullptr);
    if (r == 0) {
        auto d = XAutoRef<XData>::Adopt(p->TakeData());
        if (p->GetStatusCode() == 200 && d && d->len > 0) {
            // Detaching passes the reference to the caller, who must release it. With a null out
            // the data is dropped and the result is still 0.
            if (out) *out = d.Detach();
        } else {
            r = ECSS_OBJECT_FAILED;
        }
    }
    return r;
}

// Takes a finished key, not its parts, and changes the text only on success.
int AS_KssGetObjectText(const char* host, int port, const char* key, const char* bucket, const char* authorization,
                        const char* date, std::string& text) {
    auto p = ObjectRequest(host, port, S(key), bucket, authorization, date);
    if (!p) return -1;
    int r = Exchange(p.Get(), false, 8000);
    if (r == 0) {
        if (p->GetStatusCode() == 200 && p->GetContentLen() > 0)
            text = p->GetContent();
        else
            r = ECSS_OBJECT_FAILED;
    }
    return r;
}

}  // namespace ZQAccountAPI
