// Answers to the remote playback screen as the SDK packs them: the first byte picks the
// answer (cloud sections 6200, minute map 5102, info frame 5526, decoded picture 5524, play
// information 5508), the next 8 bytes give two parameters, the rest is the data.
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "RemoteViewController.h"
#include "TeskSDK/UIBridge.h"
#include "shell/PlayerAdapter.h"
#include "shell/RecordingsAdapter.h"
#include "testing/CApiDouble.h"

namespace {
QApplication* App() {
    static int argc = 1;
    static char arg0[] = "playback_remote_answers_fuzz";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

int32_t Int(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    capidouble::Reset();
    if (size < 9) return 0;
    static const int ids[] = {6200, 5102, 5526, 5524, 5508};
    const int pick = data[0] % 5;
    const int32_t a = Int(data + 1), b = Int(data + 5);
    QByteArray body(reinterpret_cast<const char*>(data) + 9, (qsizetype)(size - 9));
    // One screen per mode for the whole run (building one is slow).
    static RemoteViewController* screens[2] = {nullptr, nullptr};
    const int mode = pick == 0 ? 1 : 0;
    if (!screens[mode]) {
        screens[mode] = new RemoteViewController();
        screens[mode]->setPlayModel(mode);
        screens[mode]->setTotalCNum(4);
        screens[mode]->resize(375, 667);
        screens[mode]->loadViewIfNeeded();
    }
    RemoteViewController& vc = *screens[mode];
    MsgContent m{};
    m.sender = -1;
    m.id = ids[pick];
    m.seq = 0;
    switch (pick) {
    case 0:  // sections: the count is what the data holds
        m.param1 = a < 0 ? a : 0;
        m.param2 = (int)(body.size() / 16);
        m.seq = vc.searchSeq();
        break;
    case 1:  // the minute map always comes whole
        body.resize(23172, '\0');
        m.param1 = a < 0 ? a : 0;
        m.seq = vc.searchSeq();
        break;
    case 2:  // info frame: its length and subtype
        m.param1 = (int)body.size();
        m.param2 = b & 7;
        break;
    case 3:  // picture: size, width, height
        m.param1 = (int)body.size();
        m.param2 = a % 4096;
        m.param3 = b % 4096;
        break;
    default:
        m.param1 = a;
        m.param2 = b;
        break;
    }
    m.pData = body.isEmpty() ? nullptr : body.data();
    vc.getDataByTime();  // a search in flight, answered now
    m.seq = vc.searchSeq();
    // Searches are answered through the screen's recordings adapter, the player's answers
    // through its player adapter.
    ITeskSDKReceiver* to = pick < 2 ? static_cast<ITeskSDKReceiver*>(vc.recordings())
                                    : static_cast<ITeskSDKReceiver*>(vc.playerAnswers());
    to->OnTeskSDKResult(&m);
    if (vc.handle() != 0 || pick >= 2) to->OnTeskSDKResult(&m);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
