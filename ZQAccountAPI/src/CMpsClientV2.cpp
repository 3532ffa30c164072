/*
 * Runs the alarm requests of an app as messages to one shared object: subscribing a device to
 * alarm push, searching and deleting alarms, and fetching their pictures. The C functions at the
 * end pack their arguments into an XMSG and post it, and the outcome comes back later as a message
 * with the same seq. Handlers get an authorization code for the serial, look up the server, make
 * the call and answer. Searches run on a worker thread, and picture downloads in an HTTP talker
 * that reports back to OnPictureDone. MC_Init should precede MC_LinkDev, which sends the token and
 * app type it stored.
 */
#include "ZQAccountAPI/CMpsClientV2.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "ZQAccountAPI/CDevStatusChecker.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/IZQCloud.h"
#include "ZQAccountAPI/MCApi.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "base/XValues.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CXHttpTalker.h"
#include "cloud/CloudRequest.h"
#include "base/XWorkers.h"

namespace {

// g_client and g_handle are changed together under this lock, so Instance and Handle work with a
// matching pair.
std::mutex g_instanceLock;
CMpsClientV2* g_client = nullptr;
int g_handle = -1;

std::string Setting(const char* key, const char* dflt) { return CCloudSettings::Instance().Get(key, dflt); }
int PushPort() { return CCloudSettings::Instance().GetInt("Port.Push", 6602); }
int PicPort() { return CCloudSettings::Instance().GetInt("Port.AlarmPicture", 8082); }

// The SDK's "no space left" result (EE_NO_SPACE).
constexpr int EE_NO_SPACE_CODE = -99972;

// Less than a megabyte free where path would be stored: what the recordings count as full.
bool DiskFull(const std::string& path) {
    // "a.jpeg" gives ".", "/a.jpeg" gives "/" and "/x/y/a.jpeg" gives "/x/y"; the directory is
    // asked because the file itself may not exist.
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs st;
    // A failing statvfs counts as not full, which leaves the caller's own error code in place. The
    // cast makes the product 64 bits wide.
    return ::statvfs(dir.c_str(), &st) == 0 && (uint64_t)st.f_bavail * st.f_frsize < 1024 * 1024;
}

// Largest alarm picture stored, in bytes. A thumbnail is a 176x144 JPEG of a few kilobytes and a
// full picture one camera frame of a few hundred; the limits are far above both, so that only a
// broken or hostile server meets them (the HTTP layer's own limit is 4 GiB). A larger reply is
// dropped unstored. Settings, for cameras with larger pictures.
long long AlarmPictureLimit(bool thumbnail) {
    const int kib = thumbnail ? CCloudSettings::Instance().GetInt("AlarmThumbnailMaxKiB", 2048)
                              : CCloudSettings::Instance().GetInt("AlarmPictureMaxKiB", 16384);
    // A zero or negative setting means 1 KiB, not unlimited. The default of 2048 gives 2097152
    // bytes.
    return (long long)(kib > 0 ? kib : 1) * 1024;
}

// Answers go to the UI receiver, else to the requesting SDK object, else nowhere.
void ReplyToRequester(int hUser, int sender, XAutoRef<XMSG> answer) {
    // Both 0 and -1 mean that there is no UI receiver. SendToUI gets a plain pointer and the
    // caller's reference ends on return, while PostMsg is handed the reference itself.
    if (hUser != 0 && hUser != -1) XBASIC::SendToUI(hUser, answer.Get());
    else if (sender > 0) XBASIC::PostMsg(sender, std::move(answer));
}

// Keeps the request's id, seq, hUser and object so that the requester can match the answer. A null
// text repeats the request's string, whereas an empty text clears it.
XAutoRef<XMSG> AnswerOf(XMSG* req, int param1, const char* text = nullptr) {
    auto a = MakeRef<XMSG>(req->id, param1, req->param2, req->param3, nullptr, text ? text : req->str, req->pObject,
                           req->seq, req->hUser);
    a->sender = XBASIC::IsValidHandle(g_handle) ? g_handle : -1;
    return a;
}

// The returned pointer belongs to the message's XString, so it must not be used after the message
// is gone. Without an XString the result is "".
const char* XStr(XMSG* msg, int i) {
    XString* s = dynamic_cast<XString*>(msg->pObject);
    return s ? s->Get(i) : "";
}

// The exact length check is what permits the cast. A missing or differently sized record gives
// nullptr, which both callers turn into -99999; the pointer is good only while msg lives.
template <class T>
const T* Record(XMSG* msg) {
    XData* d = dynamic_cast<XData*>(msg->pObject);
    if (d && d->len == (int)sizeof(T)) return reinterpret_cast<const T*>(d->data);
    return nullptr;
}

SZString PmsCode(const char* serial) {
    return ZQAccountAPI::IZQAccount::Instance()->GetOrApplyAuthCode(serial, ZQAccountAPI::AUTH_PMS);
}

// Used for a single second attempt after the server answers EMC_AUTHCODE_REFUSED.
SZString FreshPmsCode(const char* serial) {
    return ZQAccountAPI::IZQAccount::Instance()->RenewAuthCode(serial, ZQAccountAPI::AUTH_PMS);
}

std::string CfgHost(int& port) {
    SZString host;
    std::string def = Setting("Host.PubConfig", "127.0.0.1");
    TESKSDK_LIB::CAppConfig::Instance()->GetServer("CFG_SERVER", host, port, def.c_str(), 8086);
    return host.c_str();
}

bool IsIPv4(const std::string& s) {
    unsigned a, b, c, d;
    char tail;
    // The trailing %c has to find nothing: text after the fourth number raises the count to 5 and
    // the string is refused.
    return std::sscanf(s.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 && c < 256 &&
           d < 256;
}

// Host of the alarm-picture links in search answers.
std::string AlarmPicHost(const char* serial) {
    // Tries in turn the device's own server, the configured domain if it is already numeric, and a
    // DNS lookup. If none yields an IPv4 address, the domain name itself is returned. Serials of
    // 15 characters or fewer skip all of this.
    std::string domain = Setting("Cloud.AlarmPicDomain", "127.0.0.1");
    if (!serial || std::strlen(serial) <= 15) return domain;
    std::string dns = ZQAccountAPI::GetDevServerIP(domain.c_str(), serial);
    if (IsIPv4(dns)) return dns;
    if (IsIPv4(domain)) return domain;
    char ip[65] = {0};
    XBASIC::DNSToIP(domain.c_str(), ip, "", 2000);
    return IsIPv4(ip) ? std::string(ip) : domain;
}

}  // namespace

namespace ZQAccountAPI {
// Falls back to the given domain when the lookup yields nothing, so the result can be a name and
// not an address; AlarmPicHost therefore tests it with IsIPv4.
std::string GetDevServerIP(const char* domain, const char* serial) {
    int port = 0;
    std::string cfg = CfgHost(port);
    std::vector<SZString> out;
    {
        auto cloud = ZQCloudAPI::IZQCloud::Instance();
        cloud->GetDevServer(domain, serial, out, cfg.c_str(), port, "", 8000);
    }
    return out.empty() || out[0].Empty() ? std::string(domain ? domain : "") : std::string(out[0].c_str());
}
}  // namespace ZQAccountAPI

// Zeroing m_init makes its text fields empty strings, so a link request before MC_Init reads an
// empty token and app type.
CMpsClientV2::CMpsClientV2() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) { std::memset(&m_init, 0, sizeof m_init); }

CMpsClientV2::~CMpsClientV2() {}

// Creates the object on first use and again once its handle is no longer valid. Returns nullptr
// while XBASIC is not initialised, so callers need to check.
CMpsClientV2* CMpsClientV2::Instance() {
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (!g_client || !XBASIC::IsValidHandle(g_handle)) {
        if (!XBASIC::IsInited()) return nullptr;
        g_client = new CMpsClientV2();
        g_handle = g_client->GetHandle();
    }
    return g_client;
}

int CMpsClientV2::Handle() {
    // Must stay outside the guard below: Instance takes the same non-recursive mutex and would
    // deadlock.
    Instance();
    std::lock_guard<std::mutex> g(g_instanceLock);
    return g_client ? g_handle : -1;
}

// The globals are cleared under the lock but the object is destroyed after it is released, so code
// run by the destruction can call Instance without blocking on this thread's own lock.
void CMpsClientV2::ReleaseInstance() {
    int h;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        h = g_handle;
        g_client = nullptr;
        g_handle = -1;
    }
    if (h > 0 && XBASIC::IsValidHandle(h)) XBASIC::DestroyObject(h);
}

// Returns a copy, so that OnLink can make its network calls without holding m_lock.
SMCInitInfo CMpsClientV2::InitInfo() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_init;
}

// The numeric ids share the handlers of the named ones, and AnswerOf echoes whichever id came in.
// Unknown ids go to the base class.
int CMpsClientV2::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_MC_INIT_INFO: {
        XData* d = dynamic_cast<XData*>(msg->pObject);
        // Both the stated and the actual length must equal the structure's size before the copy.
        // Otherwise m_init keeps its contents, and the answer is 0 in either case.
        if (msg->param1 == (int)sizeof(SMCInitInfo) && d && d->len == (int)sizeof(SMCInitInfo)) {
            std::lock_guard<std::mutex> g(m_lock);
            std::memcpy(&m_init, d->data, sizeof m_init);
            // The password is never sent; it is not kept either.
            std::memset(m_init.pwd, 0, sizeof m_init.pwd);
            XLOG_TRACE("EMSG_MC_INIT_INFO[token:%s,userName:%s,pwd:***,lan:%d,appTypeId:%d,szAppType:%.64s]\n",
                       m_init.token[0] ? "***" : "", "***", m_init.lan, m_init.appTypeId, m_init.szAppType);
        }
        auto a = MakeRef<XMSG>(msg->id, 0, nullptr, msg->seq, msg->hUser);
        XBASIC::SendToUI(msg->hUser, a.Get());
        return 0;
    }
    case EMSG_MC_LinkDev:
    case 4073:
        OnLink(msg, true);
        return 0;
    case EMSG_MC_UnlinkDev:
    case 4074:
        OnLink(msg, false);
        return 0;
    case EMSG_MC_SearchAlarmInfo:
    case 4076:
        // The reference keeps the request alive after OnMsg returns, and the worker keeps a slow
        // search from holding up later messages.
        XBASIC::StartWorker(&CMpsClientV2::SearchThread, XAutoRef<XMSG>(msg));
        return 0;
    case EMSG_MC_SearchAlarmPic:
    case 4077:
        OnPicture(msg);
        return 0;
    case EMSG_MC_PIC_DONE:
        OnPictureDone(msg);
        return 0;
    case EMSG_MC_DeleteAlarm:
        OnDelete(msg);
        return 0;
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

// Subscribes or unsubscribes one device; r starts as EMC_NO_PMS_CODE, so an empty code goes
// straight to the answer with that result.
void CMpsClientV2::OnLink(XMSG* msg, bool link) {
    const char* serial = msg->str;
    SZString code = PmsCode(serial);
    int r = ZQAccountAPI::EMC_NO_PMS_CODE;
    if (!code.Empty()) {
        SMCInitInfo init = InitInfo();
        // strnlen bounds the read, since a field filled to its end has no NUL.
        std::string token(init.token, strnlen(init.token, sizeof init.token));
        std::string appType = "IOS:" + std::string(init.szAppType, strnlen(init.szAppType, sizeof init.szAppType));
        // The cut counts the "IOS:" prefix, so at most 122 characters of szAppType remain.
        if (appType.size() > 126) appType.resize(126);
        const char* lang = init.lan == 1 ? "English" : "Chinese";
        std::string server = ZQAccountAPI::GetDevServerIP(Setting("Cloud.PushDomain", "127.0.0.1").c_str(), serial);
        SZString reply;
        // Takes the code as a parameter so that the retry repeats the same request with just the
        // code changed.
        auto talk = [&](const char* c) {
            return link ? ZQAccountAPI::AS_AlarmSubscribe(server.c_str(), PushPort(), serial, c, token.c_str(),
                                                          appType.c_str(), lang, XStr(msg, 0), XStr(msg, 1), reply)
                        : ZQAccountAPI::AS_AlarmUnSubscribe(server.c_str(), PushPort(), serial, c, token.c_str(), reply);
        };
        r = talk(code.c_str());
        if (r == ZQAccountAPI::EMC_AUTHCODE_REFUSED) {
            SZString fresh = FreshPmsCode(serial);
            // If renewal gives nothing, r keeps the refusal and that is what the requester sees.
            if (!fresh.Empty()) r = talk(fresh.c_str());
        }
    }
    // Stores 1 only for a link that returned 0; an unlink or a failed link stores 0.
    if (msg->hUser != -1) CDevStatusChecker::Host()->SetIntValue(1, serial, link && r == 0 ? 1 : 0, 5000);
    XLOG_TRACE("%s[%d]\n", link ? "MC_LinkDev" : "MC_UnlinkDev", r);
    ReplyToRequester(msg->hUser, msg->sender, AnswerOf(msg, r));
}

// Runs on a worker thread and uses no members, so it needs no m_lock. Each branch sets a, and the
// single reply at the end sends it.
void CMpsClientV2::SearchThread(XAutoRef<XMSG> hold) {
    XMSG* msg = hold.Get();
    const SMCSearchAlarmInfo* q = Record<SMCSearchAlarmInfo>(msg);
    XAutoRef<XMSG> a;
    if (!q) {
        a = AnswerOf(msg, -99999);
    } else {
        std::string serial(q->uuid, strnlen(q->uuid, sizeof q->uuid));
        SZString code = PmsCode(serial.c_str());
        if (code.Empty()) {
            a = AnswerOf(msg, ZQAccountAPI::EMC_NO_PMS_CODE, serial.c_str());
        } else {
            std::string server =
                ZQAccountAPI::GetDevServerIP(Setting("Cloud.PushDomain", "127.0.0.1").c_str(), serial.c_str());
            std::string picHost = AlarmPicHost(serial.c_str());
            int total = 0;
            std::vector<std::string> texts;
            int r = ZQAccountAPI::AS_AlarmSearchInfo_Cloud(server.c_str(), PushPort(), serial.c_str(), code.c_str(),
                                                           q->index, q->number, picHost.c_str(), PicPort(), total,
                                                           texts);
            if (r == ZQAccountAPI::EMC_AUTHCODE_REFUSED) {
                SZString fresh = FreshPmsCode(serial.c_str());
                if (!fresh.Empty()) {
                    // Drops whatever the refused attempt may have added, so that it cannot mix
                    // with the second result.
                    texts.clear();
                    r = ZQAccountAPI::AS_AlarmSearchInfo_Cloud(server.c_str(), PushPort(), serial.c_str(),
                                                               fresh.c_str(), q->index, q->number, picHost.c_str(),
                                                               PicPort(), total, texts);
                }
            }
            if (r < 0) {
                a = AnswerOf(msg, r, serial.c_str());
            } else {
                std::string joined;
                // Each text is closed by its own NUL: "ab" and "c" become 5 bytes, sent with
                // param1 5 and param3 2. The receiver steps from NUL to NUL; param2 holds total,
                // which can differ from the count sent.
                for (auto& t : texts) joined.append(t).push_back('\0');
                XData* d = new XData(joined.data(), (int)joined.size(), 1);
                // d->data points into d, so d travels in the same message to keep the bytes alive.
                a = MakeRef<XMSG>(msg->id, (int)joined.size(), total, (int)texts.size(), d->data, serial.c_str(), d,
                                  msg->seq, msg->hUser);
                a->sender = g_handle;
            }
        }
    }
    ReplyToRequester(msg->hUser, msg->sender, std::move(a));
}

// Answers at once from a file already at path, else starts a download whose answer comes from
// OnPictureDone. Failures before the download starts are answered here.
void CMpsClientV2::OnPicture(XMSG* msg) {
    std::string path = msg->str;
    if (!path.empty()) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // A file with content is taken as the finished picture, because downloads get their
            // final name only when whole. An empty one is removed and fetched again.
            if (st.st_size > 0) {
                ReplyToRequester(msg->hUser, msg->sender, AnswerOf(msg, 0, path.c_str()));
                return;
            }
            std::remove(path.c_str());
        }
    }
    const SMCAlarmPicInfo* pic = Record<SMCAlarmPicInfo>(msg);
    int r = 0;
    if (!pic) r = -99999;
    SZString code;
    std::string serial;
    if (r == 0) {
        serial.assign(pic->uuid, strnlen(pic->uuid, sizeof pic->uuid));
        code = PmsCode(serial.c_str());
        if (code.Empty()) r = ZQAccountAPI::EMC_NO_PMS_CODE;
    }
    if (r == 0 && path.empty()) r = -99997;  // nowhere to store it
    if (r != 0) {
        // A missing code is answered with an empty string, the other errors with the path.
        ReplyToRequester(msg->hUser, msg->sender,
                         AnswerOf(msg, r, r == ZQAccountAPI::EMC_NO_PMS_CODE ? "" : path.c_str()));
        return;
    }
    std::string server =
        ZQAccountAPI::GetDevServerIP(Setting("Cloud.AlarmPicDomain", "127.0.0.1").c_str(), serial.c_str());
    std::string url = "http://" + server + ":" + std::to_string(PicPort()) + "/download/" +
                      ZQAccountAPI::EncodePathField(code.c_str()) + "/" + ZQAccountAPI::EncodePathField(serial.c_str()) +
                      "/" + std::to_string((unsigned long long)pic->uId) + ".jpeg";
    std::string suffix(pic->picSize, strnlen(pic->picSize, sizeof pic->picSize));
    // For uId 7, an empty suffix asks for "7.jpeg", a suffix "_a.jpeg" for "7.jpeg_a.jpeg", and
    // any other text for "7.jpeg_176x144.jpeg".
    if (suffix.size() >= 5 && suffix.compare(suffix.size() - 5, 5, ".jpeg") == 0)
        url += ZQAccountAPI::EncodePathField(suffix.c_str());
    else if (!suffix.empty())
        url += "_176x144.jpeg";
    SZString t, tok;
    CHttpProtocol* p = NewPlainGetRequest(server.c_str(), PicPort(), t, tok);
    p->SetURL(url.c_str(), server.c_str(), PicPort());
    // Any suffix selects the thumbnail limit, even one that names its own size.
    p->SetFileLimit(AlarmPictureLimit(!suffix.empty()));
    // The HTTP message stores it beside its name and renames it once whole.
    p->SetSaveFile(path.c_str());
    int key;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The key is drawn before the start because the done message must carry it, while the
        // talker's handle is known only afterwards.
        key = m_nextKey++;
    }
    // OnPictureDone reads these by position: 0 the path, 1 the requester's handle, 2 the key. The
    // numbers travel as text.
    XString* info = new XString(path.c_str(), std::to_string(msg->sender).c_str(), std::to_string(key).c_str());
    auto done = MakeRef<XMSG>(EMSG_MC_PIC_DONE, 0, 0, 0, nullptr, path.c_str(), info, msg->seq, msg->hUser);
    int h = CXHttpTalker::Start(GetHandle(), done.Get(), p, -1, 3, 10);
    done.Reset();
    if (h <= 0) {
        ReplyToRequester(msg->hUser, msg->sender, AnswerOf(msg, -99993, path.c_str()));
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Remembers the handle so that OnPictureDone can destroy the talker when its final message
    // arrives.
    m_talkers[key] = h;
}

void CMpsClientV2::OnPictureDone(XMSG* msg) {
    // Only the talker's final message answers; its earlier failures are retried.
    if (msg->param3 != EHTTP_STAGE_DONE) return;
    int key = std::atoi(XStr(msg, 2));
    int sender = std::atoi(XStr(msg, 1));
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_talkers.find(key);
        if (it != m_talkers.end()) {
            XBASIC::DestroyObjectAsyn(it->second);
            m_talkers.erase(it);
        }
    }
    // Results of zero or more all become 0, so the requester sees either 0 or a negative error.
    int r = msg->param1 < 0 ? msg->param1 : 0;
    const std::string path = XStr(msg, 0);
    // An error page, a broken download or one over the size limit is never left behind.
    if (r != 0) {
        std::remove(path.c_str());
        // A picture that could not be stored on a full disk: the user learns why.
        if (r == -99997 && DiskFull(path)) r = EE_NO_SPACE_CODE;
    }
    // The done message does not carry the request's id, so it is chosen again from the receiver:
    // 4077 for an SDK object, the named id for the UI.
    int id = (msg->hUser == 0 || msg->hUser == -1) ? 4077 : EMSG_MC_SearchAlarmPic;
    auto a = MakeRef<XMSG>(id, r, 0, 0, nullptr, path.c_str(), nullptr, msg->seq, msg->hUser);
    a->sender = GetHandle();
    ReplyToRequester(msg->hUser, sender, std::move(a));
}

// Serials of 15 characters or fewer get -99999 without any network call. The answer goes to the UI
// receiver, not through ReplyToRequester.
void CMpsClientV2::OnDelete(XMSG* msg) {
    const char* serial = msg->str;
    int r;
    SZString es;
    if (std::strlen(serial) <= 15) {
        r = -99999;
    } else {
        SZString code = PmsCode(serial);
        if (code.Empty()) {
            r = ZQAccountAPI::EMC_NO_PMS_CODE;
        } else {
            std::string server = ZQAccountAPI::GetDevServerIP(Setting("Cloud.PushDomain", "127.0.0.1").c_str(), serial);
            r = ZQAccountAPI::AS_AlarmDelete(server.c_str(), PushPort(), serial, code.c_str(), XStr(msg, 1), es);
        }
    }
    XLOG_TRACE("DeleteAlarm [%d] [%s]\n", r, es.c_str());
    auto a = AnswerOf(msg, r);
    XBASIC::SendToUI(msg->hUser, a.Get());
}

// ---- C entry points ----

namespace {
// Returns 0 once the message is queued and -1 if it could not be; the outcome of the request
// itself comes later as a message. head places it before messages already waiting.
int Post(XAutoRef<XMSG> m, bool head = false) {
    int h = CMpsClientV2::Handle();
    if (h <= 0) return -1;
    if (!head) return XBASIC::PostMsg(h, std::move(m)) == 0 ? 0 : -1;
    XMSG* raw = m.Get();
    int r = XBASIC::CallByHandle(h, -1, [raw](XBASIC::CMSGObject* o) { return o->PostMsgToHead(raw); });
    if (r != 0) return -1;
    // Without Detach, m would release on return a reference that the queue still relies on. On
    // failure m keeps it and frees the message.
    m.Detach();  // the queue holds the reference now
    return 0;
}

// param1 carries the record length, which the EMSG_MC_INIT_INFO handler checks. A sender of -1
// means that no SDK object gets the answer.
XAutoRef<XMSG> WithRecord(int id, int hUser, const void* rec, int len, const char* str, int seq) {
    XData* d = new XData(rec, len, 1);
    auto m = MakeRef<XMSG>(id, len, 0, 0, d->data, str, d, seq, hUser);
    m->sender = -1;
    return m;
}
}  // namespace

extern "C" {

int MC_Init(int hUser, const SMCInitInfo* info, int seq) {
    if (!info) return -1;
    return Post(WithRecord(EMSG_MC_INIT_INFO, hUser, info, (int)sizeof *info, nullptr, seq));
}

int MC_LinkDev(int hUser, const char* devId, const char* user, const char* pwd, int seq, const char* devName,
               const char* voice) {
    if (!devId) return -1;
    // OnLink reads slots 0 and 1, the device name and voice, so this order must hold. Null
    // arguments become empty strings.
    XString* s = new XString(devName ? devName : "", voice ? voice : "", user ? user : "", pwd ? pwd : "");
    auto m = MakeRef<XMSG>(EMSG_MC_LinkDev, 0, 0, 0, nullptr, devId, s, seq, hUser);
    m->sender = -1;
    return Post(std::move(m));
}

int MC_UnlinkDev(int hUser, const char* devId, int seq) {
    if (!devId) return -1;
    return Post(MakeRef<XMSG>(EMSG_MC_UnlinkDev, 0, devId, seq, hUser));
}

int MC_SearchAlarmInfo(int hUser, const SMCSearchAlarmInfo* info, int seq) {
    if (!info) return -1;
    auto m = WithRecord(EMSG_MC_SearchAlarmInfo, hUser, info, (int)sizeof *info, nullptr, seq);
    m->param1 = 0;
    // Posted to the head so that a search need not wait behind queued requests, whose handlers may
    // block on the network.
    return Post(std::move(m), true);
}

int MC_SearchAlarmPic(int hUser, const char* path, const SMCAlarmPicInfo* info, int seq) {
    if (!path) return -1;
    if (info) {
        XLOG_TRACE("MC_SearchAlarmPic[%.64s][%llu]\n", info->uuid, (unsigned long long)info->uId);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(info);
        for (int line = 0; line * 10 < (int)sizeof *info; line++) {
            char text[40] = {0};
            int n = 0;
            // Ten bytes at three characters each make 30, which fits the 40 of text; the last line
            // may be shorter.
            for (int i = line * 10; i < line * 10 + 10 && i < (int)sizeof *info; i++)
                n += std::snprintf(text + n, sizeof text - (size_t)n, "%02X ", b[i]);
            if (n > 0) text[n - 1] = 0;
            XLOG_TRACE("[%d][%s]\n", line, text);
        }
        auto m = WithRecord(EMSG_MC_SearchAlarmPic, hUser, info, (int)sizeof *info, path, seq);
        m->param1 = 0;
        return Post(std::move(m));
    }
    // Without a record, the handler can still answer from a file already stored at path; if there
    // is none, the answer is -99999.
    return Post(MakeRef<XMSG>(EMSG_MC_SearchAlarmPic, 0, path, seq, hUser));
}

}  // extern "C"
