/*
 * Fetches a small key=value text from a configured HTTP server, merges it into a stored copy and
 * then downloads the advertising video and picture that the text names. Each request runs in a
 * talker under a CCMHandle, which passes the finished file back to the singleton. OnLogInfo then
 * starts the file fetches, and OnFile gives a finished download its final name in the cache folder
 * and records that name. The steps share m_param, m_folder and m_store, so Init has to run before
 * a request. Keys beginning with CM_ hold the module's own bookkeeping in the same store as the
 * server's keys.
 */
#include "ZQAccountAPI/CClientMessage.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZQAccountAPI/CDevUpgradeFileV2.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CXHttpTalker.h"
#include "cloud/CloudRequest.h"

namespace {

XSingletonHolder<CClientMessage>& Holder() {
    static XSingletonHolder<CClientMessage> h;
    return h;
}

// Gives -1 for a missing path and for anything but a regular file, so the callers' tests against 0
// and 4000 treat both as having no usable file.
long FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (long)st.st_size;
}

// Cuts the query or fragment before looking for the slash, so a slash inside a query is not
// mistaken for a path separator: "/a/b.jpg?x=/c" gives "b.jpg". Text that ends in a slash gives an
// empty name.
std::string LastComponent(const std::string& s) {
    size_t q = s.find_first_of("?#");
    std::string p = s.substr(0, q);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Parent of one talker: hands its final message to the singleton, then ends the talker
// and itself.
std::atomic<int> g_fetches{0};

// m_lock, m_talker and m_done settle a race: the final message can arrive before StartTalk has
// passed on the talker's handle. Whichever of SetTalker and OnMsg comes second sees what the other
// left and destroys the talker, so it is destroyed once in either order.
class CCMHandle : public XBASIC::CMSGObject {
public:
    // Counted for its whole life: the text's owner starts the file fetches before it ends.
    CCMHandle() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) { g_fetches++; }
    ~CCMHandle() override { g_fetches--; }
    // Called under the table lock right after the talker started.
    void SetTalker(int h) {
        bool done;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_talker = h;
            done = m_done;
        }
        if (done) XBASIC::DestroyObjectAsyn(h);
    }
    int OnMsg(XMSG* msg) override {
        if (msg->id != EMSG_CM_LOGINFO && msg->id != EMSG_CM_VIDEO && msg->id != EMSG_CM_IMAGE)
            return XBASIC::CMSGObject::OnMsg(msg);
        // Messages of other stages are swallowed here, so the handle and its talker live on until
        // the final one.
        if (msg->param3 != EHTTP_STAGE_DONE) return 0;
        if (msg->param1 >= 0) {
            auto cm = CClientMessage::Instance();
            if (msg->id == EMSG_CM_LOGINFO) {
                char* text = nullptr;
                // The text file is only a carrier: it is removed as soon as it is read, and the
                // buffer is freed through the unique_ptr. If nothing was read, OnLogInfo is not
                // called, so the store stays as it is and no file fetch starts.
                long n = OS::ReadFile(msg->str, &text);
                std::unique_ptr<char[]> owned(text);
                std::remove(msg->str);
                if (n > 0) cm->OnLogInfo(text);
            } else if (msg->id == EMSG_CM_VIDEO) {
                cm->OnVideoFile(msg->str);
            } else {
                cm->OnImageFile(msg->str);
            }
        } else {
            // A failed download leaves the cached file as it was.
            std::remove(msg->str);
        }
        int talker;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_done = true;
            talker = m_talker;
        }
        // Never under m_lock: the destroy takes the table lock, which SetTalker holds.
        if (talker > 0) XBASIC::DestroyObjectAsyn(talker);
        DestroyAsyn();
        return 0;
    }

private:
    std::mutex m_lock;
    int m_talker = 0;
    bool m_done = false;
};

// Starts a talker under a new handle; the handle, or -1.
int StartTalk(CHttpProtocol* p, int id, const std::string& savePath, int tries, int seconds) {
    CCMHandle* owner = new CCMHandle();
    int h = owner->GetHandle();
    // Carries the message id and the save path, which OnMsg later uses to tell the three downloads
    // apart and to find the file.
    auto m = MakeRef<XMSG>(id, 0, savePath.c_str(), 0, 0);
    int t = CXHttpTalker::Start(h, m.Get(), p, -1, tries, seconds);
    m.Reset();
    // Without a talker no final message would come to end the handle, so it is destroyed here;
    // otherwise it would stay counted in g_fetches.
    if (t <= 0) {
        XBASIC::DestroyObjectAsyn(h);
        return -1;
    }
    // Goes by handle and not through owner, because a quick answer may already have made the owner
    // end itself.
    XBASIC::CallByHandle(h, -1, [t](XBASIC::CMSGObject* o) {
        static_cast<CCMHandle*>(o)->SetTalker(t);
        return 0;
    });
    return h;
}

}  // namespace

// The zeroed host makes RequestLogInfo return -1 until Init has filled it in.
CClientMessage::CClientMessage() { std::memset(&m_param, 0, sizeof m_param); }
CClientMessage::~CClientMessage() {}

int CClientMessage::Fetches() { return g_fetches.load(); }

XLockObject<CClientMessage> CClientMessage::Instance() { return Holder().Access(); }
void CClientMessage::ReleaseInstance() { Holder().Reset(); }

// Ends each copied array with a zero in case the caller filled it completely, then normalises the
// paths, because later code joins names to them without adding a slash. A url of "ads" becomes
// "/ads/" and an empty one becomes "/".
void CClientMessage::Init(const SCMInitParam& p) {
    m_param = p;
    m_param.host[sizeof m_param.host - 1] = 0;
    m_param.url[sizeof m_param.url - 1] = 0;
    m_param.cacheFolder[sizeof m_param.cacheFolder - 1] = 0;
    m_param.language[sizeof m_param.language - 1] = 0;
    if (m_param.port < 1) m_param.port = 80;
    std::string folder = m_param.cacheFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    OS::StrSafeCopy(m_param.cacheFolder, folder.c_str(), sizeof m_param.cacheFolder);
    std::string url = m_param.url;
    if (url.empty() || url[0] != '/') url = "/" + url;
    if (url.back() != '/') url += '/';
    OS::StrSafeCopy(m_param.url, url.c_str(), sizeof m_param.url);
    // Read back from the array, so that m_folder agrees with the stored parameter even if the copy
    // was cut to the array's size.
    m_folder = m_param.cacheFolder;
    OS::MakeDirs(m_folder.c_str());
    XLog_Message(3, 0, "SDK_LOG", "\r\n----------nCClientMessage Init--------\r\nCClientMessage::serverIP=%s\r\n",
                 m_param.host);
    XLog_Message(3, 0, "SDK_LOG", "nServerPort=%d\r\n", m_param.port);
    XLog_Message(3, 0, "SDK_LOG", "language=%s\r\n", m_param.language);
    XLog_Message(3, 0, "SDK_LOG", "serverUrl=%s\r\n", m_param.url);
    XLog_Message(3, 0, "SDK_LOG", "tempFilePath=%s\r\n", m_param.cacheFolder);
    XLog_Message(3, 0, "SDK_LOG", "bDownloadImageAd=%d\r\n", m_param.imageAD);
    XLog_Message(3, 0, "SDK_LOG", "bDownloadVideoAd=%d\r\n", m_param.videoAD);
    XLog_Message(3, 0, "SDK_LOG", "nViewWidth=%d\r\n", m_param.viewWidth);
    XLog_Message(3, 0, "SDK_LOG", "nViewHeight=%d\r\n------------------\r\n", m_param.viewHeight);
    m_store.SetFile((m_folder + "ClientMessage.txt").substr(0, 255).c_str());
}

// Returns the handle of the started request, or -1 if no host is set or the talker does not start.
// The text itself arrives later, through CCMHandle and OnLogInfo.
int CClientMessage::RequestLogInfo() {
    if (!m_param.host[0]) return -1;
    CHttpProtocol* p = NewAppRequest(m_param.host, m_param.port);
    std::string target = std::string(m_param.url) + "LogInfo.txt";
    p->SetURL(target.substr(0, 126).c_str(), m_param.host, m_param.port);
    p->SetMethod("GET");
    // Through a file, so that an error page never counts as the text.
    std::string save = m_folder + "LogInfo.txt.temp";
    p->SetSaveFile(save.c_str());
    p->SetMode(CHttpProtocol::MODE_FILE);
    p->SetFileLimit(CKeyValue::MAX_FILE);
    return StartTalk(p, EMSG_CM_LOGINFO, save, 1, 8);
}

int CClientMessage::HttpGetFile(const std::string& url, int id, long long limit) {
    char host[128] = {0};
    char path[1024] = {0};
    int port = 80;
    if (std::sscanf(url.c_str(), "http://%127[^:/]:%d%1023s", host, &port, path) == 3) {
    } else if (std::sscanf(url.c_str(), "http://%127[^:/]%1023s", host, path) == 2) {
        port = 80;
    } else {
        OS::StrSafeCopy(host, m_param.host, sizeof host);
        OS::StrSafeCopy(path, url.c_str(), sizeof path);
    }
    std::string name = SafeFileName(LastComponent(path).c_str());
    if (name.empty() || port < 1 || port > 65535) return -1;
    CHttpProtocol* p = NewAppRequest(host, port);
    p->SetURL(path, host, port);
    p->SetMethod("GET");
    // OnFile later strips exactly these five characters, ".temp", so the suffix and that count
    // must change together.
    std::string save = (m_folder + name + ".temp").substr(0, 1023);
    std::remove(save.c_str());
    p->SetSaveFile(save.c_str());
    p->SetMode(CHttpProtocol::MODE_FILE);
    p->SetFileLimit(limit);
    return StartTalk(p, id, save, 30, 10);
}

// Compares first and stores afterwards, so the user handle is told just of the keys whose value
// differs. Keys that the new text lacks keep their stored value. The downloads are tried even when
// nothing changed, which brings back a cached file that has gone missing.
void CClientMessage::OnLogInfo(const char* text) {
    if (!text || !*text) return;
    CKeyValue in;
    in.ParseText(text);
    bool changed = false;
    for (auto& kv : in.Entries()) {
        // The system's own keys are never taken from the server.
        if (kv.first.rfind("CM_", 0) == 0) continue;
        SZString old = m_store.GetValue(kv.first.c_str(), "");
        if (kv.second == old.c_str()) continue;
        changed = true;
        if (m_param.hUser > 0) {
            // A new AD_Version of 4 is reported as "AD_Version=4"; longer entries are cut to 510
            // characters.
            std::string t = (kv.first + "=" + kv.second).substr(0, 510);
            auto m = MakeRef<XMSG>(EMSG_CM_CHANGED, 0, 0, 0, nullptr, t.c_str(), nullptr, 0, m_param.hUser);
            XBASIC::SendToUI(m_param.hUser, m.Get());
        }
    }
    if (changed) {
        for (auto& kv : in.Entries())
            if (kv.first.rfind("CM_", 0) != 0) m_store.SetValue(kv.first.c_str(), kv.second.c_str());
        m_store.Save();
    }
    DownloadVideoAD();
    DownloadImageAD();
}

void CClientMessage::DownloadVideoAD() {
    if (!m_param.videoAD) return;
    std::string v = m_store.GetValue("VideoFile", "").c_str();
    std::string name = SafeFileName(LastComponent(v).c_str());
    std::string current = m_store.GetValue("CM_VideoFileName", "").c_str();
    if (name.empty()) return;
    // Both tests are needed: a file of that name counts as the current video only if OnFile
    // recorded it after a complete download.
    if (FileSize(m_folder + name) > 0 && current == name) return;
    std::string url = v.rfind("http", 0) == 0
                          ? v
                          : "http://" + std::string(m_param.host) + ":" + std::to_string(m_param.port) + m_param.url + name;
    HttpGetFile(url, EMSG_CM_VIDEO, 0);
}

// Lists the keys from the most to the least specific. With language "en" and a 720 by 1280 view
// they are ios_en_720-1280, en_720-1280, 720-1280, ios_en_default, en_default and default. Without
// a language the two guarded entries would repeat earlier ones, so they are left out.
std::vector<std::string> CClientMessage::PictureKeys() const {
    std::string lang = m_param.language[0] ? std::string(m_param.language) + "_" : "";
    std::string wh = std::to_string(m_param.viewWidth) + "-" + std::to_string(m_param.viewHeight);
    std::vector<std::string> keys{"ios_" + lang + wh, lang + wh};
    if (!lang.empty()) keys.push_back(wh);
    keys.push_back("ios_" + lang + "default");
    keys.push_back(lang + "default");
    if (!lang.empty()) keys.push_back("default");
    return keys;
}

void CClientMessage::DownloadImageAD() {
    if (!m_param.imageAD) return;
    int version = m_store.GetIntValue("AD_Version", -1);
    if (!m_store.Has("AD_Version")) version = -1;
    // Remembered for OnFile, which stores it as CM_ImageVersion once the picture has arrived.
    m_adVersion = version;
    if (version == -1) return;
    // A matching version is not enough by itself: the picture must also be there to show, so
    // deleting the cached file leads to a new download.
    if (m_store.Has("CM_ImageVersion") && m_store.GetIntValue("CM_ImageVersion", -1) == version &&
        !GetADImage().Empty())
        return;
    std::string value;
    for (auto& k : PictureKeys()) {
        SZString v = m_store.GetValue(k.c_str(), "");
        if (!v.Empty()) {
            value = v.c_str();
            break;
        }
    }
    if (value.empty()) value = "720-1080.jpg";
    std::string url = value.rfind("http", 0) == 0
                          ? value
                          : "http://" + std::string(m_param.host) + ":" + std::to_string(m_param.port) + m_param.url + value;
    HttpGetFile(url, EMSG_CM_IMAGE, 32LL << 20);
}

void CClientMessage::OnFile(const char* path, const char* nameKey, bool image) {
    std::string p = path ? path : "";
    // A missing file has size -1 and is caught here too, as is an answer under 4000 bytes; the
    // picture or video already in use is then left alone.
    if (FileSize(p) < 4000) {
        std::remove(p.c_str());
        return;
    }
    if (p.size() <= 5) return;
    std::string final = p.substr(0, p.size() - 5);
    // Renaming onto an existing file fails on some platforms, so the target is cleared first.
    std::remove(final.c_str());
    if (std::rename(p.c_str(), final.c_str()) != 0) return;
    std::string name = LastComponent(final);
    std::string old = SafeFileName(m_store.GetValue(nameKey, "").c_str());
    // The previous file goes only after the new one is in place, and not when both share a name,
    // since that would delete the new file.
    if (!old.empty() && old != name) std::remove((m_folder + old).c_str());
    m_store.SetValue(nameKey, name.c_str());
    // Written only on success: after a failed download the old version stays, so the next text
    // tries again.
    if (image) m_store.SetIntValue("CM_ImageVersion", m_adVersion);
    m_store.Save();
}

void CClientMessage::OnVideoFile(const char* path) { OnFile(path, "CM_VideoFileName", false); }
void CClientMessage::OnImageFile(const char* path) { OnFile(path, "CM_ImageFileName", true); }

// Looks at the file anew on every call. The result is empty when ShowAD is missing or "0", when no
// picture name is recorded, or when the file is missing or has no content.
SZString CClientMessage::GetADImage() {
    m_adImage = "";
    std::string show = m_store.GetValue("ShowAD", "0").c_str();
    std::string name = SafeFileName(m_store.GetValue("CM_ImageFileName", "").c_str());
    if (show != "0" && !name.empty()) {
        std::string p = (m_folder + name).substr(0, 511);
        if (FileSize(p) > 0) m_adImage = p.c_str();
    }
    return m_adImage;
}

SZString CClientMessage::GetADUrl() {
    SZString v = m_store.GetValue("AD_Url", "");
    if (!v.Empty()) return v;
    return SZString(CCloudSettings::Instance().Get("ClientMessage.DefaultAdUrl", "").c_str());
}

extern "C" {

// Both downloads start switched off. A view size left at 0 by 0 would make the picture key "0-0",
// so a caller that wants a picture for its screen sets the size before CM_Init.
void CM_InitDefaultParam(SCMInitParam* p) {
    if (!p) return;
    std::string host = CCloudSettings::Instance().Get("Host.ClientMessage", "127.0.0.1");
    OS::StrSafeCopy(p->host, host.c_str(), sizeof p->host);
    p->port = 80;
    OS::StrSafeCopy(p->url, "/rizodede/", sizeof p->url);
    p->videoAD = 0;
    p->imageAD = 0;
    std::memset(p->cacheFolder, 0, sizeof p->cacheFolder);
    p->viewWidth = 0;
    p->viewHeight = 0;
    std::memset(p->language, 0, sizeof p->language);
}

void CM_Init(const SCMInitParam* p) {
    if (!p) return;
    CClientMessage::Instance()->Init(*p);
}

void CM_Update() { CClientMessage::Instance()->RequestLogInfo(); }

// The text is copied into a buffer of the calling thread, so the pointer stays valid until the
// same thread calls this function again.
const char* CM_GetADImage() {
    static thread_local std::string t;
    t = CClientMessage::Instance()->GetADImage().c_str();
    return t.c_str();
}

const char* CM_GetADUrl() {
    static thread_local std::string t;
    t = CClientMessage::Instance()->GetADUrl().c_str();
    return t.c_str();
}

}  // extern "C"
