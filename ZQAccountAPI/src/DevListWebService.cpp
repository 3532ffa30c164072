/*
 * Builds signed requests to the MI service for the device list, for adding, changing and deleting
 * devices, and for the password reminder, and turns the replies into return codes and fixed-size
 * records. A call encodes its path fields, forms the text to be signed and hands both to
 * MiRequest, which sends the request and decodes the reply. The decoded JSON then goes to
 * ParseDevListReply or ParseMiActionReply, where the server's code is mapped to 0 or a negative
 * result. List calls return a device count on success, actions return 0. No state is kept here
 * between calls.
 */
#include "ZQAccountAPI/DevListWebService.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "base/XSign.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CSMPHttp.h"
#include "cloud/CloudRequest.h"

namespace ZQAccountAPI {

namespace {

typedef std::vector<std::pair<std::string, std::string>> FormList;

// One signed MI request: builds, sends and Base64-decodes. The reply text goes to decoded.
int MiRequest(const char* service, const char* prefix, const std::string& userField, const std::string& payload,
              const std::string& lastField, const FormList& form, bool gzipList, int timeoutMs,
              std::string& decoded) {
    SServiceAddr addr = ResolveService("MI_SERVER", "Host.MI", 80);
    SZString t, token, sig;
    XAutoRef<CHttpProtocol> p(NewDevListRequest(addr.host.c_str(), addr.port, t, token));
    // The signing call yields both the time and the signature, and both go into the URL below; a
    // time taken separately would not match the one returned with sig.
    long long ms = (long long)XBASIC::SignRequestV2(payload.c_str(), sig);
    // Fields after the prefix are joined with "&" in a fixed order: user, time, signature, last
    // field. The list query passes an empty last field, so its URL ends with "&".
    std::string url = addr.scheme + "://" + addr.host + ":" + std::to_string(addr.port) + prefix + userField + "&" +
                      std::to_string(ms) + "&" + sig.c_str() + "&" + lastField;
    int r = p->SetURL(url.c_str(), addr.host.c_str(), addr.port);
    for (auto& f : form) {
        if (r != 0) break;
        // Values go as given: the form part drops CR and LF, so no value can end its part.
        r = p->AddFormString(0, 0, f.first.c_str(), f.second.c_str());
    }
    if (r == 0 && gzipList) r = p->SetHead("Accept-Encoding", "gzip, deflate");
    // A failure while building the request is reported as EZQ_NULL_ARG whatever the step's own
    // code was, and nothing is sent.
    if (r != 0) return EZQ_NULL_ARG;
    r = Exchange(p.Get(), addr.tls, timeoutMs);
    // A reply that arrives but cannot be decoded counts as a connection failure, so decoded may be
    // used only when the result is 0.
    if (r == 0 && !DecodeBase64Reply(p->GetContent(), decoded)) r = EHTTP_CONNECT;
    XLOG_TRACE("%s[nRet:%d]\n", service, r);
    return r;
}

// The reply's "code" read as an integer; 0 when missing or the text is not JSON.
int ReplyCode(const char* decoded) {
    // A null pointer is parsed as empty text. The resulting code 0 is in neither mapping table, so
    // an unreadable reply ends up as -100000 and not as success.
    cJSON* doc = cJSON_Parse(decoded ? decoded : "");
    int code = XBASIC::CXJson::GetInt(doc, "code", 0);
    cJSON_Delete(doc);
    return code;
}

// Copies a UTF-8 text into a field of size bytes, cut at a character boundary.
void CopyCut(char* dst, const char* src, int size) {
    OS::StrSafeCopy(dst, src, size);
    size_t n = std::strlen(dst);
    if (src && std::strlen(src) > n) {
        // Drop a partly copied multi-byte character at the end.
        size_t i = n;
        while (i > 0 && ((unsigned char)dst[i - 1] & 0xC0) == 0x80) i--;
        // After the walk back over continuation bytes, dst[i - 1] is the lead byte of the last
        // character. Example: in an 8-byte field "abcdef" plus a two-byte character leaves seven
        // bytes, the last being lead 0xC3; want is 2 but n - (i - 1) is 1, so bytes 6 and 7 are
        // cleared. A character that fits completely is kept.
        if (i > 0 && ((unsigned char)dst[i - 1] & 0x80)) {
            unsigned char lead = (unsigned char)dst[i - 1];
            size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (n - (i - 1) < want) std::memset(dst + i - 1, 0, (size_t)size - (i - 1));
        }
    }
}

// Returns a std::string so that the text is owned by the caller; a bare pointer would dangle once
// the temporary from GetStr is gone.
std::string Text(cJSON* item, const char* name, const char* dflt) {
    return XBASIC::CXJson::GetStr(item, name, dflt).c_str();
}

}  // namespace

// Several codes besides 10001 count as success here. A code that is not listed, including the 0
// used for a missing one, gives -100000, so a new server code is an error until it is added.
int MapMiCode(int code) {
    switch (code) {
    case 10001: case 103: case 106: case 108: case 40002: return 0;
    case 101: return -213600;
    case 104: return -213602;
    case 105: return -213603;
    case 107: return -213604;
    case 109: return -213605;
    case 111: return -213606;
    case 112: return -213607;
    case 113: return -213608;
    case 10003: return -213610;
    case 10002: return -213620;
    case 40001: return -213621;
    case 50000: return -213630;
    case 102: return -200004;
    case 41001: return -200001;
    case 1411: return -604017;
    case 1412: return -661412;
    case 1413: return -604012;
    case 1421: return -604018;
    case 1422: return -604026;
    case 1423: return -604011;
    case 1425: return -604019;
    case 1427: return -661427;
    default: return -100000;
    }
}

// The reminder reply has its own table: 12 is the success code, while 10001 falls to the default.
// Code 41001 also maps differently from MapMiCode, so the two tables cannot be merged.
int MapReminderCode(int code) {
    switch (code) {
    case 12: return 0;
    case 13: return -213001;
    case 41001: return -213000;
    case 50000: return -213630;
    default: return -100000;
    }
}

// When the code maps to an error, out and userId stay as they were. On success out is replaced as
// a whole, and a "data" that is missing or not an array gives an empty list with result 0.
int ParseDevListReply(const char* decoded, std::vector<SDevListEntry>& out, SZString& userId) {
    cJSON* doc = cJSON_Parse(decoded ? decoded : "");
    int r = MapMiCode(XBASIC::CXJson::GetInt(doc, "code", 0));
    if (r != 0) {
        cJSON_Delete(doc);
        return r;
    }
    userId = XBASIC::CXJson::GetStr(doc, "USERID", "");
    cJSON* data = cJSON_GetObjectItemCaseSensitive(doc, "data");
    int n = cJSON_IsArray(data) ? cJSON_GetArraySize(data) : 0;
    out.assign((size_t)n, SDevListEntry());
    int i = 0;
    for (cJSON* it = cJSON_IsArray(data) ? data->child : nullptr; it && i < n; it = it->next, i++) {
        SDevListEntry& e = out[(size_t)i];
        // Zeroing makes error and tooLong start at 0 and leaves no stale bytes behind the texts.
        // It is valid only as long as SDevListEntry holds plain data; a member with a constructor,
        // such as std::string, would be corrupted.
        std::memset(&e, 0, sizeof e);
        SDevListItem& d = e.item;
        CopyCut(d.serial, Text(it, "mac", "").c_str(), sizeof d.serial);
        CopyCut(d.name, Text(it, "name", "").c_str(), sizeof d.name);
        CopyCut(d.host, Text(it, "ip", "").c_str(), sizeof d.host);
        CopyCut(d.port, Text(it, "port", "").c_str(), sizeof d.port);
        CopyCut(d.type, Text(it, "type", "0").c_str(), sizeof d.type);
        std::string user = Text(it, "username", ""), pass = Text(it, "password", "");
        // The test uses >= because one byte is needed for the terminator: a field of N bytes holds
        // at most N - 1 characters. If either value is too long, neither is copied and both stay
        // empty.
        if (user.size() >= sizeof d.user || pass.size() >= sizeof d.password) {
            // A cut login would fail at the device for no visible reason; say so instead.
            e.error = EZQ_ITEM_FIELD_TOO_LONG;
            // 1 means the user name is too long, 2 the password; when both are too long, 1 is
            // reported.
            e.tooLong = user.size() >= sizeof d.user ? 1 : 2;
        } else {
            OS::StrSafeCopy(d.user, user.c_str(), sizeof d.user);
            OS::StrSafeCopy(d.password, pass.c_str(), sizeof d.password);
        }
        SDevAuthCodeInfo& c = e.codes;
        OS::StrSafeCopy(c.dss, Text(it, "dss", "").c_str(), sizeof c.dss);
        OS::StrSafeCopy(c.pms, Text(it, "pms", "").c_str(), sizeof c.pms);
        OS::StrSafeCopy(c.alc, Text(it, "alc", "").c_str(), sizeof c.alc);
        OS::StrSafeCopy(c.css, Text(it, "css", "").c_str(), sizeof c.css);
        OS::StrSafeCopy(c.tps, Text(it, "tps", "").c_str(), sizeof c.tps);
        OS::StrSafeCopy(c.p2p, Text(it, "p2p", "").c_str(), sizeof c.p2p);
        OS::StrSafeCopy(c.rps, Text(it, "rps", "").c_str(), sizeof c.rps);
    }
    cJSON_Delete(doc);
    return 0;
}

int ParseMiActionReply(const char* decoded, bool reminder) {
    int code = ReplyCode(decoded);
    return reminder ? MapReminderCode(code) : MapMiCode(code);
}

// The signed text is the encoded user name followed directly by the password as given, with null
// taken as empty. Returns the number of devices, which may be 0, or an error code.
int GetDevList_ByUserName_Http(std::vector<SDevListEntry>& out, const char* userName, const char* password,
                               SZString& userId, int timeoutMs) {
    std::string user = EncodePathField(userName);
    std::string decoded;
    int r = MiRequest("GetDevList_ByUserName_Http", "/gzip/webservice/c928/", user, user + (password ? password : ""),
                      "", FormList(), true, timeoutMs, decoded);
    if (r != 0) return r;
    // Parsing goes into local objects first, so the caller's list and user id change only after
    // the whole reply was accepted.
    std::vector<SDevListEntry> items;
    SZString uid;
    r = ParseDevListReply(decoded.c_str(), items, uid);
    if (r != 0) return r;
    out.swap(items);
    userId = uid;
    return (int)out.size();
}

// Array form of the call above. Both arrays need room for maxItems entries and must not be null
// even when maxItems is 0. With 12 devices and maxItems 10 it returns 10 and sets total to 12,
// which lets the caller notice the cut. On an error total is left alone.
int GetDevList_ByUserName_Http(SDevListItem* items, SDevAuthCodeInfo* authItems, int maxItems, const char* userName,
                               const char* password, SZString& userId, int timeoutMs, int* total, int* itemErrors) {
    if (!items || !authItems || maxItems < 0) return EZQ_NULL_ARG;
    std::vector<SDevListEntry> all;
    int r = GetDevList_ByUserName_Http(all, userName, password, userId, timeoutMs);
    if (r < 0) return r;
    int n = r < maxItems ? r : maxItems;
    for (int i = 0; i < n; i++) {
        items[i] = all[(size_t)i].item;
        authItems[i] = all[(size_t)i].codes;
        // A nonzero value here marks an entry whose user and password were left empty because one
        // did not fit.
        if (itemErrors) itemErrors[i] = all[(size_t)i].error;
    }
    if (total) *total = r;
    return n;
}

static int MiAction(const char* service, const char* prefix, const char* userName, const char* password,
                    const char* userId, const FormList& form, int timeoutMs, bool reminder) {
    std::string user = EncodePathField(userName);
    std::string uid = EncodePathField(userId);
    // The reminder serves a user without the password, so it signs the user name alone. The other
    // actions sign id, user and password in this order; id and user are the encoded forms that
    // also appear in the URL.
    std::string payload = reminder ? user : uid + user + (password ? password : "");
    std::string decoded;
    int r = MiRequest(service, prefix, user, payload, uid, form, false, timeoutMs, decoded);
    if (r != 0) return r;
    return ParseMiActionReply(decoded.c_str(), reminder);
}

// Each pointer becomes a std::string, so none of them may be null.
static FormList DeviceForm(const char* serial, const char* user, const char* name, const char* password,
                           const char* type) {
    return FormList{{"dev.mac", serial}, {"dev.username", user}, {"dev.name", name},
                    {"dev.password", password}, {"dev.type", type}};
}

int Add_Device_Http(const SDevAddItem& d, const char* userName, const char* password, const char* userId,
                    int timeoutMs) {
    return MiAction("Add_Device_Http", "/webservice/c925/", userName, password, userId,
                    DeviceForm(d.serial, d.user, d.name, d.password, d.type), timeoutMs, false);
}

int ChangeDevInfo_Http(const SDevListItem& d, const char* userName, const char* password, const char* userId,
                       int timeoutMs) {
    int r = MiAction("ChangeDevInfo_Http", "/webservice/c927/", userName, password, userId,
                     DeviceForm(d.serial, d.user, d.name, d.password, d.type), timeoutMs, false);
    // Server code 10002 becomes -213620 in MapMiCode; for a change of device data it is reported
    // under a number of its own, -213612. Other results pass through.
    return r == -213620 ? -213612 : r;
}

int Delete_Dev_Http(const char* serial, const char* userName, const char* password, const char* userId) {
    if (!serial) return EZQ_NULL_ARG;
    // The serial alone identifies the device in the form. The timeout is fixed at 8000 ms because
    // the signature offers no parameter for it.
    return MiAction("Delete_Dev_Http", "/webservice/c926/", userName, password, userId, FormList{{"dev.mac", serial}},
                    8000, false);
}

int GetPassWordByEmail(const char* userName) {
    // The last argument selects both the signing without password and MapReminderCode for the
    // reply. The user name is sent twice, encoded in the path and as given in the form.
    return MiAction("GetPassWordByEmail", "/webservice/c932/", userName, nullptr, nullptr,
                    FormList{{"user.username", userName ? userName : ""}}, 8000, true);
}

}  // namespace ZQAccountAPI
