// From a live request (4002) on a fresh device session to the first media packet at the
// receiver, against the simulated device on loopback; the baseline is a bare network
// device's TCP connect plus login to the same device, measured in the same run. Prints the
// medians, the ratio with its goal and a pass/fail word.
//
//   bench_device_live [--rounds N]
// Build without sanitizers for meaningful figures (-DCMAKE_BUILD_TYPE=Release).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "BenchReport.h"
#include "base/CMSGObject.h"
#include "base/XBasic.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the first message of a kind.
class Receiver : public XBASIC::CMSGObject {
public:
    Receiver() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id == MNetSDK::ECMD_MEDIA_DATA) media = true;
        if (m->id == MNetSDK::ECMD_LOGIN) login = m->param1 == 0 ? 1 : -1;
        if (m->id == 4022 && m->param1 != 0) failed = true;
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::atomic<bool> media{false};
    std::atomic<int> login{0};
    std::atomic<bool> failed{false};
};

template <class F>
bool WaitFor(F pred, int ms = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
    XBASIC::XBasicInit(4);
    simdevice::Options o;
    o.password = "pw";
    simdevice::SimDevice device(o);
    bench::Report report;
    if (device.Start() != 0) {
        report.Fail("bench_device_live", "the simulated device did not start");
        return report.Finish("bench_device_live");
    }
    CDataCenter::Create(nullptr, nullptr, 0, "", nullptr, 0);
    CDataCenter* dc = CDataCenter::Instance();
    const std::string id = "127.0.0.1:" + std::to_string(device.Port());
    SDBDeviceInfo rec{};
    std::strcpy(rec.Devmac, id.c_str());
    std::strcpy(rec.Devname, "bench");
    std::strcpy(rec.loginName, "admin");
    std::strcpy(rec.loginPsw, "pw");
    dc->AddDevInfo(&rec);

    std::vector<double> live, bare;
    int bareFailures = 0, liveFailures = 0;
    for (int r = 0; r < rounds; r++) {
        {   // Baseline: connect and login of a bare network device.
            auto* rcv = new Receiver();
            MNetSDK::SDevConnectInfo b{};
            std::strcpy(b.address, "127.0.0.1");
            b.port = device.Port();
            auto t0 = Clock::now();
            int hDev = MNetSDK::CreateDevice(&b);
            MNetSDK::PostMsg(hDev, rcv->GetHandle(), MNetSDK::ECMD_SET_OWNER, 0, 0, nullptr, nullptr, 0, 0);
            MNetSDK::SDevLoginParam lp{};
            std::strcpy(lp.user, "admin");
            std::strcpy(lp.password, "pw");
            MNetSDK::PostMsg(hDev, rcv->GetHandle(), MNetSDK::ECMD_LOGIN, 0, 8000, "127.0.0.1", &lp, sizeof(lp), 0);
            bool ok = WaitFor([&] { return rcv->login.load() != 0; }) && rcv->login.load() == 1;
            auto t1 = Clock::now();
            if (ok) bare.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            else bareFailures++;
            XBASIC::DestroyObject(hDev);
            XBASIC::DestroyObject(rcv->GetHandle());
        }
        {   // Live: a fresh session logs in, opens the stream and delivers the first packet.
            auto* rcv = new Receiver();
            int32_t req[2] = {0, 0};
            auto t0 = Clock::now();
            int h = dc->GetDevice(id.c_str());
            auto* d = new XData(req, sizeof(req), 1);
            XBASIC::PostNew(h, 4002, rcv->GetHandle(), 0, 0, nullptr, d, 1, 0, rcv->GetHandle(), d->data);
            bool ok = WaitFor([&] { return rcv->media.load() || rcv->failed.load(); }) && rcv->media.load();
            auto t1 = Clock::now();
            if (ok) live.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            else liveFailures++;
            dc->DelDevice(id.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            XBASIC::DestroyObject(rcv->GetHandle());
        }
    }
    CDataCenter::Destroy();
    device.Stop();
    XBASIC::XBasicUnInit();
    // A round that failed or timed out would leave the quicker ones to make the median: any
    // failure fails the figure, without a ratio.
    std::string failure;
    if (liveFailures) failure = std::to_string(liveFailures) + " of " + std::to_string(rounds) + " live requests failed or timed out";
    if (bareFailures)
        failure += (failure.empty() ? "" : "; ") + std::to_string(bareFailures) + " of " + std::to_string(rounds) +
                   " baseline logins failed or timed out";
    const double l = bench::Median(live), b = bench::Median(bare);
    char detail[128];
    std::snprintf(detail, sizeof detail, "median %.2f ms vs connect + login %.2f ms over %d rounds", l, b, rounds);
    report.Ratio("live request to first media packet / connect + login", l, b, bench::AtMost(4.0), detail, failure);
    return report.Finish("bench_device_live");
}
