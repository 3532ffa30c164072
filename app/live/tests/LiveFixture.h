/*
 * Prepares the surroundings the live view tests share and lets them decide when queued work runs.
 * deliver() plays an answer to one player model and then runs the main loop; settle() waits for
 * background work and then hands over its results. A derived fixture calls this SetUp before its
 * own steps and this TearDown after them.
 */
#pragma once
#include "TestHome.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/BackgroundWork.h"
#include "shell/Language.h"
#include "shell/MediaPlayerModel.h"
#include "shell/NetHelpers.h"
#include "shell/ProgressHUD.h"
#include "testing/CApiDouble.h"

class FakeNet : public INetworkInfo {
public:
    QString ssid;
    QString currentSSID() override { return ssid; }
    std::string routeTable() override { return {}; }
    std::vector<uint32_t> ipv4Addresses(const QString&) override { return {}; }
};

// Fresh files, virtual time, the English texts, no cached models, a fake network.
class LiveFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        SetNetworkInfo(&net);
        ProgressHUD::instance().dismiss();
    }
    void TearDown() override {
        MediaPlayerModel::resetCacheForTests();
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        // The network object is a member of this fixture, so the global pointer has to be dropped
        // before the fixture is destroyed.
        SetNetworkInfo(nullptr);
        ShellFixture::TearDown();
    }
    static void deliver(MediaPlayerModel* m, int id, capidouble::Answer a = {}) {
        capidouble::Deliver(m->msgHandle(), id, 0, a);
        XMainLoop::RunPending();
    }
    // Lets the background work end (index writes) and hands its results over.
    static void settle() {
        BackgroundWork::WaitForIdle();
        BackgroundWork::DeliverReady();
    }
    FakeNet net;
};
