// The alarm answers as the AlarmAdapter reads them, in the shapes the SDK hands: the first
// byte picks the answer, the next four are param1 and the next one param3; the rest is the
// text (up to a NUL) and the data after it (NUL-ended, as the SDK's texts are; the device
// information block zero-padded to its size). Whatever comes, the adapter answers at most
// once, never reads past what it was given, and says what it read: alarm texts only on
// success and within param1 bytes, a channel count of at least one video input or 1, the
// peripheral commands only for command 2012.
#include <QCoreApplication>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "TeskSDK/TeskMessages.h"
#include "shell/AlarmAdapter.h"

namespace {

const int kIds[] = {
    TeskMsg::EMSG_MC_INIT_INFO,       TeskMsg::EMSG_MC_LinkDev,        TeskMsg::EMSG_MC_UnlinkDev,
    TeskMsg::EMSG_MC_SearchAlarmInfo, TeskMsg::EMSG_MC_SearchAlarmPic, TeskMsg::EMSG_DEV_GET_ATTR,
    TeskMsg::EMSG_DEV_GET_CONFIG_JSON, TeskMsg::EMSG_DEV_CMD_EN,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "alarm_answer_fuzz";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (size < 6) return 0;
    const int id = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
    int param1 = 0;
    std::memcpy(&param1, data + 1, 4);
    // The kinds the adapter tells apart: the information attribute, the peripheral command.
    const int param3 = data[5] & 1 ? (id == TeskMsg::EMSG_DEV_GET_ATTR ? 4 : 2012) : data[5];
    const std::string rest(reinterpret_cast<const char*>(data + 6), size - 6);
    const size_t nul = rest.find('\0');
    std::string text = rest.substr(0, nul);
    // Names the adapter reads by: sometimes the peripheral list's.
    if (id == TeskMsg::EMSG_DEV_GET_CONFIG_JSON && (data[5] & 2)) text = "Consumer.AddedAlarmDev";
    std::string block = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    if (id == TeskMsg::EMSG_MC_SearchAlarmInfo) {
        // param1 is the texts' bytes; the block holds them.
        if (param1 > (int)block.size()) param1 = (int)block.size();
    } else if (id == TeskMsg::EMSG_DEV_GET_ATTR && !block.empty()) {
        block.resize(sizeof(SDeviceInfoBlock), '\0');
    } else if (!block.empty()) {
        block.push_back('\0');
    }

    // What the handlers check against: this input's byte count and command.
    static int answers = 0;
    static int bytes = 0;
    static int command = 0;
    answers = 0;
    bytes = param1;
    command = param3;
    // One adapter for the whole run: a receiver per input costs far more than the reading.
    static AlarmAdapter* adapter = [] {
        auto* a = new AlarmAdapter;
        QObject::connect(a, &AlarmAdapter::alarmsFound, [](SdkResult r, const QString&, const QList<QByteArray>& texts) {
            ++answers;
            if (!r.ok() && !texts.isEmpty()) __builtin_trap();
            qsizetype read = 0;
            for (const QByteArray& t : texts) read += t.size() + 1;
            if (read > std::max(bytes, 0)) __builtin_trap();
        });
        QObject::connect(a, &AlarmAdapter::channelCountLoaded, [](SdkResult r, int channels) {
            ++answers;
            // The sum of the device's two counts, each 0..256 (none when both are 0); a failed
            // or impossible block lists one channel.
            if (channels < 0 || channels > 512 || (!r.ok() && channels != 1)) __builtin_trap();
        });
        QObject::connect(a, &AlarmAdapter::peripheralsLoaded, [](SdkResult r, const QList<peripheral::Entry>& list) {
            ++answers;
            if (!r.ok() && !list.isEmpty()) __builtin_trap();
        });
        QObject::connect(a, &AlarmAdapter::peripheralCommandDone, [](AlarmAdapter::PeripheralCommand, SdkResult, int, const QString&) {
            ++answers;
            if (command != AlarmAdapter::kPeripheralCmd) __builtin_trap();
        });
        QObject::connect(a, &AlarmAdapter::pushInitialised, [](SdkResult) { ++answers; });
        QObject::connect(a, &AlarmAdapter::pushLinked, [](SdkResult, const QString&) { ++answers; });
        QObject::connect(a, &AlarmAdapter::pushUnlinked, [](SdkResult, const QString&) { ++answers; });
        QObject::connect(a, &AlarmAdapter::pictureFetched, [](SdkResult, const QString&) { ++answers; });
        return a;
    }();

    MsgContent m{};
    m.id = id;
    m.param1 = param1;
    m.param3 = param3;
    m.str = text.c_str();
    m.pData = block.empty() ? nullptr : block.data();
    adapter->OnTeskSDKResult(&m);
    if (answers > 1) __builtin_trap();
    return 0;
}
