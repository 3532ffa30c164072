// What the push client and the picture server hand the alarm screens: the texts of a search
// answer (split, parsed, every getter), alarm IDs naming files, and picture files decoded
// as the list and the viewer decode them.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "alarm/PushWarningJson.h"
#include "alarm/SearchAlarmInfo.h"

namespace {
QGuiApplication* App() {
    static int argc = 1;
    static char arg0[] = "alarm_text_fuzz";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    const char* p = reinterpret_cast<const char*>(data);
    // First byte: how many texts the answer claims (more than it holds is allowed).
    const int count = size ? data[0] % 8 : 0;
    for (const QByteArray& t : PushWarningJson::splitTexts(size ? p + 1 : p, size ? (int)size - 1 : 0, count)) {
        PushWarningJson j;
        j.parseJsonData(t);
        (void)j.getStartTime(), (void)j.getEvent(), (void)j.getStatus(), (void)j.getExtInfo();
        (void)j.getChannel(), (void)j.getPicSize(), (void)j.getSessionID(), (void)j.getName();
        std::optional<QString> id = j.getuId();
        if (id) {
            const QString f = SearchAlarmInfo::pictureFile(QStringLiteral("/tmp/alarm-fuzz"), *id);
            if (!f.isEmpty() && !f.startsWith(QLatin1String("/tmp/alarm-fuzz/"))) std::abort();
        }
        (void)PushWarningJson::eventTextKey(j.getEvent().value_or(QString()));
    }
    QImage img;
    img.loadFromData(QByteArray(p, (qsizetype)size));
    return 0;
}
