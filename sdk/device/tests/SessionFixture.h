#pragma once
#include <map>
#include <string>
#include "ManagerFixture.h"
#include "device/CDeviceV2.h"
#include "device/IDeviceCloud.h"

namespace devtest {

// A cloud side with set status masks (and nothing else).
class FakeCloud : public IDeviceCloud {
public:
    int GetStatusMask(const char* id) override {
        auto it = masks.find(id ? id : "");
        return it == masks.end() ? 0 : it->second;
    }
    int GetStatus(const char* id, int kind) override { return (GetStatusMask(id) >> kind) & 1; }
    std::string GetServerInfo(const char* id, int* port, int kind) override {
        if (kind != 7 || rpsServer.empty()) return IDeviceCloud::GetServerInfo(id, port, kind);
        if (port) *port = rpsServerPort;
        return rpsServer;
    }
    int GetRPSDevicePort(const char*) override { return rpsDevicePort; }
    std::map<std::string, int> masks;
    // The relay (RPS) server of every device, and the device port behind it.
    std::string rpsServer;
    int rpsServerPort = 0;
    int rpsDevicePort = 0;
};

template <class T>
T* ObjectOf(int handle) {
    T* r = nullptr;
    XBASIC::CallByHandle(handle, 0, [&](XBASIC::CMSGObject* o) {
        r = dynamic_cast<T*>(o);
        return 0;
    });
    return r;
}

// The manager with real device sessions.
class SessionTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        CDataCenter::SetSessionFactory(nullptr);
        SetDeviceCloud(&cloud);
    }
    void TearDown() override {
        ManagerTest::TearDown();
        SetDeviceCloud(nullptr);
    }
    CDeviceV2* Session(const char* id) { return ObjectOf<CDeviceV2>(dc->GetDevice(id)); }

    FakeCloud cloud;
};

} // namespace devtest
