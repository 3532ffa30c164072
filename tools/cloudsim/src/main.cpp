// Runs the simulated cloud until Ctrl-C, with one demo account.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cloudsim/CloudSim.h"

static volatile std::sig_atomic_t g_stop = 0;

int main(int argc, char** argv) {
    cloudsim::Options o;
    int devicePort = 0;  // a simulated device on loopback that the account lists by address
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--device-port")) devicePort = std::atoi(argv[i + 1]);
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
    a.devices.push_back(d);
    if (devicePort > 0) {
        cloudsim::Device sim;
        const std::string port = std::to_string(devicePort);
        sim.mac = "127.0.0.1:" + port;
        sim.text = {{"name", "Simulated device"}, {"username", "admin"},
                    {"password", devicePassword ? devicePassword : ""}, {"ip", "127.0.0.1"}, {"port", port},
                    {"type", "1"}};
        a.devices.push_back(sim);
    }
    sim.AddAccount(a);
    // Codes of registration, reset and binding go to the output instead of a phone or mailbox.
    sim.SetCodeObserver([](const std::string& target, const std::string& code) {
        std::printf("cloudsim: verification code for %s: %s\n", target.c_str(), code.c_str());
        std::fflush(stdout);
    });
    std::printf("cloudsim http 127.0.0.1:%u https 127.0.0.1:%u ca %s\n", sim.HttpPort(), sim.HttpsPort(),
                sim.CaFile().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.Stop();
    return 0;
}
