#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include "encode/EncodeCapabilityData.h"

// The vocabulary of a channel's stream formats and the limits the device's encoder puts on
// the main and extra stream together.
namespace EncodeFormats {

constexpr int kResolutionCount = 27;
constexpr int kSizedResolutions = 19; // indices 0..18 have a size; masks are read for them only
constexpr int kMaxFps = 25;
constexpr int kDefaultMinSubRes = 2;

// The device's names, by list position.
const QStringList& ResolutionNames();
const QStringList& CompressionNames();
const QStringList& BitRateControlNames();
// The text keys of qualities 0..6.
const QStringList& QualityKeys();

// Pixels per frame; indices without a size (and negative ones) count as "D1".
int64_t ResolutionSize(int index);
// The shown name: "1_3M" as "960P", anything outside the list the text table's "Unknow".
QString GetResolutionByNO(int index);
// Position of a shown name ("960P" stands for "1_3M"); -1 when unknown.
int ResolutionIndexOfShown(const QString& shown);
// Position of a device name in its list, compared exactly; -1 when unknown.
int IndexIn(const QStringList& list, const QString& name);

// The channel's offered main-stream resolutions (bit i = index i).
uint32_t MainResMask(const CONFIG_EncodeAbility& cfg, int channel);
// The extra-stream resolutions offered with main resolution R.
uint32_t SubResMask(const CONFIG_EncodeAbility& cfg, int channel, int R);
// The smallest extra-stream resolution the device offers with any main one (2 when none).
int MinSubRes(const CONFIG_EncodeAbility& cfg, int channel);

// The channel's encoding budget in pixels per second.
int64_t Budget(const CONFIG_EncodeAbility& cfg, int channel);
// Main resolutions that fit F frames per second leaving room for one frame of m.
QList<int> MainResolutions(const CONFIG_EncodeAbility& cfg, int channel, int F, int m);
// Main frame rates 1..n for resolution R (0: none).
int MainMaxFps(const CONFIG_EncodeAbility& cfg, int channel, int R, int m);
// Extra resolutions that fit f frames per second beside the main stream (R at F).
QList<int> SubResolutions(const CONFIG_EncodeAbility& cfg, int channel, int R, int F, int f);
// Extra frame rates 1..n for extra resolution r beside the main stream.
int SubMaxFps(const CONFIG_EncodeAbility& cfg, int channel, int R, int F, int r);
// After a main change: keeps r and f when they still fit, else the lowest resolution that
// fits at f, else the highest rate at which one fits with its lowest resolution. True when
// r or f changed.
bool CheckSubResRate(const CONFIG_EncodeAbility& cfg, int channel, int R, int F, int& r, int& f);

} // namespace EncodeFormats
