#pragma once
// The tour of device requests (the main job) against a simulated device: its lines and its end.
#include <functional>
#include <string>
#include "CaptureOutput.h"
#include "MainJob.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"

namespace tour {

// Runs the tour against dev and returns its lines; options(opt) may change the job's options.
inline std::string RunAgainst(simdevice::SimDevice& dev, const std::string& password, int* result,
                              const std::function<void(MainJobOptions&)>& options = nullptr) {
    MainJobOptions opt;
    opt.host = "127.0.0.1";
    opt.port = dev.Port();
    opt.password = password;
    opt.answerWaitSec = xs::DeadlineMs(10000) / 1000;
    opt.searchWaitSec = 1;
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false; // address login only: the P2P start stays off
    MNetSDK::SetP2PServerSettings(p2p);
    if (options) options(opt);
    return CaptureOutput([&](FILE* f) { *result = RunMainJob(opt, f); });
}

// The device the tour logs in to (a small RSA key keeps the login quick under sanitizers).
inline simdevice::Options TourDevice() {
    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    return o;
}

} // namespace tour
