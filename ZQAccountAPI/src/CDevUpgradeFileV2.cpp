/*
 * Asks an upgrade server over HTTP whether newer firmware exists for a device and downloads it
 * into a local folder. Message handlers drive it: a check answers the UI from the local record or
 * the server's reply, while an upgrade request starts a download or reports on the running one.
 * One download runs at a time, described by m_current (its record), m_talker (its transfer) and
 * m_percent. Progress and completion come back as later messages, and a finished file enters the
 * record database only after its size and digest checks. The free functions build the request
 * bodies and turn server replies into result codes and cleaned records.
 */
#include "ZQAccountAPI/CDevUpgradeFileV2.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <memory>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XMD5.h"
#include "base/XValues.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CSMPHttp.h"
#include "cloud/CXHttpTalker.h"
#include "cloud/CloudRequest.h"
#include "device/CDataCenter.h"
#include "device/DevIdUtil.h"
#include "device/DeviceDefs.h"

namespace {

// Guards the three hooks below, which SetHooks replaces together. The readers hold it just long
// enough to copy one hook.
std::mutex g_hookLock;
CDevUpgradeFileV2::DeviceInfoFn g_info;
CDevUpgradeFileV2::LoginModeFn g_mode;
CDevUpgradeFileV2::LanguageFn g_lang;

// Calls the hook on a copy made under the lock, after the lock is released. The mutex is not
// recursive, so a hook that itself called SetHooks would deadlock if it ran inside the lock.
// Without hook or data center the result is -1, which StartDownload reports as missing device
// info.
int DeviceInfo(const char* devId, SDeviceDB* out) {
    CDevUpgradeFileV2::DeviceInfoFn f;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        f = g_info;
    }
    if (f) return f(devId, out);
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->GetDeviceDB(devId, out) : -1;
}

int LoginMode() {
    CDevUpgradeFileV2::LoginModeFn f;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        f = g_mode;
    }
    if (f) return f();
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->GetLoginMode() : 0;
}

std::string Language() {
    CDevUpgradeFileV2::LanguageFn f;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        f = g_lang;
    }
    if (f) return f();
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->GetLanguageName().c_str() : "Chinese";
}

void UpgradeServer(SZString& host, int& port) {
    // The configured host is only the default handed to the UPGRADE_SERVER lookup, so an entry
    // there takes precedence.
    std::string def = CCloudSettings::Instance().Get("Host.Upgrade", "127.0.0.1");
    TESKSDK_LIB::CAppConfig::Instance()->GetServer("UPGRADE_SERVER", host, port, def.c_str(), 8083);
}

// Builds the JSON text by hand, keeping the members in the order given. The value a"b goes out as
// a\"b, and a line break inside a value disappears. Member names are written unescaped, so they
// must be plain literals.
std::string BodyOf(const std::vector<std::pair<const char*, std::string>>& members) {
    std::string s = "{\r\n";
    for (size_t i = 0; i < members.size(); i++) {
        s += "\"";
        s += members[i].first;
        s += "\":\"";
        // Values are JSON strings: quote and backslash escaped, control characters dropped.
        for (char c : members[i].second) {
            if (c == '"' || c == '\\') s += '\\';
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative, compare below 0x20 and be dropped.
            if ((unsigned char)c >= 0x20) s += c;
        }
        s += "\"";
        // Comparing i + 1 with the size leaves the last member without a comma, which JSON
        // requires.
        s += i + 1 < members.size() ? ",\r\n" : "\r\n";
    }
    return s + "}";
}

std::string DevIdOf(const char* version) {
    char id[64];
    VersionToDevID(version ? version : "", id);
    return id;
}

}  // namespace

// Keeps ASCII letters, digits, dot, underscore and hyphen, so no path separator survives. For
// example "../a/b.bin" first becomes "..ab.bin", then ".ab.bin", then "ab.bin". The result can be
// empty, also for a null name, and callers must check for that.
std::string SafeFileName(const char* name) {
    std::string s;
    for (const char* p = name ? name : ""; *p; ++p) {
        char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-')
            s += c;
    }
    // Runs after the filtering because dropping characters can bring two dots together: "./." has
    // become ".." by now. Erasing one dot per pass shrinks "a...b" to "a.b".
    size_t at;
    while ((at = s.find("..")) != std::string::npos) s.erase(at, 1);
    while (!s.empty() && s[0] == '.') s.erase(0, 1);
    return s;
}

std::string BuildUpgradeCheckBody(const char* devId, int typeIndex, time_t buildTime, const char* language) {
    char date[64];
    // The device's current version is expressed as its build date, so the server sees no time of
    // day.
    FormatDate(buildTime, date, "%04d-%02d-%02d");
    return BodyOf({{"UUID", "MoblieAPP"},
                   {"DevID", devId ? devId : ""},
                   {"DevType", DevTypeToName(typeIndex)},
                   {"CurVersion", date},
                   {"Expect", "Latest"},
                   {"Language", language ? language : "Chinese"},
                   {"Manual", "True"}});
}

std::string BuildUpgradeDownloadBody(const char* devId, const char* fileName, const char* date) {
    return BodyOf({{"UUID", "MoblieAPP"},
                   {"DevID", devId ? devId : ""},
                   {"FileName", fileName ? fileName : ""},
                   {"Date", date ? date : ""},
                   {"Manual", "True"}});
}

// Returns the transport's own nonzero code if no HTTP exchange took place, otherwise a code chosen
// by the HTTP status. The out text is written only on status 200, so callers must read it only
// after EUPGRADE_NEWER.
int CloudUpgradeCheck(const char* body, SZString& out) {
    SZString host;
    int port = 8083;
    UpgradeServer(host, port);
    SZString t, tok;
    XAutoRef<CHttpProtocol> p(NewWebPostRequest(host.c_str(), port, t, tok));
    char url[300];
    std::snprintf(url, sizeof url, "http://%s:%d/list", host.c_str(), port);
    p->SetURL(url, host.c_str(), port);
    XLOG_TRACE("CloudUpgradecheck  [szUrl = %s]\n", url);
    p->SetContent(body ? body : "");
    CSMPHttp http(4096000);
    int r = http.HttpTalk(p.Get(), 8000, nullptr);
    // Zero here means only that the exchange worked. It must not reach the caller as it is, since
    // StartDownload uses 0 for a started download.
    if (r == 0) {
        int st = p->GetStatusCode();
        if (st == 200) {
            out = SZString(p->GetContent());
            XLOG_TRACE("CloudUpgradeCheck recv content: %s\n", out.c_str());
            r = EUPGRADE_NEWER;
        } else if (st == 204) r = EUPGRADE_NONE;
        else if (st == 400) r = EUPGRADE_BAD_REQUEST;
        else if (st == 404) r = EUPGRADE_NOT_FOUND;
        else if (st == 500) r = EUPGRADE_SERVER_ERROR;
        else if (st == 503) r = EUPGRADE_UNAVAILABLE;
        // Another 2xx is no answer the sessions could act on: an error, not progress.
        else r = -100000;
    }
    return r;
}

int CheckDevUpgrade(const char* devId, int typeIndex, time_t buildTime, SZString& out) {
    std::string body = BuildUpgradeCheckBody(devId, typeIndex, buildTime, Language().c_str());
    return CloudUpgradeCheck(body.c_str(), out);
}

// The three hooks change under one lock. An empty function restores the data center as the source
// for that value.
void CDevUpgradeFileV2::SetHooks(DeviceInfoFn info, LoginModeFn mode, LanguageFn language) {
    std::lock_guard<std::mutex> g(g_hookLock);
    g_info = std::move(info);
    g_mode = std::move(mode);
    g_lang = std::move(language);
}

namespace {
// Joins by plain concatenation, so the folder must already end in a separator, as Normalised
// provides: "data" becomes "data/" and then "data/update_info_v2.txt".
std::string RecordFileOf(const char* folder) { return std::string(folder ? folder : "") + "update_info_v2.txt"; }
std::string Normalised(const char* folder) {
    std::string f = folder ? folder : "";
    if (f.empty() || (f.back() != '/' && f.back() != '\\')) f += '/';
    return f;
}
}  // namespace

// The record file goes inside the folder whatever its trailing slash, so that a folder
// text without one never writes beside the folder.
CDevUpgradeFileV2::CDevUpgradeFileV2(const char* folder)
    : XBASIC::CMSGObject(XBASIC::GetRunDriver()), m_folder(Normalised(folder)),
      m_db(RecordFileOf(Normalised(folder).c_str()).c_str()) {
    XLOG_TRACE("CDevUpgradeFileV2[%s]\n", folder ? folder : "");
    OS::MakeDirs(m_folder.c_str());
    m_db.Load();
}

CDevUpgradeFileV2::~CDevUpgradeFileV2() {
    // Ends a transfer still running, which would otherwise go on reporting to the handle of a
    // destroyed object.
    StopDownload();
    XLOG_TRACE("CDevUpgradeFileV2 Destory\n");
}

int CDevUpgradeFileV2::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_DEV_CHECK_UPGRADE:
        OnCheck(msg);
        return 0;
    case EMSG_UPGRADE_FILE:
        OnUpgradeFile(msg);
        return 0;
    case EMSG_UPGRADE_DOWNLOAD:
        OnDownload(msg);
        return 0;
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

// Fills the record and digest from a server reply. False means the text is no JSON object, or the
// file name or device id is empty after cleaning, or the size is not positive. The record may be
// partly filled by then and must be discarded.
bool ParseUpgradeReply(const char* text, SUpgradeInfo& out, std::string& digest) {
    // Cleared before parsing, so that a failed or digest-free reply cannot leave an earlier file's
    // digest in force.
    digest.clear();
    cJSON* doc = cJSON_Parse(text ? text : "");
    if (!cJSON_IsObject(doc)) {
        cJSON_Delete(doc);
        return false;
    }
    out.FromJsonKey(out.key.c_str(), doc);
    cJSON* md5 = cJSON_GetObjectItemCaseSensitive(doc, "MD5");
    // The string belongs to the parsed document, so it is copied before cJSON_Delete.
    if (cJSON_IsString(md5) && md5->valuestring) digest = md5->valuestring;
    cJSON_Delete(doc);
    // Server-given names become parts of a local path: only a safe base name of each.
    out.DevID = SafeFileName(out.DevID.c_str()).c_str();
    out.Date = SafeFileName(out.Date.c_str()).c_str();
    out.FileName = SafeFileName(out.FileName.c_str()).c_str();
    return !out.FileName.Empty() && !out.DevID.Empty() && out.FileSize > 0;
}

bool CDevUpgradeFileV2::TakeReply(const char* text, SUpgradeInfo& out) {
    return ParseUpgradeReply(text, out, m_currentDigest);
}

// Answers the UI with state 3 and the stored record when a newer file is already on disk, state 2
// and the server's reply when the server has one, and otherwise state 0 with empty text. A failed
// request also gives state 0.
void CDevUpgradeFileV2::OnCheck(XMSG* msg) {
    std::string id = DevIdOf(msg->str);
    m_checkId = id;
    int state = 0;
    std::string text;
    SUpgradeInfo local(id.c_str());
    bool have = !id.empty() && m_db.GetItem(id.c_str(), &local) == 0;
    // The message carries the device's build time in 32 bits. Going through unsigned keeps a value
    // with the top bit set, a time after January 2038, from widening to a negative one.
    if (have && (time_t)(unsigned)msg->param2 < local.GetDate() && local.IsDownloaded(m_folder.c_str())) {
        cJSON* j = local.ToJson();
        char* t = cJSON_PrintUnformatted(j);
        // Printing returns null when memory runs out; the answer then carries empty text. The copy
        // must be made before cJSON_free.
        text = t ? t : "";
        cJSON_free(t);
        cJSON_Delete(j);
        state = 3;
    } else if (!id.empty() && LoginMode() != ELOGIN_MODE_AP) {
        SZString reply;
        if (CheckDevUpgrade(id.c_str(), msg->param3, (time_t)(unsigned)msg->param2, reply) == EUPGRADE_NEWER) {
            state = 2;
            text = reply.c_str();
        }
    }
    XLOG_TRACE("EMSG_DEV_CHECK_UPGRADE [nUpdateState = %d]\n", state);
    // Sequence number, user handle and the other parameters are echoed so the asker can match the
    // answer to its request.
    auto a = MakeRef<XMSG>(msg->id, state, msg->param2, msg->param3, nullptr, text.c_str(), nullptr, msg->seq,
                           msg->hUser);
    a->sender = GetHandle();
    XBASIC::SendToUI(msg->hUser, a.Get());
}

// Starts a download or reports on one; the asker repeats the message to follow progress. The first
// parameter of the answer is 0 for started, 1 to 99 for progress, 100 with a path for a file
// already present, 200 when the device is not older than the file being fetched, or an error code.
void CDevUpgradeFileV2::OnUpgradeFile(XMSG* msg) {
    auto answer = [&](int param1, const char* text) {
        auto a = MakeRef<XMSG>(msg->id, param1, msg->param2, msg->param3, nullptr, text, msg->pObject, msg->seq,
                               msg->hUser);
        a->sender = GetHandle();
        // A failed post releases the message itself.
        if (msg->sender > 0) XBASIC::PostMsg(msg->sender, std::move(a));
    };
    std::string id = DevIdOf(msg->str);
    if (id.empty()) {
        answer(100, msg->str);
        return;
    }
    if (m_current) {
        if (std::string(m_current->key.c_str()) == id) {
            answer((time_t)(unsigned)msg->param1 < m_current->GetDate() ? m_percent : 200, msg->str);
            return;
        }
        // A request for another device id replaces the running download.
        StopDownload();
    } else {
        SUpgradeInfo local(id.c_str());
        if (m_db.GetItem(id.c_str(), &local) == 0 && local.IsDownloaded(m_folder.c_str())) {
            answer(100, local.GetFilePath(m_folder.c_str()).c_str());
            return;
        }
    }
    XString* s = dynamic_cast<XString*>(msg->pObject);
    const char* devId = s ? s->Get(0) : "";
    int r = StartDownload(devId ? devId : "");
    XLOG_TRACE("qbt start[%d]\n", r);
    // The path must be read before the reset below. After a result of 100 no transfer runs, and a
    // record left in m_current would make the next request for this id look like a running
    // download.
    answer(r, r == 100 && m_current ? m_current->GetFilePath(m_folder.c_str()).c_str() : msg->str);
    if (r == 100) m_current.reset();
}

// Returns 0 when a transfer was started, 100 when the announced file is already on disk, and
// otherwise an error code. On 100 m_current stays set for the caller to read the path and then
// clear.
int CDevUpgradeFileV2::StartDownload(const char* devId) {
    SDeviceDB db;
    if (DeviceInfo(devId, &db) != 0) return EUPGRADE_NO_DEVICE_INFO;
    std::string id = DevIdOf(db.SoftWareVersion.c_str());
    if (id.empty()) return EUPGRADE_NO_DEV_ID;
    SZString reply;
    int r = CheckDevUpgrade(id.c_str(), 0, db.GetBuildTime(), reply);
    if (r != EUPGRADE_NEWER) return r;
    // Parsed into a separate record first, so m_current is never set from an unusable reply.
    auto next = std::make_unique<SUpgradeInfo>(id.c_str());
    if (!TakeReply(reply.c_str(), *next)) return -100000;
    m_current = std::move(next);
    SUpgradeInfo* rec = m_current.get();
    // DigestMatches reads the file through m_current, so the record has to be in place before this
    // test.
    if (rec->IsDownloaded(m_folder.c_str()) && DigestMatches()) return 100;
    SZString path = rec->GetFilePath(m_folder.c_str());
    // Whatever lies at the target path failed the test above and is removed before the new
    // transfer writes there.
    std::remove(path.c_str());
    OS::MakeDirs(m_folder.c_str());
    m_percent = 0;
    SZString host, t, tok;
    int port = 8083;
    UpgradeServer(host, port);
    CHttpProtocol* p = NewWebPostRequest(host.c_str(), port, t, tok);
    char url[300];
    std::snprintf(url, sizeof url, "http://%s:%d/download", host.c_str(), port);
    p->SetURL(url, host.c_str(), port);
    p->SetContent(BuildUpgradeDownloadBody(rec->DevID.c_str(), rec->FileName.c_str(), rec->Date.c_str()).c_str());
    p->SetSaveFile(path.c_str());
    p->SetMode(CHttpProtocol::MODE_FILE);
    // Never more than the announced size.
    p->SetFileLimit(rec->FileSize);
    auto result = MakeRef<XMSG>(EMSG_UPGRADE_DOWNLOAD, 0, nullptr, 0, 0);
    m_talker = CXHttpTalker::Start(GetHandle(), result.Get(), p, -1, 3, 300);
    result.Reset();
    if (m_talker <= 0) {
        m_talker = 0;
        // With no transfer running, a record left here would make later requests report progress
        // that never moves.
        m_current.reset();
        return -99993;
    }
    return 0;
}

// Compares the MD5 of the file on disk with the one the server announced, ignoring letter case.
// Without an announced digest there is nothing to compare and the result is true. An unreadable or
// empty file does not match.
bool CDevUpgradeFileV2::DigestMatches() {
    if (m_currentDigest.empty() || !m_current) return true;
    char* data = nullptr;
    long n = OS::ReadFile(m_current->GetFilePath(m_folder.c_str()).c_str(), &data);
    // Takes over the buffer at once, so that the early return below releases it too.
    std::unique_ptr<char[]> owned(data);
    if (n <= 0) return false;
    // An MD5 has 16 bytes: 32 hex digits and the terminator.
    char hex[33];
    MD5_HexBytes(hex, data, (unsigned)n);
    return OS::StrCmpNoCase(hex, m_currentDigest.c_str()) == 0;
}

// Can be called at any time, also with nothing running. Clearing both members makes OnDownload
// ignore reports that were already queued.
void CDevUpgradeFileV2::StopDownload() {
    if (m_talker) CXHttpTalker::Stop(m_talker);
    m_talker = 0;
    m_current.reset();
}

void CDevUpgradeFileV2::OnDownload(XMSG* msg) {
    if (!m_current || !m_talker) return;
    if (msg->param3 == EHTTP_STAGE_RECV) {
        if (msg->param1 >= 1 && msg->param1 < msg->param2) {
            // The product is formed in 64 bits because 30,000,000 bytes times 100 exceeds a 32-bit
            // int. 50 of 200 bytes gives 25, and as the received count is below the total here,
            // the result stays under 100.
            int pc = (int)((long long)msg->param1 * 100 / msg->param2);
            if (pc != m_percent) m_percent = pc;
        }
        return;
    }
    if (msg->param3 != EHTTP_STAGE_DONE) return;
    SZString path = m_current->GetFilePath(m_folder.c_str());
    bool ok = msg->param1 >= 0 && m_current->IsDownloaded(m_folder.c_str());
    if (ok && !DigestMatches()) {
        XLOG_ERROR("firmware digest mismatch, file dropped\n");
        std::remove(path.c_str());
        ok = false;
    }
    if (ok) {
        SUpgradeInfo old(m_current->key.c_str());
        if (m_db.GetItem(m_current->key.c_str(), &old) == 0) {
            SZString oldPath = old.GetFilePath(m_folder.c_str());
            // The previous file for this key goes only once the new one has passed its checks.
            // Equal paths are skipped, since removing the old path would then delete the file just
            // downloaded.
            if (std::strcmp(oldPath.c_str(), path.c_str()) != 0) std::remove(oldPath.c_str());
        }
        m_db.SetItem(m_current->key.c_str(), m_current.get());
        m_db.Save();
    }
    // Runs last because the steps above still need m_current. Success and failure both end here,
    // and the next request finds a finished file through the saved record.
    StopDownload();
}
