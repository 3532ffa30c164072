// Configuration answers as the adapter reads them: the first byte picks the name asked and
// whether the answer is a refusal, the rest is the answer's text. Each answer that reads is
// looked up for its member, bound to a fixed record through a field table and written back;
// what is written reads back into the same record.
#include <QByteArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include "TeskSDK/TeskMessages.h"
#include "binding/JsonFields.h"
#include "shell/ConfigAdapter.h"

namespace {
struct Rec {
    int32_t level;
    uint32_t flags;
    bool on;
    int32_t gain;
};
constexpr JsonField kFieldList[] = {
    {nullptr, "Level", JsonField::Int, offsetof(Rec, level)},
    {nullptr, "Flags", JsonField::Hex, offsetof(Rec, flags)},
    {nullptr, "On", JsonField::Bool, offsetof(Rec, on)},
    {"Gain", "Value", JsonField::Int, offsetof(Rec, gain)},
};
constexpr JsonFields kFields{kFieldList};
const char* const kNames[] = {"Camera.Param", "General.General", "Record", ""};

// One adapter for the run: registering a receiver per input costs more than the input.
ConfigAdapter& Adapter() {
    static ConfigAdapter* a = [] {
        auto* a = new ConfigAdapter();
        QObject::connect(a, &ConfigAdapter::configRead, [](const ConfigAnswer& answer) {
            if (!answer.ok()) return;
            // Values brought are values there; a channel's read also takes the plain name's.
            if (answer.bringsValues(-1) == answer.values(-1).isUndefined()) __builtin_trap();
            if (answer.bringsValues(-1) && !answer.bringsValues(0)) __builtin_trap();
            const std::optional<QJsonObject> member = answer.member();
            if (!member) return;
            Rec r{};
            kFields.read(*member, r);
            const QJsonObject out = kFields.write(r, *member);
            Rec again{};
            kFields.read(out, again);
            if (r.level != again.level || r.flags != again.flags || r.on != again.on || r.gain != again.gain)
                __builtin_trap();
        });
        return a;
    }();
    return *a;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t head = size ? data[0] : 0;
    QByteArray text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), (qsizetype)(size ? size - 1 : 0));
    ConfigAdapter& adapter = Adapter();
    MsgContent m{};
    m.sender = -1;
    m.id = TeskMsg::EMSG_DEV_GET_CONFIG_JSON;
    m.param1 = (head & 0x80) ? -11406 : 1;
    m.str = kNames[head & 3];
    m.pData = (head & 0x40) ? nullptr : text.data(); // NUL-terminated, as the SDK hands it
    adapter.OnTeskSDKResult(&m);
    return 0;
}
