/*
 * Serves account requests: login, device list refresh, adding, changing and deleting devices,
 * registration and passwords. CServer::OnMsg takes a busy slot and hands the message with a shared
 * state object to a worker; the worker makes the web call chosen by the message id, posts the
 * answer and gives the slot back. Login and refresh both read the device list over HTTP, and login
 * also fills the data center and starts the transport. Account name and password live in the
 * shared state under its lock, which the code here holds for short copies and not across a web
 * call.
 */
#include "ZQAccountAPI/CServer.h"
#include "CServerCore.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "ZQAccountAPI/AccountActions.h"
#include "ZQAccountAPI/DevListWebService.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "cloud/CAppConfig.h"
#include "device/CDataCenter.h"
#include "device/DeviceUtil.h"
#include "device/IDeviceCloud.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "base/XWorkers.h"

using namespace ZQAccountAPI;

namespace TESKSDK_LIB {

using namespace server_core;

namespace {

// Workers write the user id while other threads may read it through GetUserId, so g_userId is
// touched only under this lock.
std::mutex g_userIdLock;
std::string g_userId;

void SetUserId(const std::string& id) {
    std::lock_guard<std::mutex> g(g_userIdLock);
    g_userId = id;
}

// kFetchRoom is both the size of the list buffers and the most devices taken from one reply.
enum { kFetchRoom = 100, kLoginTimeoutMs = 8000 };

// Finds the device record in a message: the attached object itself, or the first XData among the
// four objects of an XRefObjS. Anything shorter than SDBDeviceInfo gives null, so callers may cast
// the data without checking its length again.
XData* RecordOf(XMSG* m) {
    XData* d = dynamic_cast<XData*>(m->pObject);
    if (!d)
        if (auto* r = dynamic_cast<XRefObjS*>(m->pObject))
            for (int k = 0; k < 4 && !d; k++) d = dynamic_cast<XData*>(r->objs[k]);
    return d && d->len >= (int)sizeof(SDBDeviceInfo) ? d : nullptr;
}

// Carries the request's id, seq and hUser back, so the caller can match the answer; a null rec
// gives an answer with the result alone.
void AnswerRecord(XMSG* req, int result, XData* rec) {
    XMSG* a = new XMSG(req->id, result, 0, 0, rec ? rec->data : nullptr, "", rec, req->seq, req->hUser);
    PostToUI(req->hUser, a);
}

// Reads digits up to the first other character: "123x" gives 123, and an empty text gives 0.
int LeadingInt(const char* s) { return (int)std::strtol(s, nullptr, 10); }

// Cuts a text that is too long and ends it with a NUL, so 8 bytes hold 7 characters. A null source
// gives an empty text.
void CopyText(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// The account's list from the MI server into buffers of kFetchRoom entries; refusals (when
// asked) gets each item's login refusal: 0, or the code of the field its record cannot hold.
int FetchList(SDevListItem* items, SDevAuthCodeInfo* codes, const std::string& user, const std::string& pwd,
              SZString* userId, std::vector<int>* refusals = nullptr) {
    if (!items || !codes) return -99989;
    const std::string enc = ZQAccountAPI::UrlEncode(user.c_str());
    std::vector<SDevListEntry> all;
    const int r = GetDevList_ByUserName_Http(all, enc.c_str(), pwd.c_str(), *userId, kLoginTimeoutMs);
    if (r < 0) return r;
    // More devices than the buffers hold are cut off: with r = 130 the first 100 are copied and
    // 100 is returned.
    const int n = r < kFetchRoom ? r : kFetchRoom;
    if (refusals) refusals->assign((size_t)n, 0);
    for (int i = 0; i < n; i++) {
        const SDevListEntry& e = all[(size_t)i];
        items[i] = e.item;
        codes[i] = e.codes;
        if (refusals && e.error != 0) (*refusals)[(size_t)i] = e.tooLong == 1 ? EE_USER_TOO_LONG : EE_PASSWORD_TOO_LONG;
    }
    return n;
}

// Gives the account to the account API client (signing of its requests) with the MI host.
void ShareAccount(const std::string& user, const std::string& pwd, const char* userId) {
    // The default port follows the scheme the MI server is reached by.
    const SServiceAddr mi = ResolveService("MI_SERVER", "Host.MI", 80);
    const std::string enc = ZQAccountAPI::UrlEncode(user.c_str());
    IZQAccount::Instance()->SetUserInfo(enc.c_str(), pwd.c_str(), userId, mi.host.c_str(), mi.port);
}

// Runs only after a login that returned devices, since the block needs the user id that came with
// the list.
void StartTransport(const std::string& user, const std::string& pwd, const std::string& userId) {
    SZString host;
    int port = 6604;
    CAppConfig::Instance()->GetServer("TPS_ACCESS", host, port, "127.0.0.1", 6604);
    const std::vector<unsigned char> b = CServer::TransportStartBlock(user, pwd, userId, host.c_str());
    MNetSDK::PostMsg(MNetSDK::GetServerHandle(1), CDataCenter::Handle(), MNetSDK::ECMD_START_STARTSERVER, 0, 10000,
                     nullptr, b.data(), (int)b.size(), 0);
}

// Asks for the codes that the list did not carry (pms, css, dss, tps, rps), per serial.
void GrantMissingCodes(int count, std::vector<SDevListItem> items, std::vector<SDevAuthCodeInfo> codes) {
    // Runs on its own worker after the login was answered, so it owns both lists. Entries without
    // a serial number are passed over; a device lacking css and tps gets one call with "css,tps,".
    for (int i = 0; i < count; i++) {
        if (!IsSerialNumber(items[i].serial)) continue;
        const SDevAuthCodeInfo& c = codes[i];
        std::string list;
        if (!c.pms[0]) list += "pms,";
        if (!c.css[0]) list += "css,";
        if (!c.dss[0]) list += "dss,";
        if (!c.tps[0]) list += "tps,";
        if (!c.rps[0]) list += "rps,";
        if (!list.empty()) IZQAccount::Instance()->ApplyAuthCodes(items[i].serial, list.c_str(), 0);
    }
}

// Port and type arrive as text and are stored as int here; AddItemFromRecord and ChangeDevice turn
// them back.
SDBDeviceInfo RecordFromItem(const SDevListItem& it) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof(r));
    CopyText(r.Devmac, sizeof(r.Devmac), it.serial);
    CopyText(r.Devname, sizeof(r.Devname), it.name);
    CopyText(r.devIP, sizeof(r.devIP), it.host);
    // A 16-byte user or password fills its field without a NUL.
    OS::FieldCopy(r.loginName, sizeof(r.loginName), it.user);
    OS::FieldCopy(r.loginPsw, sizeof(r.loginPsw), it.password);
    r.nPort = LeadingInt(it.port);
    r.nType = LeadingInt(it.type);
    return r;
}

// Order matters here: the list is fetched first, and the stored credentials, user id and data
// center change only when that worked. A request with fewer than two texts, or an empty first one,
// logs in with the stored credentials.
void Login(CServer::State& st, XMSG* req) {
    std::string user, pwd;
    st.Credentials(&user, &pwd);
    bool newUser = true;
    if (TextCount(req) >= 2 && !TextAt(req, 0).empty()) {
        std::lock_guard<std::mutex> g(st.lock);
        // The same name while logged in means a repeated login: the existing devices are then not
        // deleted and only the list is set again.
        newUser = !st.loggedIn || TextAt(req, 0) != st.user;
        user = TextAt(req, 0);
        pwd = TextAt(req, 1);
    }
    std::vector<SDevListItem> items(kFetchRoom);
    std::vector<SDevAuthCodeInfo> codes(kFetchRoom);
    std::vector<int> refusals;
    SZString userId;
    const int n = Call(2, false, [&] {
        // Clearing inside the lambda gives every run empty buffers, so a failed try cannot leave
        // entries behind for the next.
        std::memset(items.data(), 0, items.size() * sizeof(SDevListItem));
        std::memset(codes.data(), 0, codes.size() * sizeof(SDevAuthCodeInfo));
        userId = "";
        return FetchList(items.data(), codes.data(), user, pwd, &userId, &refusals);
    });
    if (n < 0) {
        AnswerPlain(req, n);
        return;
    }
    // The login succeeded: only now do the new credentials replace the stored ones.
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.user = user;
        st.password = pwd;
    }
    SetUserId(userId.c_str());
    ShareAccount(user, pwd, userId.c_str());
    CDataCenter* dc = CDataCenter::Instance();
    if (n == 0) {
        // Another account without devices: the previous account's devices must not stay.
        if (newUser && dc) {
            dc->DelAllDevice();
            dc->ClearDevList();
        }
        AnswerPlain(req, 0);
        return;
    }
    const int count = n > kFetchRoom ? kFetchRoom : n;
    StartTransport(user, pwd, userId.c_str());
    std::vector<SDBDeviceInfo> recs((size_t)count);
    for (int i = 0; i < count; i++) {
        recs[(size_t)i] = RecordFromItem(items[(size_t)i]);
        if (IsSerialNumber(recs[(size_t)i].Devmac))
            IZQAccount::Instance()->SetDevAuthCodeInfo(recs[(size_t)i].Devmac, codes[(size_t)i]);
    }
    // The old account's devices go before the new list is set below. loggedIn needs setting only
    // here, because newUser is false only when it was set already.
    if (newUser) {
        if (dc) dc->DelAllDevice();
        std::lock_guard<std::mutex> g(st.lock);
        st.loggedIn = 1;
    }
    if (dc) {
        dc->SetDevList(recs.data(), count);
        // An item whose user or password its record could not hold came with both empty:
        // its device is refused a login in words, never sent an empty or default one.
        for (int i = 0; i < count && i < (int)refusals.size(); i++)
            if (refusals[(size_t)i]) dc->SetLoginRefusal(recs[(size_t)i].Devmac, refusals[(size_t)i]);
    }
    auto* d = new XData(recs.data(), (int)(recs.size() * sizeof(SDBDeviceInfo)), 1);
    XMSG* a = new XMSG(req->id, count, 1, 0, d->data, "", d, req->seq, req->hUser);
    PostToUI(req->hUser, a);
    // The lists are moved away here, so nothing after this line may use them. Asking for missing
    // codes can take one call per device, and the answer above does not wait for it.
    XBASIC::StartWorker(GrantMissingCodes, count, std::move(items), std::move(codes));
}

// Reads the list again and answers with the serials alone; the data center's devices are not
// touched. Credentials in the request are stored only when none are stored yet, and a request
// without them uses the stored ones.
void Refresh(CServer::State& st, XMSG* req) {
    std::string user, pwd;
    if (TextCount(req) >= 2 && !TextAt(req, 0).empty()) {
        user = TextAt(req, 0);
        pwd = TextAt(req, 1);
        std::lock_guard<std::mutex> g(st.lock);
        if (st.user.empty()) {
            st.user = user;
            st.password = pwd;
        }
    }
    // Read after the block above, so credentials stored just now count as the stored ones in the
    // comparison below.
    std::string storedUser, storedPwd;
    st.Credentials(&storedUser, &storedPwd);
    if (user.empty()) {
        user = storedUser;
        pwd = storedPwd;
    }
    std::vector<SDevListItem> items(kFetchRoom);
    std::vector<SDevAuthCodeInfo> codes(kFetchRoom);
    SZString userId;
    const int n = FetchList(items.data(), codes.data(), user, pwd, &userId);
    // A list fetched for some other account must not replace the user id and signing data of the
    // stored one.
    if (user == storedUser) {
        SetUserId(userId.c_str());
        ShareAccount(user, pwd, userId.c_str());
    }
    std::string serials;
    // Serials are joined as "A;B;". A negative n skips the loop, so the answer carries the error
    // code and an empty text.
    for (int i = 0; i < n && i < kFetchRoom; i++)
        if (IsSerialNumber(items[(size_t)i].serial)) serials += std::string(items[(size_t)i].serial) + ";";
    XBASIC::PostNew(req->hUser, 5061, n, 0, 0, serials.c_str(), nullptr, 0, 0, -1);
}

void AddDevice(CServer::State& st, XMSG* req) {
    XData* d = RecordOf(req);
    if (!d) {
        AnswerRecord(req, -99999, nullptr);
        return;
    }
    // r points into the data of the request, which the worker holds until the end of Handle, so it
    // stays valid across the web call.
    auto* r = (SDBDeviceInfo*)d->data;
    const SDevAddItem item = CServer::AddItemFromRecord(*r);
    std::string user, pwd;
    st.Credentials(&user, &pwd);
    const std::string enc = ZQAccountAPI::UrlEncode(user.c_str()), uid = CServer::GetUserId();
    const int res = Call(2, true, [&] {
        // A copy per run keeps changes made by the call out of a later run.
        SDevAddItem copy = item;
        return Add_Device_Http(copy, enc.c_str(), pwd.c_str(), uid.c_str(), kLoginTimeoutMs);
    });
    // CAccountServer hears of the device only once the web service has accepted it.
    if (res >= 0) CAccountServer::OnAddDevice(r);
    AnswerRecord(req, res, d);
}

// Unlike adding, this makes one direct call without the Call wrapper, and the data center takes
// the record only when the result is not negative.
void ChangeDevice(CServer::State& st, XMSG* req) {
    XData* d = RecordOf(req);
    if (!d) {
        AnswerRecord(req, -99999, nullptr);
        return;
    }
    auto* r = (SDBDeviceInfo*)d->data;
    SDevListItem item;
    std::memset(&item, 0, sizeof(item));
    // A text field of the record may be full to its last byte without a NUL, so strnlen bounds the
    // read to 128 or 64 bytes before the copy.
    CopyText(item.name, sizeof(item.name), std::string(r->Devname, strnlen(r->Devname, 128)).c_str());
    CopyText(item.serial, sizeof(item.serial), std::string(r->Devmac, strnlen(r->Devmac, 64)).c_str());
    CopyText(item.user, sizeof(item.user), OS::FieldText(r->loginName, sizeof(r->loginName)).c_str());
    CopyText(item.password, sizeof(item.password), OS::FieldText(r->loginPsw, sizeof(r->loginPsw)).c_str());
    CopyText(item.host, sizeof(item.host), std::string(r->devIP, strnlen(r->devIP, 64)).c_str());
    std::snprintf(item.port, sizeof(item.port), "%d", r->nPort);
    std::snprintf(item.type, sizeof(item.type), "%d", r->nType);
    std::string user, pwd;
    st.Credentials(&user, &pwd);
    const std::string enc = ZQAccountAPI::UrlEncode(user.c_str()), uid = CServer::GetUserId();
    const int res = ChangeDevInfo_Http(item, enc.c_str(), pwd.c_str(), uid.c_str(), kLoginTimeoutMs);
    if (res >= 0)
        if (CDataCenter* dc = CDataCenter::Instance()) dc->ChangeDevInfo(r);
    AnswerRecord(req, res, d);
}

// The first text names the device; OnDeleteDevice waits for a result of 0 or more, so a refused
// deletion is not carried out locally.
void DeleteDevice(CServer::State& st, XMSG* req) {
    const std::string id = TextAt(req, 0);
    std::string user, pwd;
    st.Credentials(&user, &pwd);
    const std::string enc = ZQAccountAPI::UrlEncode(user.c_str()), uid = CServer::GetUserId();
    const int res = Call(2, false, [&] { return Delete_Dev_Http(id.c_str(), enc.c_str(), pwd.c_str(), uid.c_str()); });
    if (res >= 0) CAccountServer::OnDeleteDevice(id.c_str());
    AnswerPlain(req, res);
}

// The account actions of the web service. Returns false for an id it does not serve.
bool AccountAction(CServer::State& st, XMSG* req) {
    // Settings and credentials are copied under the lock once, so the web calls below run without
    // it and see one consistent set.
    std::string site, source, lang, user, pwd;
    int port;
    {
        std::lock_guard<std::mutex> g(st.lock);
        site = st.siteHost;
        port = st.sitePort;
        source = st.source;
        lang = st.language;
        user = st.user;
        pwd = st.password;
    }
    const char* h = site.c_str();
    auto t = [&](int i) { return TextAt(req, i); };
    const std::string t0 = t(0), t1 = t(1), t2 = t(2), t3 = t(3), t4 = t(4), t5 = t(5), t6 = t(6);
    // Some ids use the message's plain str instead of its list of texts; null counts as empty.
    const std::string text = req->str ? req->str : "";
    SZString reply;
    int r;
    switch (req->id) {
    case 5001:
        r = Call(2, true, [&] { return AS_NoValidatedRegister(h, port, t0.c_str(), t1.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5003:
        r = Call(2, true, [&] { return AS_EditPwd(h, port, t0.c_str(), t1.c_str(), t2.c_str(), reply); });
        if (r == 0) {
            // The stored password follows a successful change of the stored account's password.
            std::lock_guard<std::mutex> g(st.lock);
            if (st.user == t0) st.password = t2;
        }
        AnswerText(req, r, reply);
        return true;
    case 5010:
        AnswerPlain(req, Call(2, true, [&] { return AS_SendMsg(h, port, t1.c_str(), source.c_str()); }));
        return true;
    case 5011:
        AnswerPlain(req, Call(2, true, [&] {
                        return AS_PhoneRegister(h, port, t3.c_str(), t2.c_str(), t0.c_str(), t1.c_str());
                    }));
        return true;
    // Same web call as 5003, but success makes this account the stored one, name included, and the
    // answer has no reply text.
    case 5013:
        r = Call(2, true, [&] { return AS_EditPwd(h, port, t0.c_str(), t1.c_str(), t2.c_str(), reply); });
        if (r == 0) {
            std::lock_guard<std::mutex> g(st.lock);
            st.user = t0;
            st.password = t2;
        }
        AnswerPlain(req, r);
        return true;
    case 5014:
        r = Call(2, true, [&] { return AS_SendFindPwdCode(h, port, text.c_str(), source.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5015:
        r = AS_CheckFindPwdCode(h, port, t0.c_str(), t1.c_str(), reply);
        AnswerText(req, r, reply);
        return true;
    case 5016:
        AnswerPlain(req, Call(2, true, [&] { return AS_ResetPwd(h, port, t0.c_str(), t1.c_str(), t2.c_str(), reply); }));
        return true;
    case 5038: {
        const std::string enc = ZQAccountAPI::UrlEncode(text.c_str());
        AnswerPlain(req, Call(2, true, [&] { return GetPassWordByEmail(enc.c_str()); }));
        return true;
    }
    // The text is sent along with the stored user name, which the request does not have to carry.
    case 5039:
        r = AS_CheckPwd(h, port, text.c_str(), user.c_str(), reply);
        AnswerText(req, r, reply);
        return true;
    case 5041:
        r = Call(2, true, [&] { return AS_SendEmailCode(h, port, t0.c_str(), source.c_str(), lang.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5042:
        r = Call(2, true, [&] {
            return AS_EmailRegister(h, port, t2.c_str(), t3.c_str(), t0.c_str(), t1.c_str(), reply);
        });
        AnswerText(req, r, reply);
        return true;
    case 5043:
        r = Call(2, true,
                 [&] { return AS_SendCodeForEmail(h, port, t0.c_str(), source.c_str(), lang.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5044:
        r = Call(2, false, [&] { return AS_CheckCodeForEmail(h, port, t0.c_str(), t1.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5045:
        r = Call(2, true, [&] { return AS_ResetPwdByEmail(h, port, t0.c_str(), t1.c_str(), t2.c_str(), reply); });
        if (r == 0) {
            std::lock_guard<std::mutex> g(st.lock);
            // Here t1 becomes the stored password, where 5003 and 5013 take t2.
            if (st.user == t0) st.password = t1;
        }
        AnswerPlain(req, r);
        return true;
    case 5046:
        r = Call(2, false, [&] { return AS_HasUsername(h, port, text.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5047:
        r = AS_SysLogout(h, port, reply);
        AnswerText(req, r, reply);
        return true;
    case 5048:
        r = Call(2, true, [&] { return AS_NoValidatedRegister(h, port, t0.c_str(), t1.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5049:
        r = AS_GetUserInfo(h, port, t0.c_str(), t1.c_str(), reply);
        AnswerText(req, r, reply);
        return true;
    case 5050:
        r = Call(2, true, [&] {
            return AS_SendBindingPhoneCode(h, port, t0.c_str(), t1.c_str(), t2.c_str(), source.c_str(), reply);
        });
        AnswerText(req, r, reply);
        return true;
    case 5051:
        r = Call(2, true,
                 [&] { return AS_BindingPhone(h, port, t2.c_str(), t3.c_str(), t0.c_str(), t1.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5054:
        r = Call(2, true, [&] {
            return AS_SendBindingEmailCode(h, port, t0.c_str(), t1.c_str(), t2.c_str(), source.c_str(), lang.c_str(),
                                           reply);
        });
        AnswerText(req, r, reply);
        return true;
    case 5055:
        r = Call(2, true,
                 [&] { return AS_BindingEmail(h, port, t2.c_str(), t3.c_str(), t0.c_str(), t1.c_str(), reply); });
        AnswerText(req, r, reply);
        return true;
    case 5056: {
        const SRegisterExtend ex{t4.c_str(), t5.c_str(), t6.c_str()};
        AnswerPlain(req, Call(2, true, [&] {
                        return AS_PhoneRegisterExtend(h, port, t3.c_str(), t2.c_str(), t0.c_str(), t1.c_str(), ex);
                    }));
        return true;
    }
    case 5057: {
        const SRegisterExtend ex{t4.c_str(), t5.c_str(), t6.c_str()};
        r = Call(2, true, [&] {
            return AS_EmailRegisterExtend(h, port, t2.c_str(), t3.c_str(), t0.c_str(), t1.c_str(), ex, reply);
        });
        AnswerText(req, r, reply);
        return true;
    }
    // The extension texts start at index 2 here, because only t0 and t1 come before them; in 5056
    // and 5057 they start at 4.
    case 5058: {
        const SRegisterExtend ex{t2.c_str(), t3.c_str(), t4.c_str()};
        r = Call(2, true, [&] { return AS_NoValidatedRegisterExtend(h, port, t0.c_str(), t1.c_str(), ex, reply); });
        AnswerText(req, r, reply);
        return true;
    }
    default: return false;
    }
}

// This list must match the cases in Handle and AccountAction: an id missing here goes to the base
// class in OnMsg and never reaches a worker.
bool Serves(int id) {
    switch (id) {
    case 5000: case 5001: case 5003: case 5004: case 5005: case 5006: case 5010: case 5011: case 5013:
    case 5014: case 5015: case 5016: case 5038: case 5039: case 5041: case 5042: case 5043: case 5044:
    case 5045: case 5046: case 5047: case 5048: case 5049: case 5050: case 5051: case 5054: case 5055:
    case 5056: case 5057: case 5058: case 5061:
        return true;
    default: return ServesSquare(id);
    }
}

// Worker body for one request. The shared pointer keeps the state alive if the CServer is
// destroyed meanwhile, and LeaveBusy must run once per request to undo the TryEnterBusy in OnMsg.
void Handle(std::shared_ptr<CServer::State> st, XAutoRef<XMSG> hold) {
    XMSG* req = hold.Get();
    switch (req->id) {
    case 5000: Login(*st, req); break;
    case 5061: Refresh(*st, req); break;
    case 5004: AddDevice(*st, req); break;
    case 5005: ChangeDevice(*st, req); break;
    case 5006: DeleteDevice(*st, req); break;
    default:
        if (!AccountAction(*st, req)) SquareRequest(*st, req);
        break;
    }
    // The request is let go before the slot is freed, so this worker no longer holds its message
    // once another can start.
    hold.Reset();
    XBASIC::LeaveBusy();
}

} // namespace

CServer::CServer(const char* serverList, int port)
    : CAccountServer(), m_state(std::make_shared<State>()) {
    StoreStrAttr(ATTR_SERVER_LIST, serverList ? serverList : "");
    StoreIntAttr(ATTR_SERVER_PORT, port);
    // Default ports follow the schemes the services are reached by (443 for HTTPS, else 80).
    const SServiceAddr site = ResolveService("VANTOR", "Host.Web", 80);
    m_state->siteHost = site.host;
    m_state->sitePort = site.port;
    const SServiceAddr square = ResolveService("SQUARE", "Host.Square", 80);
    m_state->squareHost = square.host;
    m_state->squarePort = square.port;
    // Without a data center, source and language keep their initial values, and the account
    // requests send them so.
    if (CDataCenter* dc = CDataCenter::Instance()) {
        SZString s;
        dc->GetSource(&s);
        m_state->source = s.c_str();
        dc->GetLanguage(&s);
        m_state->language = s.c_str();
    }
}

CServer::~CServer() {}

// Builds the raw bytes of SNetServerParam. The struct is zeroed first, so the unused ends of its
// fields have a fixed content, and texts too long for a field are cut.
std::vector<unsigned char> CServer::TransportStartBlock(const std::string& user, const std::string& pwd,
                                                       const std::string& userId, const std::string& host) {
    MNetSDK::SNetServerParam b;
    std::memset(&b, 0, sizeof(b));
    b.flag = 1;
    CopyText(b.user, sizeof(b.user), user.c_str());
    CopyText(b.password, sizeof(b.password), pwd.c_str());
    CopyText(b.userId, sizeof(b.userId), userId.c_str());
    CopyText(b.host, sizeof(b.host), host.c_str());
    b.port = 6604;
    const auto* p = (const unsigned char*)&b;
    return std::vector<unsigned char>(p, p + sizeof(b));
}

SDevAddItem CServer::AddItemFromRecord(const SDBDeviceInfo& r) {
    SDevAddItem item;
    std::memset(&item, 0, sizeof(item));
    CopyText(item.serial, sizeof(item.serial), std::string(r.Devmac, strnlen(r.Devmac, 64)).c_str());
    CopyText(item.name, sizeof(item.name), std::string(r.Devname, strnlen(r.Devname, 128)).c_str());
    CopyText(item.host, sizeof(item.host), std::string(r.devIP, strnlen(r.devIP, 64)).c_str());
    // An empty address is replaced by the all-zero one, so the host field is never sent blank.
    if (!item.host[0]) CopyText(item.host, sizeof(item.host), "0.0.0.0");
    std::snprintf(item.port, sizeof(item.port), "%d", r.nPort);
    CopyText(item.user, sizeof(item.user), OS::FieldText(r.loginName, sizeof(r.loginName)).c_str());
    CopyText(item.password, sizeof(item.password), OS::FieldText(r.loginPsw, sizeof(r.loginPsw)).c_str());
    std::snprintf(item.type, sizeof(item.type), "%d", r.nType);
    return item;
}

std::string CServer::GetUserId() {
    std::lock_guard<std::mutex> g(g_userIdLock);
    return g_userId;
}

// Does no web call itself, so message handling is not held up by the network: it sorts the
// messages and hands the served ones to a worker.
int CServer::OnMsg(XMSG* msg) {
    XBASIC::XCallTrace trace("CServer::OnMsg", "msgId=%d", msg->id);
    if (msg->id == XBASIC::EOBJ_MSG_INT_ATTR_CHANGED) return 0;
    if (msg->id == XBASIC::EOBJ_MSG_STR_ATTR_CHANGED) {
        if (msg->param1 == ATTR_SERVER_CHANGE) {
            char host[256] = {0};
            int port = 0;
            // Both parts must parse: "srv 81" gives host srv and port 81, while "srv" alone yields
            // one value and is ignored. The 255 in the format leaves one byte of host for the NUL.
            // Nothing is stored when both values are unchanged.
            if (std::sscanf(msg->str ? msg->str : "", "%255s %d", host, &port) == 2 &&
                (!(GetStrAttr(ATTR_SERVER_LIST) == host) || GetIntAttr(ATTR_SERVER_PORT) != port)) {
                StoreStrAttr(ATTR_SERVER_LIST, host);
                StoreIntAttr(ATTR_SERVER_PORT, port);
            }
        }
        return 0;
    }
    if (!Serves(msg->id)) return XBASIC::CMSGObject::OnMsg(msg);
    if (!XBASIC::TryEnterBusy()) {
        // Both slots taken: the request comes back a little later, unchanged.
        XBASIC::SetTimer(GetHandle(), msg, kBusyRetryMs); // the timer holds its own reference
        return 0;
    }
    // The worker gets its own references to state and message, so both outlive this call. From
    // here on Handle is in charge of giving the slot back.
    XBASIC::StartWorker(Handle, m_state, XAutoRef<XMSG>(msg));
    return 0;
}

} // namespace TESKSDK_LIB
