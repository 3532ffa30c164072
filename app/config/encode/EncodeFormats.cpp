/*
 * Translates between the device's format names and list positions, and works out which resolution
 * and frame rate pairs an encoder can carry. The limit is a budget in pixels per second for each
 * channel, shared by the main and the extra stream: a stream costs its frame size times its rate.
 * Bit masks from the capability record say what is offered, and the budget then drops what does
 * not fit. The functions keep no state, so callers pass the record, the channel and the current
 * choice each time.
 */
#include "encode/EncodeFormats.h"
#include "shell/GUI.h"

namespace EncodeFormats {

namespace {
// Parallel to the first 19 names of ResolutionNames(): position 3 is "CIF" with 101376 pixels,
// position 11 is "720P" with 921600. Reordering either list alone would give names the wrong cost.
const int64_t kSizes[kSizedResolutions] = {405504, 202752, 202752, 101376, 25344,   307200,  76800,
                                           230400, 20480,  46080,  534528, 921600,  1228800, 1920000,
                                           2073600, 2304000, 2635776, 3145728, 5271552};
bool ValidChannel(int c) { return c >= 0 && c < 32; }
} // namespace

const QStringList& ResolutionNames() {
    static const QStringList l{"D1",    "HD1",   "BCIF",  "CIF", "QCIF", "VGA",  "QVGA", "SVCD", "QQVGA",
                               "ND1",   "650TVL", "720P", "1_3M", "UXGA", "1080P", "WUXGA", "2_5M", "3M",
                               "5M",    "1080N", "4M",    "6M",  "8M",   "12M",  "4K",   "720N", "WSVGA"};
    return l;
}
const QStringList& CompressionNames() {
    static const QStringList l{"MPEG4", "MPEG2", "MPEG1", "MJPG", "H.263", "H.264", "H.265"};
    return l;
}
const QStringList& BitRateControlNames() {
    static const QStringList l{"CBR", "VBR", "MBR"};
    return l;
}
const QStringList& QualityKeys() {
    static const QStringList l{"Bad", "Poor", "General", "Common", "Good", "Better", "Best"};
    return l;
}

int64_t ResolutionSize(int index) { return index >= 0 && index < kSizedResolutions ? kSizes[index] : kSizes[0]; }

QString GetResolutionByNO(int index) {
    // A resolution the list does not name: the text table's word for it, which no list holds
    // (so a save keeps the device's own name).
    if (index < 0 || index >= kResolutionCount) return GUI::GUI_TS("Unknow");
    // Position 12 is "1_3M" in the device's list. ResolutionIndexOfShown turns the shown word
    // back, so both places must change together.
    if (index == 12) return QStringLiteral("960P");
    return ResolutionNames().at(index);
}

int ResolutionIndexOfShown(const QString& shown) {
    return IndexIn(ResolutionNames(), shown == QLatin1String("960P") ? QStringLiteral("1_3M") : shown);
}

int IndexIn(const QStringList& list, const QString& name) { return (int)list.indexOf(name); }

uint32_t MainResMask(const CONFIG_EncodeAbility& cfg, int c) {
    if (!ValidChannel(c)) return 0;
    // A zero mask counts as "not told" and falls through to the stream description.
    if (cfg.ImageSizePerChannel[c]) return cfg.ImageSizePerChannel[c];
    // The stream descriptions have 5 entries: a later channel has no fallback.
    return c < 5 ? cfg.vEncodeInfo[c].uiResolution : 0;
}

uint32_t SubResMask(const CONFIG_EncodeAbility& cfg, int c, int R) {
    if (!ValidChannel(c)) return 0;
    // R may be -1 for a name the lists do not hold, so it is checked before it indexes the table.
    if (R >= 0 && R < 32 && cfg.ExImageSizePerChannelEx[c][R]) return cfg.ExImageSizePerChannelEx[c][R];
    return c < 5 ? cfg.vCombEncInfo[c].uiResolution : 0;
}

int MinSubRes(const CONFIG_EncodeAbility& cfg, int c) {
    int m = kDefaultMinSubRes;
    bool found = false;
    const uint32_t main = MainResMask(cfg, c);
    for (int i = 0; i < kSizedResolutions; ++i) {
        if (!(main & (1u << i))) continue;
        const uint32_t sub = SubResMask(cfg, c, i);
        for (int j = 0; j < kSizedResolutions; ++j) {
            if (!(sub & (1u << j))) continue;
            // The first hit replaces the default even when it is larger. After that only a
            // strictly smaller size wins, so of "HD1" and "BCIF", both 202752 pixels, the one met
            // first stays.
            if (!found || ResolutionSize(j) < ResolutionSize(m)) m = j;
            found = true;
        }
    }
    return m;
}

int64_t Budget(const CONFIG_EncodeAbility& cfg, int c) { return ValidChannel(c) ? (int64_t)cfg.nMaxPowerPerChannel[c] : 0; }

QList<int> MainResolutions(const CONFIG_EncodeAbility& cfg, int c, int F, int m) {
    QList<int> out;
    // Signed 64-bit, so a budget smaller than one frame of m goes negative and nothing fits,
    // instead of wrapping. With a budget of 51941376 and m = "CIF", 51840000 remain: "1080P" at 25
    // needs exactly that and is offered, "WUXGA" needs 57600000 and is not.
    const int64_t B = Budget(cfg, c) - ResolutionSize(m);
    const uint32_t mask = MainResMask(cfg, c);
    for (int i = 0; i < kSizedResolutions; ++i)
        if ((mask & (1u << i)) && ResolutionSize(i) * F <= B) out << i;
    return out;
}

int MainMaxFps(const CONFIG_EncodeAbility& cfg, int c, int R, int m) {
    const int64_t B = Budget(cfg, c) - ResolutionSize(m);
    int n = 0;
    // The cost grows with k, so the last k that fits is the highest rate.
    for (int k = 1; k <= kMaxFps; ++k)
        if (k * ResolutionSize(R) <= B) n = k;
    return n;
}

QList<int> SubResolutions(const CONFIG_EncodeAbility& cfg, int c, int R, int F, int f) {
    QList<int> out;
    // What the main stream leaves over. With a budget of 25000000 and "720P" at 25 costing
    // 23040000, 1960000 remain; "CIF" then reaches 19 frames (1926144) in SubMaxFps, as 20 would
    // need 2027520.
    const int64_t E = Budget(cfg, c) - (int64_t)F * ResolutionSize(R);
    const uint32_t mask = SubResMask(cfg, c, R);
    for (int i = 0; i < kSizedResolutions; ++i)
        if ((mask & (1u << i)) && ResolutionSize(i) * f <= E) out << i;
    return out;
}

int SubMaxFps(const CONFIG_EncodeAbility& cfg, int c, int R, int F, int r) {
    const int64_t E = Budget(cfg, c) - (int64_t)F * ResolutionSize(R);
    int n = 0;
    for (int k = 1; k <= kMaxFps; ++k)
        if (k * ResolutionSize(r) <= E) n = k;
    return n;
}

bool CheckSubResRate(const CONFIG_EncodeAbility& cfg, int c, int R, int F, int& r, int& f) {
    const QList<int> A = SubResolutions(cfg, c, R, F, f);
    if (A.contains(r)) return false;
    if (!A.isEmpty()) {
        // The first entry has the lowest list position, not the fewest pixels: if "CIF" (3) and
        // "QCIF" (4) both fit, "CIF" is taken.
        r = A.first();
        return true;
    }
    // Reached only when nothing fits at f, so the rate has to give way. If 1960000 remain and
    // "CIF" is the only resolution offered, the search stops at g = 19.
    for (int g = kMaxFps; g >= 1; --g) {
        const QList<int> Ag = SubResolutions(cfg, c, R, F, g);
        if (!Ag.isEmpty()) {
            r = Ag.first();
            f = g;
            return true;
        }
    }
    // Nothing fits at any rate, and r and f stay untouched. False therefore does not prove that
    // the pair fits.
    return false;
}

} // namespace EncodeFormats
