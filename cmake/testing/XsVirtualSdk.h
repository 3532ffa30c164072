// The real SDK run by the test thread in virtual time, for suites that drive it through its C API
// against the simulated device: the manual clock, a runtime without workers, decoding passes the
// test runs (RunDecDriverPass), no LAN search, no wait at shutdown, no NAT traversal, and the C
// API started as the mobile application starts it. The target links teskapi.
#pragma once
#include <cstdio>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "device/CDeviceSettings.h"
#include "media/IDecoder.h"
#include "netsdk/CNetServer.h"

namespace xs {

// Starts the runtime on clock and the C API (language: the texts' language, empty for the
// default); returns TESK_Init's result.
inline int StartVirtualSdk(XBASIC::XManualClock* clock, const char* language = "") {
    XBASIC::SetClock(clock);
    XBASIC::XBasicInit(0);
    SetDecDriverThreads(0);
    CDeviceSettings::Instance().ResetDefaults();
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    SInitParam init;
    std::memset(&init, 0, sizeof init);
    init.appType = 4;
    std::snprintf(init.language, sizeof init.language, "%s", language ? language : "");
    return TESK_Init(nullptr, &init, 0, nullptr, 0);
}

// Ends what StartVirtualSdk started, with the answers on their way delivered first.
inline void StopVirtualSdk() {
    TESK_UnInit(0);
    XBASIC::RunUntilIdle();
    XMainLoop::RunPending();
    ReleaseDecDriver();
    SetDecDriverThreads(-1);
    XBASIC::XBasicUnInit();
    XBASIC::SetClock(nullptr);
}

} // namespace xs
