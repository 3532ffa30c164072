/*
 * Turns plain function calls into objects and messages of the XBASIC runtime. A connect call
 * builds a link first, then either wraps it in a new device or hands it to an existing one, and
 * the caller keeps only an integer handle. Requests are posted to such a handle under a fresh
 * request sequence, which the caller gets back to match the later answer. The login settings, mode
 * word and active device id are process-wide, share one lock and are read out by value.
 */
#include "netsdk/NetSDK.h"
#include <cstring>
#include "base/XBasic.h"
#include "base/XLock.h"
#include "base/XLog.h"
#include "base/XValues.h"
#include "netsdk/CNet.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NetIPProtocol.h"

namespace MNetSDK {

namespace {

// A function-local static is built on first use, so the lock exists even when a caller runs during
// static initialisation.
XBASIC::CLock& ParamLock() {
    static XBASIC::CLock lock;
    return lock;
}
SNetSDKParam g_param{};
std::string g_modeWord = "NetLogin_";
std::string g_activeDevice;

} // namespace

// Replaces the whole parameter block; null resets it to zeros. The mode word and the active device
// are left as they were.
int Init(const SNetSDKParam* param) {
    XLog_Message(3, 0, "SDK_LOG", "MNetSDK Version Time[%s %s]\n", __DATE__, __TIME__);
    XBASIC::XBasicInit(4);
    XBASIC::XAutoLock g(ParamLock());
    if (param)
        memcpy(&g_param, param, sizeof(g_param));
    else
        memset(&g_param, 0, sizeof(g_param));
    return 0;
}

SNetSDKParam GetNetParam() {
    XBASIC::XAutoLock g(ParamLock());
    return g_param;
}

void SetLoginModeWord(const char* word) {
    XBASIC::XAutoLock g(ParamLock());
    // Null becomes an empty word, because a std::string must not be assigned a null pointer.
    g_modeWord = word ? word : "";
}

std::string GetLoginModeWord() {
    XBASIC::XAutoLock g(ParamLock());
    return g_modeWord;
}

void UnInitServers() {
    CNetServer::AbortStarts(true);
    CNetServer::ReleaseServerOfKind(0);
    CNetServer::ReleaseServerOfKind(1);
}

void AbortServerStarts() { CNetServer::AbortStarts(true); }

int GetServerHandle(int kind) { return CNetServer::GetServerOfKind(kind); }

int CreateDevice(const SDevConnectInfo* info) { return SetDeviceConnect(0, info); }

// With hDevice 0 this makes a device, otherwise it gives the existing one a new link and keeps its
// handle. Returns the device handle, or 0 for a null block, an unknown connect kind, a failed link
// or a refused retarget.
int SetDeviceConnect(int hDevice, const SDevConnectInfo* info) {
    if (!info) return 0;
    SDevConnectInfo block;
    // Works on a copy so the terminators can be forced without touching the caller's block.
    memcpy(&block, info, sizeof(block));
    block.address[sizeof(block.address) - 1] = 0;
    block.address2[sizeof(block.address2) - 1] = 0;
    int linkKind, variant = 0;
    const char* address = block.address;
    int port = block.port;
    // Kind 4 dials address2 at rpsCmdPort, yet the device attributes below still record address
    // and port.
    switch (block.connectKind) {
    case 0: linkKind = ENET_LINK_TCP; break;
    case 1: linkKind = ENET_LINK_P2P; break;
    case 2: linkKind = ENET_LINK_TCP; variant = 1; break;
    case 3: linkKind = ENET_LINK_TRANSPORT; break;
    case 4: linkKind = ENET_LINK_TCP; address = block.address2; port = block.rpsCmdPort; break;
    default: return 0;
    }
    int link = CreateNet(linkKind, address, port);
    if (!link) return 0;
    XBASIC::CallByHandle(link, 0, [&](XBASIC::CMSGObject* o) { return o->StoreIntAttr(EATTR_PTL_VARIANT, variant); });
    int dev = hDevice;
    if (dev) {
        // The link goes first, since its result tells whether the device took it. On refusal
        // nobody else holds the new link, so it is destroyed here.
        if (XBASIC::SetIntAttr(dev, EATTR_RETARGET, link) != 0) {
            XBASIC::DestroyObject(link);
            return 0;
        }
        XBASIC::SetAttr(dev, EATTR_RETARGET, &block);
    } else {
        dev = (new CNetDevice(link, &block))->GetHandle();
    }
    XBASIC::SetStrAttr(dev, EATTR_ADDRESS, block.address);
    XBASIC::SetIntAttr(dev, EATTR_PORT, block.port);
    XBASIC::SetIntAttr(dev, EATTR_CONNECT_KIND, block.connectKind);
    if (block.connectKind == 4) {
        XBASIC::SetStrAttr(dev, EATTR_SECOND_ADDRESS, block.address2);
        XBASIC::SetIntAttr(dev, EATTR_RPS_CMD_PORT, block.rpsCmdPort);
        XBASIC::SetIntAttr(dev, EATTR_RPS_AV_PORT, block.rpsAVPort);
        XBASIC::SetIntAttr(dev, EATTR_RPS_VOIP_PORT, block.rpsVoIPPort);
    }
    XBASIC::SetIntAttr(dev, EATTR_PTL_VARIANT, variant);
    memset(block.password, 0, sizeof(block.password));
    return dev;
}

int DestroyObject(int handle) { return XBASIC::DestroyObjectAsyn(handle); }

namespace {
// The request sequence is drawn before posting, so a failed post uses one up too and returns the
// post's error instead.
int PostRequest(int hTarget, int hSender, int id, int param1, int param2, const char* text,
                IReferable* obj, void* pData, int seq) {
    int requestSeq = NewRequestSeq();
    auto m = MakeRef<XMSG>(id, param1, param2, requestSeq, pData, text, obj, seq, hSender);
    m->sender = hSender;
    int r = XBASIC::PostMsg(hTarget, std::move(m));
    return r == 0 ? requestSeq : r;
}
} // namespace

int PostMsg(int hTarget, int hSender, int id, int param1, int param2, const char* text,
            const void* data, int len, int seq) {
    // A positive len takes exactly that many bytes; otherwise text is measured and its NUL
    // included, so "{}" gives 3 bytes with len 0 and 2 with len 2. Null or empty text gives no
    // body.
    XData* copy = nullptr;
    if (data && len > 0)
        copy = new XData(data, len, 1);
    else if (data && ((const char*)data)[0])
        copy = new XData(data, (int)strlen((const char*)data) + 1, 1);
    // A binary command body (explicit length) must not be taken for JSON text.
    void* pData = copy && !(id == ECMD_DEV_PTL && len > 0) ? copy->data : nullptr;
    return PostRequest(hTarget, hSender, id, param1, param2, text, copy, pData, seq);
}

int PostMsgObj(int hTarget, int hSender, int id, int param1, int param2, const char* text,
               IReferable* obj, int seq) {
    return PostRequest(hTarget, hSender, id, param1, param2, text, obj, nullptr, seq);
}

int SendDevPTL(int hTarget, int hSender, int msgId, const void* data, int len, int timeoutMs,
               const char* text, int seq) {
    return PostMsg(hTarget, hSender, ECMD_DEV_PTL, msgId, timeoutMs, text, data, len, seq);
}

void SetActiveDevice(const char* devId) {
    if (!devId || strchr(devId, ':') || strchr(devId, '.')) return;
    XBASIC::XAutoLock g(ParamLock());
    g_activeDevice = devId;
}

std::string GetActiveDevice() {
    XBASIC::XAutoLock g(ParamLock());
    return g_activeDevice;
}

} // namespace MNetSDK
