/*
 * Holds the account login and a store of auth codes per device, fetches or applies for missing
 * codes at the MI service, and logs in to and out of the video-square site. Code lookups try the
 * store first, then send a request that GetHttpPtlV1 signs and PostCodeRequest exchanges;
 * StoreRecordFromJson puts the answer into the store, from which the result is read again.
 * SetUserInfo has to come before such requests, because its host, user, password and id go into
 * them. Callers reach the single object through Instance, whose access object carries the lock.
 */
#include <climits>
#include "ZQAccountAPI/IZQAccount.h"

#include <cjson/cJSON.h>

#include <cstring>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "base/XSign.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CSMPHttp.h"
#include "cloud/IZQEncrypt.h"

namespace ZQAccountAPI {

namespace {

XSingletonHolder<IZQAccount>& Holder() {
    // A function-local static is created on first use, and C++ guarantees that concurrent first
    // calls create it once.
    static XSingletonHolder<IZQAccount> h;
    return h;
}

// -base - (code rem 100); rem truncates toward zero as C++ % does.
int CodeError(int base, int code) { return -base - (code % 100); }

void FillRecord(SDevAuthCodeInfo& rec, cJSON* obj) {
    std::memset(&rec, 0, sizeof rec);
    auto put = [&](char* slot, const char* name) {
        // The size has to be written out because slot is a bare pointer here. The 64 must agree
        // with the code fields of SDevAuthCodeInfo; a shorter field would be overrun. A missing
        // name leaves an empty code.
        OS::StrSafeCopy(slot, XBASIC::CXJson::GetStr(obj, name, "").c_str(), 64);
    };
    put(rec.dss, "dss");
    put(rec.pms, "pms");
    put(rec.alc, "alc");
    put(rec.css, "css");
    put(rec.tps, "tps");
    put(rec.p2p, "p2p");
    put(rec.rps, "rps");
}

}  // namespace

IZQAccount::IZQAccount() {}
IZQAccount::~IZQAccount() {}

XLockObject<IZQAccount> IZQAccount::Instance() { return Holder().Access(); }

void IZQAccount::SetUserInfo(const char* userName, const char* password, const char* userId, const char* miHost,
                             int miPort) {
    m_userName = userName;
    m_password = password;
    m_userId = userId;
    m_miHost = miHost;
    // A port of zero or below means the default 80. The code store is not touched by a change of
    // user; ClearAuthCodes empties it.
    m_miPort = miPort <= 0 ? 80 : miPort;
}

// Both 2000 and 4025 are treated as success; other codes come back unchanged.
int IZQAccount::getErrorCode(int code) { return (code == 2000 || code == 4025) ? 0 : code; }

// ---- code store ----

int IZQAccount::SetDevAuthCodeInfo(const char* deviceId, const SDevAuthCodeInfo& record) {
    // The state registry learns only whether each code is there, never the code.
    static const struct { const char* obj; int type; } kTrace[] = {
        {"DSS", AUTH_DSS}, {"TPS", AUTH_TPS}, {"PMS", AUTH_PMS}, {"CSS", AUTH_CSS}, {"RPS", AUTH_RPS}};
    for (auto& t : kTrace)
        CStateManager::EndState("AuthCode", AuthCodePresent(AuthSlot(record, t.type)) ? "present" : "absent",
                                deviceId, t.obj, 0);
    // The record replaces the stored one as a whole, so a caller that wants to change one code
    // must pass the others along too, as UpdateAuthCodeInfoByType does.
    m_codes.Set(deviceId, record);
    return 0;
}

int IZQAccount::RemoveAuthCodes(const char* deviceId) {
    m_codes.Remove(deviceId);
    return 0;
}

void IZQAccount::ClearAuthCodes() { m_codes.Clear(); }

int IZQAccount::UpdateAuthCodeInfoByType(const char* deviceId, const char* code, int type) {
    if (!deviceId || !code) return EZQ_NULL_ARG;
    const SDevAuthCodeInfo* have = m_codes.Find(deviceId);
    if (!have) {
        // Without a record the server's full set is fetched; the single code is not kept.
        QueryAuthCodes(deviceId);
        return 0;
    }
    // Works on a copy: one slot changes, the other codes keep their values, and going through
    // SetDevAuthCodeInfo also reports the new state to the registry.
    SDevAuthCodeInfo rec = *have;
    char* slot = AuthSlot(rec, type);
    OS::StrSafeCopy(slot, code, 64);
    return SetDevAuthCodeInfo(deviceId, rec);
}

// Looks in the store first and asks the server only if the code is absent there and cacheOnly is
// 0. An empty string stands for every kind of failure, so the caller cannot tell a network error
// from a missing code.
SZString IZQAccount::GetAuthCode(const char* deviceId, int type, int cacheOnly) {
    if (!deviceId) return SZString();
    if (const SDevAuthCodeInfo* rec = m_codes.Find(deviceId)) {
        if (AuthCodePresent(AuthSlot(*rec, type))) return SZString(AuthSlot(*rec, type));
    }
    if (cacheOnly) return SZString();
    if (QueryAuthCodes(deviceId) != 0) return SZString();
    // The record has to be looked up afresh, since the query may have created or replaced it. A
    // successful query can still lack the wanted type, hence the second presence check.
    const SDevAuthCodeInfo* rec = m_codes.Find(deviceId);
    if (rec && AuthCodePresent(AuthSlot(*rec, type))) return SZString(AuthSlot(*rec, type));
    return SZString();
}

// Goes one step further than GetAuthCode: if the server has no code either, it applies for one.
// This is done for five types; for others the result stays empty.
SZString IZQAccount::GetOrApplyAuthCode(const char* deviceId, int type) {
    SZString code = GetAuthCode(deviceId, type, 0);
    if (!code.Empty()) return code;
    if (type == AUTH_DSS || type == AUTH_PMS || type == AUTH_CSS || type == AUTH_TPS || type == AUTH_RPS) {
        // After a successful apply the code is already in the store, so reading with cacheOnly set
        // avoids another request.
        if (ApplyAuthCodes(deviceId, AuthTypeName(type), 0) == 0) return GetAuthCode(deviceId, type, 1);
    }
    return SZString();
}

// Applies without looking at the stored code first, which is what makes this a renewal. The apply
// result is not checked: if it fails, a code still in the store is returned. A type without a name
// is requested as "tps".
SZString IZQAccount::RenewAuthCode(const char* deviceId, int type) {
    const char* name = AuthTypeName(type);
    ApplyAuthCodes(deviceId, name ? name : "tps", 0);
    return GetAuthCode(deviceId, type, 1);
}

// ---- web-service requests ----

XAutoRef<CHttpProtocol> IZQAccount::GetHttpPtlV1(const char* method, bool& tls) {
    auto p = MakeRef<CHttpProtocol>();
    p->SetMethod("POST");
    // Covers a port that is not positive, so the Host header and the URL name the same usable
    // port.
    int port = m_miPort > 0 ? m_miPort : 80;
    std::string hostPort = std::string(m_miHost.c_str()) + ":" + std::to_string(port);
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", hostPort.c_str());
    p->SetHead("Connection", "Keep-Alive");
    p->SetHead("Cookie", "");
    std::string user = EncodePathField(m_userName.c_str());
    std::string uid = EncodePathField(m_userId.c_str());
    SZString sig;
    // The signature covers encoded id, encoded user and plain password, in this order, while the
    // URL carries user first and id last. Changing either order alone would break the match with
    // the server.
    long long ms = (long long)XBASIC::SignRequestV2((uid + user + m_password.c_str()).c_str(), sig);
    tls = ServiceUsesTls("MI_SERVER");
    std::string url = std::string(tls ? "https" : "http") + "://" + hostPort + "/webservice/" + method + "/" + user +
                      "&" + std::to_string(ms) + "&" + sig.c_str() + "&" + uid;
    // An unusable URL is signalled by an empty reference, which PostCodeRequest turns into
    // EZQ_NULL_ARG.
    if (p->SetURL(url.c_str(), m_miHost.c_str(), port) != 0) p.Reset();
    return p;
}

int IZQAccount::PostCodeRequest(const char* method, const std::vector<std::pair<std::string, std::string>>& form,
                                std::string& decoded) {
    bool tls = false;
    auto p = GetHttpPtlV1(method, tls);
    if (!p) return EZQ_NULL_ARG;
    int r = 0;
    for (auto& f : form) {
        // The first part that cannot be added stops the loop, and its code then skips the
        // exchange, so no incomplete form is sent.
        r = p->AddFormString(0, 0, f.first.c_str(), f.second.c_str());
        if (r != 0) break;
    }
    if (r == 0) r = Exchange(p.Get(), tls, 8000);
    if (r == 0 && !DecodeBase64Reply(p->GetContent(), decoded)) r = EHTTP_CONNECT;
    XLOG_TRACE("IZQAccount %s[nRet:%d]\n", method, r);
    return r;
}

// dataObject must be a cJSON node and stays owned by its document. Anything but an object, or an
// empty id, returns -1 and leaves the stored record as it was.
int IZQAccount::StoreRecordFromJson(const char* deviceId, void* dataObject) {
    cJSON* obj = (cJSON*)dataObject;
    if (!cJSON_IsObject(obj) || !deviceId || !*deviceId) return -1;
    SDevAuthCodeInfo rec;
    FillRecord(rec, obj);
    return SetDevAuthCodeInfo(deviceId, rec);
}

int IZQAccount::QueryAuthCodes(const char* deviceId) {
    if (!deviceId) return EZQ_NULL_ARG;
    std::string decoded;
    int r = PostCodeRequest("c9311", {{"mac", deviceId}}, decoded);
    if (r != 0) return r;
    cJSON* doc = cJSON_Parse(decoded.c_str());
    // The default -100000 keeps a missing code or unreadable JSON from looking like the success
    // value 10001.
    int code = XBASIC::CXJson::GetInt(doc, "code", -100000);
    if (code == 10001) {
        StoreRecordFromJson(deviceId, cJSON_GetObjectItemCaseSensitive(doc, "data"));
        r = 0;
    } else {
        // Only the last two decimal digits of the server code survive: 103 gives -214000 - 3 =
        // -214003. A missing code has remainder 0 and gives -214000.
        r = CodeError(214000, code);
    }
    // The "data" node belongs to doc, so the document may be freed only after the record was
    // stored.
    cJSON_Delete(doc);
    return r;
}

// flag chooses between the two service methods; serviceList names what to open. A refusal in the
// reply stores nothing and is not returned as such, because the result depends on the lookup at
// the end.
int IZQAccount::ApplyAuthCodes(const char* deviceId, const char* serviceList, int flag) {
    if (!deviceId || !serviceList) return EZQ_NULL_ARG;
    std::string decoded;
    int r = PostCodeRequest(flag ? "c933" : "c934", {{"mac", deviceId}, {"openStyle", serviceList}}, decoded);
    if (r != 0) return r;
    cJSON* doc = cJSON_Parse(decoded.c_str());
    if (XBASIC::CXJson::GetInt(doc, "code", -100000) == 10001)
        StoreRecordFromJson(deviceId, cJSON_GetObjectItemCaseSensitive(doc, "data"));
    cJSON_Delete(doc);
    // Success means that a code for the list's type can be had. With cacheOnly 0 an absent code
    // leads to one more query; GetAuthCode does not apply by itself, so this cannot loop.
    return GetAuthCode(deviceId, AuthTypeOfList(serviceList), 0).Empty() ? EZQ_CODE_MISSING : 0;
}

// Asks for many devices in one request by repeating the "macs" field per id. Returns the number of
// entries in the reply, which can differ from the number asked for, or a negative code; an empty
// list returns 0 without a request.
int IZQAccount::GetDevsAuthCode(const std::vector<std::string>& deviceIds) {
    if (deviceIds.empty()) return 0;
    std::vector<std::pair<std::string, std::string>> form;
    for (auto& id : deviceIds) form.emplace_back("macs", id);
    std::string decoded;
    int r = PostCodeRequest("c9312", form, decoded);
    if (r != 0) return r;
    cJSON* doc = cJSON_Parse(decoded.c_str());
    int code = XBASIC::CXJson::GetInt(doc, "code", -100000);
    if (code == 10001) {
        cJSON* data = cJSON_GetObjectItemCaseSensitive(doc, "data");
        r = 0;
        for (cJSON* it = cJSON_IsArray(data) ? data->child : nullptr; it; it = it->next) {
            SZString mac = XBASIC::CXJson::GetStr(it, "mac", "");
            // Each entry is itself the record and names its device in "mac". An entry without one
            // is not stored, yet it is still counted.
            StoreRecordFromJson(mac.c_str(), it);
            r++;
        }
    } else {
        r = CodeError(215200, code);
    }
    cJSON_Delete(doc);
    return r;
}

// ---- video-square site ----

int ExtractLoginCookie(const char* head, SZString& cookie) {
    cookie = "";
    if (!head) return EZQ_NO_COOKIE;
    static const char kName[] = "Set-Cookie: ";
    const size_t kLen = sizeof kName - 1;
    std::string h = head;
    std::string values[2];
    size_t from = 0;
    // Exactly two cookies are needed. From "Set-Cookie: a=1; Path=/" and a later "Set-Cookie: b=2;
    // Path=/" the result is "a=1;b=2". The search is case-sensitive and expects one space after
    // the colon.
    for (std::string& v : values) {
        size_t at = h.find(kName, from);
        if (at == std::string::npos) return EZQ_NO_COOKIE;
        size_t start = at + kLen;
        size_t semi = h.find(';', start);
        size_t eol = h.find_first_of("\r\n", start);
        // The value must end with ";" on its own line, never borrow one from a later line.
        if (semi == std::string::npos || (eol != std::string::npos && eol < semi)) return EZQ_NO_COOKIE;
        v = h.substr(start, semi - start);
        // Continuing behind the first value makes the second round find the next header instead of
        // the same one.
        from = semi;
    }
    cookie = (values[0] + ";" + values[1]).c_str();
    return 0;
}

int ParseLoginReply(const char* decoded) {
    cJSON* doc = cJSON_Parse(decoded ? decoded : "");
    int code = IZQAccount::getErrorCode(XBASIC::CXJson::GetInt(doc, "code", -100000));
    cJSON_Delete(doc);
    if (code == 0) return 0;
    // A server code far outside the service's range must neither overflow nor turn into a
    // non-negative (success-looking) result.
    const long long r = -600000LL - code;
    // Code 4001 gives -604001 and passes. Code -700000 would give +100000, and a code near INT_MAX
    // would fall below INT_MIN; both become -100000.
    if (r >= 0 || r < INT_MIN) return -100000;
    return (int)r;
}

int IZQAccount::ZQ_Video_Login_ZQAccount(const char* userName, const char* password, const char* host, int port,
                                         SZString& cookie) {
    cookie = "";
    if (!userName || !password || !host || !*host) return EZQ_NULL_ARG;
    auto p = MakeRef<CHttpProtocol>();
    std::string hostPort = std::string(host) + ":" + std::to_string(port);
    p->SetMethod("POST");
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", hostPort.c_str());
    p->SetHead("Accept-Language", "zh-CN");
    SZString token;
    long long ms = (long long)XBASIC::SignRequestV1(password, token);
    std::string timeText = std::to_string(ms);
    // The key is made from the same time text and token that go into the query, so these values
    // must not be produced anew between here and there.
    std::string key = IZQEncrypt::MakeKey(timeText.c_str(), token.c_str());
    SZString encUser = IZQEncrypt::AesEncryptHex(userName, (int)std::strlen(userName), (const unsigned char*)key.data());
    SZString encPass = IZQEncrypt::AesEncryptHex(password, (int)std::strlen(password), (const unsigned char*)key.data());
    // Not cut to a fixed length: a cut query would only be refused by the server.
    std::string query = std::string("username=") + encUser.c_str() + "&password=" + encPass.c_str() +
                        "&time=" + timeText + "&token=" + token.c_str();
    bool tls = ServiceUsesTls("VIDEO_SQUARE");
    std::string url = std::string(tls ? "https" : "http") + "://" + host + "/webservice/app/user/logInByAccount?" + query;
    int r = p->SetURL(url.c_str(), host, port);
    if (r == 0) r = Exchange(p.Get(), tls, 8000);
    if (r == 0) {
        // This site answers with URL-encoded text, not with Base64 as the MI service does.
        std::string body = UrlDecode(p->GetContent());
        if (body.empty()) {
            r = EHTTP_CONNECT;
        } else {
            r = ParseLoginReply(body.c_str());
            // A missing cookie pair takes precedence over the parsed result. The cookie can also
            // be filled while the login code is an error, so callers must check the return value
            // before using it.
            if (ExtractLoginCookie(p->GetHead(), cookie) != 0) r = EZQ_NO_COOKIE;
        }
    }
    XLOG_TRACE("ZQ_Video_Login_ZQAccount[nRet:%d][cookie:%s]\n", r, cookie.Empty() ? "absent" : "present");
    return r;
}

int IZQAccount::Logout(const char* cookie, const char* host, int port) {
    if (!host || !*host) return EZQ_NULL_ARG;
    auto p = MakeRef<CHttpProtocol>();
    std::string hostPort = std::string(host) + ":" + std::to_string(port);
    p->SetMethod("POST");
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", hostPort.c_str());
    p->SetHead("Accept-Language", "zh-CN");
    // Headers set before this line are not checked; from here on the first failure skips the
    // remaining steps. The result tells only how the exchange went, as the reply body is not read.
    int r = p->SetHead("Cookie", cookie ? cookie : "");
    bool tls = ServiceUsesTls("VIDEO_SQUARE");
    std::string url = std::string(tls ? "https" : "http") + "://" + host + "/webservice/app/user/logOut";
    if (r == 0) r = p->SetURL(url.c_str(), host, port);
    if (r == 0) r = Exchange(p.Get(), tls, 8000);
    return r;
}

}  // namespace ZQAccountAPI
