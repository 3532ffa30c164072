#include "TeskSDK/UIBridge.h"
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XLock.h"
#include "base/XValues.h"

namespace {

struct SReceiver {
    ITeskSDKReceiver* obj;
};

// Lives for the whole process.
struct Registry {
    XBASIC::CLock lock;
    std::map<IUIObject*, int> objects; // kept after unregistering: the object gets its id back
    std::map<int, SReceiver> receivers;
    int counter = 1;
};

Registry& Reg() {
    static Registry* r = new Registry();
    return *r;
}

// Requests answered by the runtime itself (taken out of a queue) come here.
void RuntimeResultHook(int hUser, XMSG* msg) { IOS_PostToReceiver(hUser, msg); }

struct HookInstaller {
    HookInstaller() { XBASIC::SetUIResultHook(&RuntimeResultHook); }
} g_hookInstaller;

// The block that calls this holds the message and lets it go when it has run.
void Deliver(int id, XMSG* msg) {
    MsgContent c{msg->sender, msg->id, msg->param1, msg->param2, msg->param3,
                 msg->str ? msg->str : "", msg->pData, msg->seq, msg};
    ITeskSDKReceiver* target = nullptr;
    {
        Registry& r = Reg();
        XBASIC::XAutoLock g(r.lock);
        auto it = r.receivers.find(id);
        if (it != r.receivers.end()) target = it->second.obj;
    }
    if (!target) {
        // With the library's other output (which the application keeps off its own streams),
        // not on standard error: an answer for a screen that closed meanwhile is no error.
        std::printf("NO MSG Object.....\n");
        std::fflush(stdout);
    } else {
        target->OnTeskSDKResult(&c);
    }
}

} // namespace

int IOS_RegisterReceiver(IUIObject* obj, const char* selector) {
    if (!selector || !*selector || !obj) return 0;
    if (std::strcmp(selector, TESK_RESULT_SELECTOR) != 0) return 0;
    auto* recv = dynamic_cast<ITeskSDKReceiver*>(obj);
    if (!recv) return 0;
    Registry& r = Reg();
    XBASIC::XAutoLock g(r.lock);
    int id = 0;
    auto it = r.objects.find(obj);
    if (it != r.objects.end() && it->second != 0 && !r.receivers.count(it->second)) id = it->second;
    if (!id) {
        id = r.counter;
        r.counter = (r.counter == INT_MAX) ? 1 : r.counter + 1;
    }
    r.objects[obj] = id;
    r.receivers[id] = {recv};
    return id;
}

void IOS_UnRegisterReceiver(int id) {
    Registry& r = Reg();
    XBASIC::XAutoLock g(r.lock);
    r.receivers.erase(id);
}

int IOS_PostToReceiver(int id, XMSG* msg) {
    if (!msg) return -1;
    XMainLoop::Post([id, m = XAutoRef<XMSG>(msg)] { Deliver(id, m.Get()); });
    return 0;
}

int IOS_PostMsgWithData(int id, int msgId, int param1, int param2, int param3, const char* text,
                        const void* data, int length, int seq) {
    XData* block = nullptr;
    if (data && length > 0) block = new XData(data, length, 1);
    auto m = MakeRef<XMSG>(msgId, param1, param2, param3, block ? block->data : nullptr, text, block, seq, 0);
    return IOS_PostToReceiver(id, m.Get());
}

int IOS_PostSimpleMsg(int id, int msgId, int seq, int param1, int param2, int param3) {
    auto m = MakeRef<XMSG>(msgId, param1, param2, param3, nullptr, nullptr, nullptr, seq, 0);
    return IOS_PostToReceiver(id, m.Get());
}
