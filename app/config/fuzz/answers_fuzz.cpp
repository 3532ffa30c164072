// Device answers to the image and network screens: the bytes of a read answer go to each
// screen as the SDK would hand them (first byte picks the configuration name), then Save.
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "TeskSDK/UIBridge.h"
#include "image/ImageSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "testing/CApiDouble.h"

namespace {
QApplication* App() {
    static int argc = 1;
    static char arg0[] = "config_answers_fuzz";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

void Answer(ConfigScreen& vc, int id, const char* name, QByteArray& text) {
    MsgContent m{};
    m.sender = -1;
    m.id = id;
    m.param1 = 1;
    m.str = name;
    m.pData = text.data(); // NUL-terminated, as the SDK hands it
    vc.configAdapter()->OnTeskSDKResult(&m);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    capidouble::Reset();
    static const char* const names[] = {"NetWork.NetDNS", "NetWork.NetDHCP", "NetWork.NetCommon"};
    const char* name = names[size ? data[0] % 3 : 0];
    QByteArray text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), (qsizetype)(size ? size - 1 : 0));
    {
        ImageSettingViewController image;
        image.resize(375, 667);
        image.loadViewIfNeeded();
        Answer(image, 5128, "Camera.Param", text);
        image.saveChange();
    }
    {
        NetworkSettingViewController net;
        net.resize(375, 667);
        net.loadViewIfNeeded();
        Answer(net, 5128, name, text);
        net.saveConfig();
    }
    // Objects the screens handed to the event loop go now, not at the end of the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
