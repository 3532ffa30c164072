/*
 * Keeps a device list in a local record file and serves it by message. OnMsg hands each request to
 * a handler, which takes m_lock, works on the records in m_db, passes the outcome to CDataCenter
 * and replies through Answer. Adds, changes and imports are written by a delayed save message, a
 * deletion at once. With a secret keeper set, a password leaves the record in ForFile before it is
 * stored and comes back in WithPassword when it is read. The constructor converts older file
 * layouts first, because the handlers treat record data as SDBDeviceInfo.
 */
#include "device/CLocServer.h"
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <string>
#include <vector>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "base/XTimer.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"

namespace TESKSDK_LIB {

// ---------------------------------------------------------------- account base

CAccountServer::CAccountServer() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}

int CAccountServer::OnAddDevice(const SDBDeviceInfo* r) {
    if (!r) return 0;
    char id[65];
    OS::StrSafeCopy(id, r->Devmac, sizeof(id));
    // Codes cached for an earlier entry of this id are dropped first; a serial number's DSS
    // code is asked for (granted when missing) in the background.
    if (IsSerialNumber(id)) DeviceCloud()->OnDeviceAdded(id);
    if (CDataCenter* dc = CDataCenter::Instance()) {
        // The old entry goes before the new one is added, so an id that is added again starts
        // afresh in the data centre.
        dc->DelDeviceDB(id);
        dc->AddDevInfo(r);
    }
    DeviceCloud()->CheckDevStatus(id, 0, -1, 10, 0, -1);
    return 0;
}

// CLocServer::OnDelete makes the same three data centre calls before it comes here, so for a local
// deletion they run twice. A null id is ignored and still returns 0.
int CAccountServer::OnDeleteDevice(const char* devId) {
    if (!devId) return 0;
    if (CDataCenter* dc = CDataCenter::Instance()) {
        dc->RemoveDevInfo(devId);
        dc->DelDevice(devId);
        dc->SetDevPassword(devId, "", "");
    }
    if (IsSerialNumber(devId)) XBASIC::PostNew(DeviceCloud()->AlarmPushHandle(), 6001, 0, 0, 0, devId);
    return 0;
}

// ---------------------------------------------------------------- kept passwords

namespace {
// Guards g_keeper and stays held while its callbacks run, so a callback must not call
// SetLocalSecretKeeper or anything else that takes this lock: std::mutex does not allow re-entry.
// Where both locks are needed, m_lock is taken first and this one second; keep that order to avoid
// a deadlock.
std::mutex g_keeperLock;
SLocalSecretKeeper g_keeper;
const char* const kDeviceKind = "device";

// Both callbacks must be there: a password that could be kept but not opened again would be lost
// once the record is blanked.
bool KeeperSet() {
    std::lock_guard<std::mutex> g(g_keeperLock);
    return g_keeper.keep && g_keeper.open;
}
} // namespace

// Takes effect for later calls only. Passwords already in the file are moved by
// MoveClearPasswords, which the constructor runs, so set the keeper before the server is created.
// The ctx pointer must stay valid for as long as this keeper is in place.
void SetLocalSecretKeeper(const SLocalSecretKeeper& keeper) {
    std::lock_guard<std::mutex> g(g_keeperLock);
    g_keeper = keeper;
}

// Returns the copy of a record that may go to the file, with the password handed to the keeper and
// blanked. Without a complete keeper the copy keeps its password. A blank password counts as
// removed and makes the keeper forget the stored one, so never pass a record read from the file
// without running WithPassword on it first. If keeping fails, the password is blanked all the
// same.
SDBDeviceInfo CLocServer::ForFile(const SDBDeviceInfo& r) {
    SDBDeviceInfo s = r;
    std::lock_guard<std::mutex> g(g_keeperLock);
    if (!g_keeper.keep || !g_keeper.open) return s;
    char id[65], pwd[17];
    OS::StrSafeCopy(id, r.Devmac, sizeof(id));
    // The field holds 16 bytes without a NUL when the password is that long.
    std::memset(pwd, 0, sizeof(pwd));
    std::memcpy(pwd, r.loginPsw, sizeof(r.loginPsw));
    if (pwd[0]) {
        if (g_keeper.keep(g_keeper.ctx, kDeviceKind, id, pwd) != 0)
            XLog_Message(6, 0, "SDK_LOG", "CLocServer: the password of %s was not kept; it is asked for again\n", id);
    } else if (g_keeper.forget) {
        g_keeper.forget(g_keeper.ctx, kDeviceKind, id);
    }
    // A plain memset on a buffer that is not read again may be optimised away; explicit_bzero is
    // not.
    explicit_bzero(pwd, sizeof(pwd));
    std::memset(s.loginPsw, 0, sizeof(s.loginPsw));
    return s;
}

// Fills in the password only when the record has none, so one still written in the file wins over
// the keeper's. If the keeper has nothing to give, the field stays blank. The caller gets a record
// that must go through ForFile before it is stored again.
void CLocServer::WithPassword(SDBDeviceInfo& r) {
    std::lock_guard<std::mutex> g(g_keeperLock);
    if (!g_keeper.open || r.loginPsw[0]) return;
    char id[65], pwd[17];
    OS::StrSafeCopy(id, r.Devmac, sizeof(id));
    std::memset(pwd, 0, sizeof(pwd));
    if (g_keeper.open(g_keeper.ctx, kDeviceKind, id, pwd, (int)sizeof(pwd)) > 0) {
        // The callback may use all 17 bytes, so the end is forced here; up to 16 characters
        // remain, which is just what the field holds.
        pwd[sizeof(pwd) - 1] = 0;
        OS::FieldCopy(r.loginPsw, sizeof(r.loginPsw), pwd);
    }
    explicit_bzero(pwd, sizeof(pwd));
}

// Runs after OpenDeviceFile has brought the records to the current layout; shorter records are
// passed over. Each record is changed in place, and the file is rewritten at once, but only if a
// password was moved.
void CLocServer::MoveClearPasswords() {
    if (!KeeperSet()) return;
    XBASIC::XAutoLock g(m_lock);
    bool moved = false;
    for (const auto& d : m_db.Records()) {
        if (d->len < (int)sizeof(SDBDeviceInfo)) continue;
        auto* r = (SDBDeviceInfo*)d->data;
        // A blank password was either moved earlier or never set. ForFile would take it as removed
        // and make the keeper forget it.
        if (!r->loginPsw[0]) continue;
        const SDBDeviceInfo s = ForFile(*r);
        std::memcpy(r, &s, sizeof(s));
        moved = true;
    }
    if (moved) m_db.Save();
}

// ---------------------------------------------------------------- device file

namespace {

// Copies instead of casting, so p needs no alignment. The value is taken in the machine's byte
// order, and the caller must make sure that four bytes are there.
int32_t I32At(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads a text field that may fill its whole width without a NUL: it stops at the first NUL, after
// maxLen bytes or at the end of the record. The size is that of the whole destination, terminator
// included.
void TextAt(char* dst, int size, const unsigned char* rec, int recLen, int off, int maxLen) {
    int n = 0;
    while (n < maxLen && off + n < recLen && rec[off + n]) n++;
    std::string s((const char*)rec + off, (size_t)n);
    OS::StrSafeCopy(dst, s.c_str(), size);
}

// A 16-byte user or password of an older record, whole: it fills the field without a NUL.
void LoginAt(char (&dst)[16], const unsigned char* rec, int recLen, int off) {
    int n = 0;
    while (n < 16 && off + n < recLen && rec[off + n]) n++;
    OS::FieldCopy(dst, sizeof(dst), std::string((const char*)rec + off, (size_t)n).c_str());
}

// Works on a copy so that the text fields can be terminated for printing. The format must take
// name, id, address, port, user, password and type in that order; the password is printed as
// asterisks whatever the record holds.
void LogRecord(const char* fmt, const SDBDeviceInfo& rec) {
    SDBDeviceInfo r = rec;
    r.Devmac[63] = 0;
    r.Devname[127] = 0;
    r.devIP[63] = 0;
    const std::string user = OS::FieldText(r.loginName, sizeof(r.loginName));
    XLog_Message(3, 0, "SDK_LOG", fmt, r.Devname, r.Devmac, r.devIP, r.nPort, user.c_str(), "***", r.nType);
}

} // namespace

// Loads a device file and leaves db in the 300-byte layout. The record length alone tells the
// layouts apart: 204, 236 and 268 are converted, other lengths are set aside. Returns true when
// the file was damaged or set aside, which means entries may be gone from the list.
bool CLocServer::OpenDeviceFile(CStructDB& db) {
    unsigned char head[CStructDB::HEAD_SIZE];
    std::memset(head, 0, sizeof(head));
    int32_t len300 = 300;
    std::memcpy(head + 4, &len300, 4);
    db.Load(head, nullptr);
    // Read now, because each later Load resets the flag.
    const bool damaged = db.Damaged();
    const int len = db.RecordLength();
    // A missing file ends here too: Load then takes over the head prepared above, with its length
    // of 300.
    if (len == 300) return damaged;
    if (len != 204 && len != 236 && len != 268) {
        // Unknown layout: keep the file aside for whoever can read it; start empty.
        std::string aside = std::string(db.Path()) + ".unknown";
        std::rename(db.Path(), aside.c_str());
        XLog_Message(6, 0, "SDK_LOG", "CLocServer: device file of record length %d set aside\n", len);
        // The first Load overwrote head with the header from the file, so the length is put back.
        // With the file renamed, Load finds nothing and takes this head over.
        std::memcpy(head + 4, &len300, 4);
        db.Load(head, nullptr);
        db.SetRecordLength(300);
        return true; // the list is gone from the user's view all the same
    }
    // The converted records are collected apart, because Clear below drops the ones in db that d
    // points to.
    std::vector<SDBDeviceInfo> conv;
    for (const auto& d : db.Records()) {
        const unsigned char* p = d->data;
        const int n = d->len;
        if (n < len) continue;
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof(r));
        // Fields follow one another: id at 0 (32 bytes), name at 32 (128), user at 160 (16),
        // password at 176 (16), port at 192.
        if (len == 204) {
            TextAt(r.Devname, 128, p, n, 32, 128);
            TextAt(r.Devmac, 64, p, n, 0, 32);
            r.nPort = I32At(p + 192);
            LoginAt(r.loginName, p, n, 160);
            LoginAt(r.loginPsw, p, n, 176);
        } else if (len == 236) {
            // As above, but the id takes 64 bytes instead of 32, so each later field sits 32 bytes
            // further on: the port moves from 192 to 224.
            TextAt(r.Devname, 128, p, n, 64, 128);
            TextAt(r.Devmac, 64, p, n, 0, 64);
            r.nPort = I32At(p + 224);
            LoginAt(r.loginName, p, n, 192);
            LoginAt(r.loginPsw, p, n, 208);
        } else {
            TextAt(r.Devname, 128, p, n, 32, 128);
            char first[65];
            TextAt(first, 64, p, n, 0, 32);
            // When the first field is no serial number, the id is read from offset 160 and the
            // port from the text at 192. Text such as 8080 gives 8080; an empty or non-numeric one
            // gives 0 and falls back to the number at 256.
            if (GetDevIdKind(first) != EDEVID_SERIAL) {
                TextAt(r.Devmac, 64, p, n, 160, 32);
                char port[33];
                TextAt(port, 32, p, n, 192, 32);
                int v = std::atoi(port);
                r.nPort = v > 0 ? v : I32At(p + 256);
            } else {
                std::memcpy(r.Devmac, first, 64);
                r.nPort = I32At(p + 256);
            }
            LoginAt(r.loginName, p, n, 224);
            LoginAt(r.loginPsw, p, n, 240);
        }
        conv.push_back(r);
    }
    // Clear also removes the file, so the Load that follows finds none and starts from the fresh
    // head instead of reading the old layout again.
    db.Clear();
    std::memset(head, 0, sizeof(head));
    std::memcpy(head + 4, &len300, 4);
    db.Load(head, nullptr);
    db.SetRecordLength(300);
    for (auto& r : conv) db.Add(&r, sizeof(r));
    db.Save();
    return damaged;
}

// ---------------------------------------------------------------- server

CLocServer::CLocServer(const char* path, int mode) : m_db(path), m_apMode(mode) {
    m_fileDamaged = OpenDeviceFile(m_db);
    MoveClearPasswords();
    std::memset(&m_apDevice, 0, sizeof(m_apDevice));
    CDeviceSettings& s = CDeviceSettings::Instance();
    DeviceCloud()->SetUserInfo(s.AccountUser().c_str(), s.AccountPassword().c_str(), s.AccountUserId(),
                               s.MiHost().c_str(), 80);
}

// A change whose delayed save has not run yet shows as a difference between the two counters and
// is written here.
CLocServer::~CLocServer() {
    Stop();
    XBASIC::XAutoLock g(m_lock);
    if (m_savedCount != m_changeCount) m_db.Save();
}

// Finds the first record of that name and, if out is given, copies it with its password filled in.
// OnAdd calls this with m_lock already held, so m_lock must allow the same thread to take it
// again; DeleteById relies on that too.
bool CLocServer::FindByName(const char* name, SDBDeviceInfo* out) {
    if (!name) return false;
    XBASIC::XAutoLock g(m_lock);
    for (const auto& d : m_db.Records()) {
        auto* r = (const SDBDeviceInfo*)d->data;
        if (d->len >= (int)sizeof(SDBDeviceInfo) && strncmp(r->Devname, name, sizeof(r->Devname)) == 0) {
            if (out) {
                std::memcpy(out, r, sizeof(*out));
                WithPassword(*out);
            }
            return true;
        }
    }
    return false;
}

// Takes no lock itself. The pointer belongs to m_db, so the caller must hold m_lock for as long as
// it uses the result and must not use it after the record is deleted. Records too short for the
// current layout are passed over.
XData* CLocServer::FindById(const char* id) {
    if (!id) return nullptr;
    for (const auto& d : m_db.Records()) {
        auto* r = (const SDBDeviceInfo*)d->data;
        if (d->len >= (int)sizeof(SDBDeviceInfo) && strncmp(r->Devmac, id, sizeof(r->Devmac)) == 0) return d.Get();
    }
    return nullptr;
}

// Saves at once instead of through SaveLater. Deleting the last record removes the file, since
// CStructDB::Save writes no empty one.
void CLocServer::DeleteById(const char* id) {
    XBASIC::XAutoLock g(m_lock);
    XData* d = FindById(id);
    if (!d) return;
    m_db.Delete(d);
    m_db.Save();
}

// Joins a burst of changes into one write. Each call raises the counter and sends it along with a
// timer message, and OnMsg saves only if the counter has not moved since. Three quick changes with
// counts 5, 6 and 7 start three timers; the first two find 7 and do nothing, the third saves. Call
// it with m_lock held.
void CLocServer::SaveLater() {
    m_changeCount++;
    XBASIC::SetTimer(GetHandle(), new XMSG(EMSG_SAVE_RECORD_FILE, 0, 0, 0, nullptr, "", nullptr, m_changeCount, 0),
                     2000);
}

int CLocServer::RecordCount() {
    XBASIC::XAutoLock g(m_lock);
    return (int)m_db.Records().size();
}

// Looks at the message's object itself, then at the four slots of an XRefObjS, and takes the first
// XData found. Null means none was found or it is too short, so a caller may cast the data of a
// result to SDBDeviceInfo. The record is still the message's own.
XData* CLocServer::RecordOf(XMSG* msg) {
    XData* d = dynamic_cast<XData*>(msg->pObject);
    if (!d) {
        if (auto* objs = dynamic_cast<XRefObjS*>(msg->pObject))
            for (int i = 0; i < 4 && !d; i++) d = dynamic_cast<XData*>(objs->objs[i]);
    }
    return (d && d->len >= (int)sizeof(SDBDeviceInfo)) ? d : nullptr;
}

// The reply repeats the request's id, seq and hUser so that the requester can match it. The
// handlers put a device count in param1 for list and import, and 0 or an error code for the
// others.
void CLocServer::Answer(XMSG* req, int param1, XData* records, int param2) {
    XMSG* a = new XMSG(req->id, param1, param2, 0, records ? records->data : nullptr, "", records, req->seq, req->hUser);
    a->sender = GetHandle();
    PostToUI(req->hUser, a);
}

int CLocServer::OnMsg(XMSG* msg) {
    XBASIC::XCallTrace trace("CLocServer::OnMsg", "msgId=%d", msg->id);
    switch (msg->id) {
    case EMSG_SAVE_RECORD_FILE: {
        XBASIC::XAutoLock g(m_lock);
        if (m_changeCount == msg->seq) {
            m_db.Save();
            m_savedCount = m_changeCount;
        }
        return 0;
    }
    case EMSG_SYS_GET_DEV_INFO_BY_USER: OnLogin(msg); return 0;
    // Nothing to register or change without an account server: say so.
    case EMSG_SYS_USER_REGISTER:
    case EMSG_SYS_PSW_CHANGE: Answer(msg, EE_FAILED, nullptr); return 0;
    case EMSG_SYS_ADD_DEVICE: OnAdd(msg); return 0;
    case EMSG_SYS_CHANGEDEVINFO: OnChange(msg); return 0;
    case EMSG_SYS_DELETE_DEV: OnDelete(msg); return 0;
    case EMSG_SYS_LOCAL_IMPORT: OnImport(msg); return 0;
    default: return XBASIC::CMSGObject::OnMsg(msg);
    }
}

void CLocServer::OnLogin(XMSG* msg) {
    XBASIC::XAutoLock g(m_lock);
    std::vector<SDBDeviceInfo> out;
    CDataCenter* dc = CDataCenter::Instance();
    if (m_apMode) {
        // In this mode the list is the one device set by the last OnAdd, or a zeroed record before
        // that.
        out.push_back(m_apDevice);
    } else {
        std::vector<std::string> found;
        for (const auto& d : m_db.Records()) {
            SDBDeviceInfo r;
            std::memcpy(&r, d->data, sizeof(r));
            r.Devmac[63] = 0;
            WithPassword(r);
            LogRecord("DBINFO>>>Devname:[%s], Devmac:[%s], devIP:[%s], nPort:[%d], loginName:[%s], loginPsw:[%s], "
                      "nType:[%d]\n",
                      r);
            // The numbers run on from one list to the next, so a device gets a new nID at each
            // request; do not use it as a lasting key.
            r.nID = m_nextIndex++;
            if (dc && IsSerialNumber(r.Devmac) && dc->GetSearchResult(r.Devmac, nullptr) == 0) found.push_back(r.Devmac);
            out.push_back(r);
        }
        if (!found.empty()) DeviceCloud()->GetDevsAuthCode(found);
    }
    // An empty list is passed on as well, so that the data centre does not keep devices from an
    // earlier one.
    if (dc) dc->SetDevList(out.data(), (int)out.size());
    if (out.empty()) {
        Answer(msg, 0, nullptr);
        return;
    }
    auto* d = new XData(out.data(), (int)(out.size() * sizeof(SDBDeviceInfo)), 1);
    Answer(msg, (int)out.size(), d, 1);
}

void CLocServer::OnAdd(XMSG* msg) {
    XData* d = RecordOf(msg);
    if (!d) {
        Answer(msg, EE_PARAM, nullptr);
        return;
    }
    auto* r = (SDBDeviceInfo*)d->data;
    // The texts come from the caller and are used as C strings below, so their last bytes are
    // forced to NUL in the message's own record.
    r->Devmac[63] = 0;
    r->Devname[127] = 0;
    int result = 0;
    XBASIC::XAutoLock g(m_lock);
    CDataCenter* dc = CDataCenter::Instance();
    if (m_apMode) {
        SDBDeviceInfo s;
        // A device of a known name takes the stored password and address in place of those in the
        // request. Nothing is added to the file.
        if (FindByName(r->Devname, &s)) {
            std::memcpy(r->loginPsw, s.loginPsw, sizeof(r->loginPsw));
            std::memcpy(r->devIP, s.devIP, sizeof(r->devIP));
            m_apDevice = *r;
        } else {
            if (dc) dc->SetDevList(r, 1);
            m_apDevice = *r;
            // Only the copy for the file loses its password; the data centre, OnAddDevice and the
            // reply use the full record.
            const SDBDeviceInfo kept = ForFile(*r);
            m_db.Add(&kept, sizeof(kept));
            SaveLater();
            OnAddDevice(r);
        }
    } else if (FindById(r->Devmac)) {
        result = EE_OBJ_EXIST;
    } else {
        const SDBDeviceInfo kept = ForFile(*r);
        m_db.Add(&kept, sizeof(kept));
        SaveLater();
        OnAddDevice(r);
    }
    Answer(msg, result, d);
}

// Replaces the stored record as a whole, so the request must carry each field, not just the
// changed ones. With a keeper set, a blank password in the request also makes the keeper forget
// the old one. An unknown device is answered with EE_FAILED.
void CLocServer::OnChange(XMSG* msg) {
    XData* d = RecordOf(msg);
    if (!d) {
        Answer(msg, EE_PARAM, nullptr);
        return;
    }
    auto* r = (SDBDeviceInfo*)d->data;
    r->Devmac[63] = 0;
    r->Devname[127] = 0;
    XBASIC::XAutoLock g(m_lock);
    XData* s = nullptr;
    if (m_apMode) {
        for (const auto& x : m_db.Records())
            if (strncmp(((SDBDeviceInfo*)x->data)->Devname, r->Devname, 128) == 0) {
                s = x.Get();
                break;
            }
    } else {
        s = FindById(r->Devmac);
    }
    int result = EE_FAILED;
    if (s) {
        const SDBDeviceInfo kept = ForFile(*r);
        std::memcpy(s->data, &kept, sizeof(kept));
        SaveLater();
        if (CDataCenter* dc = CDataCenter::Instance()) dc->ChangeDevInfo(r);
        result = 0;
    }
    XLog_Message(3, 0, "SDK_LOG", "EMSG_SYS_CHANGEDEVINFO[%.64s:%s,%s]\n", r->Devmac,
                 OS::FieldText(r->loginName, sizeof(r->loginName)).c_str(), "***");
    Answer(msg, result, d);
}

// The id comes from an XString object if there is one with text, otherwise from the message text.
// It is copied into a local string, so it outlasts the record. With m_apMode set nothing is
// deleted and the answer is EE_FAILED.
void CLocServer::OnDelete(XMSG* msg) {
    std::string id;
    if (auto* s = dynamic_cast<XString*>(msg->pObject)) id = s->Get(0);
    if (id.empty()) id = msg->str;
    int result = EE_FAILED;
    XBASIC::XAutoLock g(m_lock);
    if (!m_apMode && !id.empty() && FindById(id.c_str())) {
        if (CDataCenter* dc = CDataCenter::Instance()) {
            dc->RemoveDevInfo(id.c_str());
            dc->DelDevice(id.c_str());
            dc->SetDevPassword(id.c_str(), "", "");
        }
        DeleteById(id.c_str());
        {
            std::lock_guard<std::mutex> k(g_keeperLock);
            if (g_keeper.forget) g_keeper.forget(g_keeper.ctx, kDeviceKind, id.c_str());
        }
        OnDeleteDevice(id.c_str());
        result = 0;
    }
    Answer(msg, result, nullptr);
}

// Takes over the devices of another file that are not in the list yet and answers with only those.
// A file of five devices, two of them known, is answered with 3 and three records.
void CLocServer::OnImport(XMSG* msg) {
    if (!msg->str || std::strlen(msg->str) < 2) {
        msg->param1 = EE_PARAM;
        PostToUI(msg->hUser, msg);
        return;
    }
    XBASIC::XAutoLock g(m_lock);
    if (m_apMode) {
        Answer(msg, 0, nullptr);
        return;
    }
    std::vector<SDBDeviceInfo> take;
    {
        CStructDB other(msg->str);
        // This can change the imported file itself: an older layout is rewritten in place, an
        // unknown one renamed.
        OpenDeviceFile(other);
        for (const auto& d : other.Records()) {
            if (d->len < (int)sizeof(SDBDeviceInfo)) continue;
            SDBDeviceInfo r;
            std::memcpy(&r, d->data, sizeof(r));
            r.Devmac[63] = 0;
            // The password has to be back in the record before ForFile sees it below; a blank one
            // would make the keeper forget what it holds for this id.
            WithPassword(r);
            XLog_Message(3, 0, "SDK_LOG", "old, Devmac[%s], Devname[%.127s], devIP[%.63s], loginName[%.16s], nPort[%d]",
                         r.Devmac, r.Devname, r.devIP, r.loginName, r.nPort);
            if (FindById(r.Devmac)) continue;
            take.push_back(r);
        }
    }
    if (take.empty()) {
        Answer(msg, 0, nullptr);
        return;
    }
    CDataCenter* dc = CDataCenter::Instance();
    std::vector<std::string> found;
    for (size_t i = 0; i < take.size(); i++) {
        SDBDeviceInfo& r = take[i];
        if (dc) dc->AddDevInfo(&r);
        const SDBDeviceInfo kept = ForFile(r);
        m_db.Add(&kept, sizeof(kept));
        XLog_Message(3, 0, "SDK_LOG", "size[%d], Devmac[%s], Devname[%.127s], devIP[%.63s], loginName[%.16s], nPort[%d]",
                     (int)i, r.Devmac, r.Devname, r.devIP, r.loginName, r.nPort);
        if (dc && IsSerialNumber(r.Devmac) && dc->GetSearchResult(r.Devmac, nullptr) == 0) found.push_back(r.Devmac);
    }
    if (!found.empty()) DeviceCloud()->GetDevsAuthCode(found);
    // One delayed save covers all the records added in the loop.
    SaveLater();
    auto* d = new XData(take.data(), (int)(take.size() * sizeof(SDBDeviceInfo)), 1);
    Answer(msg, (int)take.size(), d);
}

} // namespace TESKSDK_LIB
