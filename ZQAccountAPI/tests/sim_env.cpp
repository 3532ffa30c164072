/*
 * Creates the simulated cloud on first use and shares it among the tests of the binary. Sim()
 * starts it once, and the two server functions add listeners to it and write their ports into the
 * cloud settings. A test environment stops the simulator after the last test.
 */
#include "sim_env.h"

namespace {
cloudsim::CloudSim* g_sim = nullptr;

class SimEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // The pointer is still null when no test called Sim(), so nothing is started just to be
        // stopped.
        if (g_sim) g_sim->Stop();
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);
}  // namespace

cloudsim::CloudSim& Sim() {
    // Function-local statics run their initialiser once, even with several threads calling.
    static cloudsim::CloudSim* sim = [] {
        g_sim = new cloudsim::CloudSim();
        if (g_sim->Start() != 0) ADD_FAILURE() << "cloud simulator did not start";
        return g_sim;
    }();
    return *sim;
}

void StatusServers() {
    static bool done = [] {
        for (const char* road : {"P2P", "TPS", "DSS", "CSS", "RPS", "IDR"}) {
            uint16_t port = Sim().AddListener(std::string("status:") + road);
            CCloudSettings::Instance().Set(std::string("Server.STATUS_") + road, "127.0.0.1:" + std::to_string(port));
        }
        uint16_t cfg = Sim().AddListener("cfg");
        CCloudSettings::Instance().Set("Server.CFG_SERVER", "127.0.0.1:" + std::to_string(cfg));
        return true;
    }();
    (void)done;
}

void AlarmServers() {
    StatusServers();
    static bool done = [] {
        CCloudSettings& c = CCloudSettings::Instance();
        c.Set("Port.Push", std::to_string(Sim().AddListener("push")));
        c.Set("Port.AlarmPicture", std::to_string(Sim().AddListener("pic")));
        c.Set("Cloud.PushDomain", "127.0.0.1");
        c.Set("Cloud.AlarmPicDomain", "127.0.0.1");
        return true;
    }();
    (void)done;
}
