#pragma once
// One simulated cloud per test binary; the MI server entry points at its HTTPS port and
// the CA setting at its test CA.
#include <gtest/gtest.h>

#include "cloud/CCloudSettings.h"
#include "cloudsim/CloudSim.h"

cloudsim::CloudSim& Sim();
// Status listeners per road and the configuration server, made once; settings point at them.
void StatusServers();
// The push and alarm-picture listeners (and the configuration server), made once.
void AlarmServers();

// Points the MI server at the simulator over https (default) or http.
inline void UseMi(bool tls) {
    CCloudSettings& c = CCloudSettings::Instance();
    c.Set("CaFile", Sim().CaFile());
    c.Set("Scheme.MI_SERVER", tls ? "https" : "http");
    c.Set("Server.MI_SERVER", "127.0.0.1:" + std::to_string(tls ? Sim().HttpsPort() : Sim().HttpPort()));
    c.Set("Scheme.VIDEO_SQUARE", "");
}

inline cloudsim::Device SimDevice(const std::string& mac, const std::string& name) {
    cloudsim::Device d;
    d.mac = mac;
    d.text = {{"name", name}, {"username", "admin"}, {"password", "pw"}, {"ip", ""}, {"port", "34567"},
              {"type", "1"}};
    return d;
}

class CloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseMi(true);
        Sim().ClearFaults();
        Sim().ResetCounters();
        Sim().ResetSquare();
        Sim().SetGzipLists(true);
        Sim().SetLoginCookies({"JSESSIONID=sim0001;path=/", "acct=v1;path=/"});
        cloudsim::Account a;
        a.user = "alice@example.com";
        a.password = "secret-1";
        a.userId = "u1";
        a.devices = {SimDevice("0123456789abcdef", "Door"), SimDevice("1111222233334444", "Yard")};
        Sim().AddAccount(a);
    }
};
