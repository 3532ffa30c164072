#include "sim_env.h"

namespace {
cloudsim::CloudSim* g_sim = nullptr;

class SimEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_sim) g_sim->Stop();
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);
}  // namespace

cloudsim::CloudSim& Sim() {
    static cloudsim::CloudSim* sim = [] {
        g_sim = new cloudsim::CloudSim();
        if (g_sim->Start() != 0) ADD_FAILURE() << "cloud simulator did not start";
        return g_sim;
    }();
    return *sim;
}
