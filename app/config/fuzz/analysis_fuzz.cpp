// Device answers to the video-analysis controller: the bytes after the first go to it as a
// "Detect.Analyze" read answer for channel 0; the first byte sets how many drawn points each
// rule kind gets; then every kind is written into the record and the record is saved.
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "TeskSDK/UIBridge.h"
#include "analysis/InterInterfaceControl.h"
#include "testing/CApiDouble.h"

namespace {
QApplication* App() {
    static int argc = 1;
    static char arg0[] = "config_analysis_fuzz";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    capidouble::Reset();
    const int points = size ? data[0] % 12 : 0;
    QByteArray text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), (qsizetype)(size ? size - 1 : 0));
    {
        InterInterfaceControl ctl;
        ctl.devID = QStringLiteral("dev");
        ctl.channelNum = 0;
        ctl.getAnalyzeData();
        MsgContent m{};
        m.sender = -1;
        m.id = 5128;
        m.param1 = 1;
        m.str = "Detect.Analyze";
        m.pData = text.data(); // NUL-terminated, as the SDK hands it
        ctl.configAdapter()->OnTeskSDKResult(&m);
        QList<QPointF> list;
        for (int i = 0; i < points; ++i) list.append(QPointF(i * 30.5, 375 - i * 20.25));
        IntelData& d = ctl.intelData;
        d.TripWireArray = std::make_shared<QList<QPointF>>(list.mid(0, 2));
        d.PerimeterArray = d.AbandumArray = d.StolenArray = std::make_shared<QList<QPointF>>(list);
        for (int kind = 0; kind < 4; ++kind) ctl.setAnalyzePointArrayWithType(kind);
        d.AnalyzeEnable = !d.AnalyzeEnable;
        ctl.saveAnalyzeConfig();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
