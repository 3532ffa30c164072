// Starts the simulated device on loopback, logs a network device in to it and shows the
// session id and the keep-alive exchange for a few seconds.
//   netsdk_demo [--seconds N] [--keepalive-ms N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "base/CMSGObject.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XValues.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

namespace {

// Prints the answers and events the network device sends back.
class DemoReceiver : public XBASIC::CMSGObject {
public:
    DemoReceiver() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    // The three answers and events are only printed and recorded here; each message, handled or
    // not, then goes on to the base class.
    int OnMsg(XMSG* m) override {
        if (m->id == MNetSDK::ECMD_LOGIN) {
            printf("login answer: result %d, session id 0x%010x\n", m->param1,
                   (unsigned)XBASIC::GetIntAttr(m->sender, MNetSDK::EATTR_SESSION_ID));
            // The result is stored before the flag is raised, so a thread that sees loggedIn set
            // reads the result of this answer and not the initial -1.
            loginResult = m->param1;
            loggedIn = true;
        } else if (m->id == MNetSDK::ECMD_LINK_LOST) {
            printf("link lost: reason %d\n", m->param1);
        } else if (m->id == MNetSDK::ECMD_LOGOUT) {
            printf("logout answer: result %d\n", m->param1);
            loggedOut = true;
        }
        fflush(stdout);
        return XBASIC::CMSGObject::OnMsg(m);
    }
    // Written in OnMsg and polled by main, hence atomic. The result starts at -1 because main
    // takes 0 as success.
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> loggedOut{false};
    std::atomic<int> loginResult{-1};
};

// Polls in steps of 10 ms, so 6000 allows up to 600 sleeps and a value below 10 allows none. The
// flag is read once more at the end, so one raised during the last sleep still counts.
bool WaitFor(const std::atomic<bool>& flag, int ms) {
    for (int i = 0; i < ms / 10 && !flag; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 6, keepAliveMs = 2000;
    // Options are taken in pairs: a last option without a value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--seconds")) seconds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--keepalive-ms")) keepAliveMs = atoi(argv[i + 1]);
    }
    simdevice::Options opt;
    opt.password = "demo-password";
    simdevice::SimDevice device(opt);
    if (device.Start() != 0) {
        fprintf(stderr, "simulated device did not start\n");
        return 1;
    }
    printf("simulated device listening on 127.0.0.1:%u\n", device.Port());

    MNetSDK::SNetSDKParam param{};
    MNetSDK::Init(&param);
    auto* receiver = new DemoReceiver();

    MNetSDK::SDevConnectInfo block{};
    strcpy(block.address, "127.0.0.1");
    block.port = device.Port();
    int hDev = MNetSDK::CreateDevice(&block);
    XBASIC::CallByHandle(hDev, 0, [&](XBASIC::CMSGObject* o) {
        // The second time follows the first at twice its value: the default 2000 gives 4000.
        if (auto* d = dynamic_cast<MNetSDK::CNetDevice*>(o)) d->SetKeepAliveTimes(keepAliveMs, 2 * keepAliveMs);
        return 0;
    });
    XBASIC::PostNew(hDev, MNetSDK::ECMD_SET_OWNER, 0, 0, 0, nullptr, nullptr, 0, receiver->GetHandle());

    MNetSDK::SDevLoginParam login{};
    strcpy(login.user, "admin");
    strcpy(login.password, opt.password.c_str());
    printf("logging in as admin (password ***)\n");
    MNetSDK::PostMsg(hDev, receiver->GetHandle(), MNetSDK::ECMD_LOGIN, 0, 5000, "127.0.0.1", &login,
                     sizeof(login), 0);
    // The result is looked at only once the flag is up; a timeout alone already counts as a failed
    // login.
    if (!WaitFor(receiver->loggedIn, 6000) || receiver->loginResult != 0) {
        fprintf(stderr, "login failed\n");
        MNetSDK::DestroyObject(hDev);
        XBASIC::XBasicUnInit();
        return 1;
    }

    // Both outlive a pass of the loop: shown counts the keep-alives already printed, and lastReply
    // is 0 until a first reply is seen.
    size_t shown = 0;
    int64_t lastReply = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        auto got = device.Received(1006);
        // Prints only what is new since the last pass: with shown at 2 and three entries received,
        // just index 2.
        for (; shown < got.size(); shown++)
            printf("device got keep-alive: session 0x%010x seq %u\n", got[shown].sessionId, got[shown].seq);
        int64_t reply = 0;
        // The lambda writes to a local by reference, and reply is used right after the call, so it
        // has to have run by then. If the cast fails, reply stays 0.
        XBASIC::CallByHandle(hDev, 0, [&](XBASIC::CMSGObject* o) {
            if (auto* d = dynamic_cast<MNetSDK::CNetDevice*>(o)) reply = d->LastKeepAlive();
            return 0;
        });
        if (reply != lastReply) {
            // The first reply has no predecessor and is only remembered. After that, a change from
            // 2000 to 4000 prints 2000 ms.
            if (lastReply) printf("sdk got keep-alive reply (%lld ms after the previous)\n", (long long)(reply - lastReply));
            lastReply = reply;
        }
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    MNetSDK::PostMsg(hDev, receiver->GetHandle(), MNetSDK::ECMD_LOGOUT, 0, 3000, nullptr, nullptr, 0, 0);
    // The outcome is not checked, so a missing logout answer delays the shutdown by about four
    // seconds but does not stop it.
    WaitFor(receiver->loggedOut, 4000);
    printf("device counters: logins %d, keep-alives %d\n", device.GetCounters().logins,
           device.GetCounters().keepAlives);
    MNetSDK::DestroyObject(hDev);
    MNetSDK::DestroyObject(receiver->GetHandle());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XBASIC::XBasicUnInit();
    device.Stop();
    return 0;
}
