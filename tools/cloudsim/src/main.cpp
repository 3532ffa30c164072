// Runs the simulated cloud until Ctrl-C, with one demo account.
#include <algorithm>
#include <csignal>
#include <ctime>
#include <random>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cloudsim/CloudSim.h"
#ifdef CLOUDSIM_WITH_MEDIA
#include "Media.h"
extern "C" {
#include <libavutil/log.h>
}
#endif

static volatile std::sig_atomic_t g_stop = 0;

// A fresh random service code (the push code of the demo devices).
static std::string RandomCode() {
    std::random_device rd;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
    return buf;
}

// One motion alarm record of the push service, at the given time.
static std::string MotionAlarm(int id, std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    char at[32];
    std::strftime(at, sizeof at, "%Y-%m-%d %H:%M:%S", &t);
    return "\"AlarmID\":\"" + std::to_string(id) + "\",\"AlarmEvent\":\"VideoMotion\",\"AlarmTime\":\"" + at +
           "\",\"Channel\":\"0\",\"Status\":\"Start\"";
}

#ifdef CLOUDSIM_WITH_MEDIA
// Cloud storage of the demo device: today from 09:00:00, channel 1 main stream, the simulated
// device's stream cut into one-second objects, its clip looped for `seconds` (0: the clip once).
// Returns the number of seconds stored.
static int StoreToday(cloudsim::CloudSim& sim, const std::string& serial, int seconds) {
    std::string err;
    // The encoder's chatter would come before the program's first line, which scripts read.
    av_log_set_level(AV_LOG_ERROR);
    auto clip = simdevice::media::GetClip(320, 176, 25, 25, 250, &err);
    if (!clip) {
        std::fprintf(stderr, "cloudsim: no media for storage: %s\n", err.c_str());
        return 0;
    }
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_hour = 9;
    t.tm_min = 0;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    const std::time_t start = std::mktime(&t);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &t);
    const int frames = (int)clip->frames.size();
    if (seconds <= 0) seconds = frames / 25;
    // 09-MM-SS of a second from 09:00:00.
    auto at = [](int s) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d-%02d-%02d", 9 + s / 3600, s / 60 % 60, s % 60);
        return std::string(name);
    };
    cloudsim::StoredSegment seg;
    seg.id = "1";
    seg.begin = at(0);
    seg.end = at(seconds);
    for (int s = 0; s < seconds; s++) {
        std::string part;
        for (int i = s * 25; i < (s + 1) * 25; i++)
            simdevice::media::AppendVideoFrame(part, *clip, clip->frames[i % frames], start + s, -1, (uint32_t)i);
        seg.objects.push_back({at(s), part});
    }
    sim.AddStoredSegment(serial, "ch01mainNormal", "n", day, seg);
    return seconds;
}
#endif

int main(int argc, char** argv) {
    cloudsim::Options o;
    int devicePort = 0;  // a simulated device on loopback that the account lists by address
    int alarmEvery = 0;  // seconds between new motion alarms of the demo device (0: none)
    int storedSeconds = 0;  // the demo device's stored day (0: the clip once, 10 s)
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--device-port")) devicePort = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--alarm-every")) alarmEvery = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--stored-seconds")) storedSeconds = std::clamp(std::atoi(argv[i + 1]), 0, 3600);
        if (!std::strcmp(argv[i], "--http-port")) o.httpPort = (uint16_t)std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--https-port")) o.httpsPort = (uint16_t)std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--cert-dir")) o.certDir = argv[i + 1];
    }
    cloudsim::CloudSim sim(o);
    if (sim.Start() != 0) {
        std::fprintf(stderr, "cloudsim: cannot start\n");
        return 1;
    }
    cloudsim::Account a;
    // Account and device passwords may come from the environment (never from arguments).
    const char* user = std::getenv("CLOUDSIM_USER");
    const char* password = std::getenv("CLOUDSIM_PASSWORD");
    const char* devicePassword = std::getenv("CLOUDSIM_DEVICE_PASSWORD");
    a.user = user && *user ? user : "demo";
    a.password = password && *password ? password : "demo-password";
    a.userId = "u-demo";
    cloudsim::Device d;
    d.mac = "0123456789abcdef";
    d.text = {{"name", "Front door"}, {"username", "admin"}, {"password", ""}, {"ip", ""}, {"port", "34567"},
              {"type", "0"}};
    d.grantable = {"dss", "pms", "css", "tps", "rps"};
    // The alarm push code comes with the login, so the push switch and the alarm list work
    // without a grant first. The simulated device has the same serial number.
    d.codes["pms"] = RandomCode();
    a.devices.push_back(d);
    if (devicePort > 0) {
        cloudsim::Device sim;
        const std::string port = std::to_string(devicePort);
        sim.mac = "127.0.0.1:" + port;
        sim.text = {{"name", "Simulated device"}, {"username", "admin"},
                    {"password", devicePassword ? devicePassword : ""}, {"ip", "127.0.0.1"}, {"port", port},
                    {"type", "1"}};
        sim.codes["pms"] = d.codes["pms"];
        a.devices.push_back(sim);
    }
    sim.AddAccount(a);
    // Codes of registration, reset and binding go to the output instead of a phone or mailbox.
    sim.SetCodeObserver([](const std::string& target, const std::string& code) {
        std::printf("cloudsim: verification code for %s: %s\n", target.c_str(), code.c_str());
        std::fflush(stdout);
    });
#ifdef CLOUDSIM_WITH_MEDIA
    // Cloud storage (CSS commands and the object store) with a day of the demo device; both
    // lines go out in one flush, so a reader of the first finds the second.
    const uint16_t css = sim.AddListener("css");
    sim.AddListener("kss");
    const int stored = StoreToday(sim, d.mac, storedSeconds);
#endif
    // The alarm push service and its picture server: alarms of the last hour for the demo
    // device, each with the simulated device's snapshot as its picture.
    const uint16_t push = sim.AddListener("push");
    const uint16_t pic = sim.AddListener("pic");
    int nextAlarm = 1001;
    const std::time_t started = std::time(nullptr);
    for (int k = 3; k >= 1; --k) sim.AddAlarm(d.mac, MotionAlarm(nextAlarm++, started - k * 900));
#ifdef CLOUDSIM_WITH_MEDIA
    {
        std::string err;
        auto clip = simdevice::media::GetClip(320, 176, 25, 25, 250, &err);
        if (clip && !clip->jpeg.empty()) sim.SetAlarmPicture(std::string(clip->jpeg.begin(), clip->jpeg.end()));
    }
#endif
    std::printf("cloudsim http 127.0.0.1:%u https 127.0.0.1:%u ca %s\n", sim.HttpPort(), sim.HttpsPort(),
                sim.CaFile().c_str());
    std::printf("cloudsim push 127.0.0.1:%u pic 127.0.0.1:%u\n", push, pic);
#ifdef CLOUDSIM_WITH_MEDIA
    std::printf("cloudsim css 127.0.0.1:%u stored %d s of %s today\n", css, stored, d.mac.c_str());
#endif
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::time_t lastAlarm = started;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::time_t now = std::time(nullptr);
        if (alarmEvery > 0 && now - lastAlarm >= alarmEvery) {
            lastAlarm = now;
            sim.AddAlarm(d.mac, MotionAlarm(nextAlarm++, now));
        }
    }
    sim.Stop();
    return 0;
}
