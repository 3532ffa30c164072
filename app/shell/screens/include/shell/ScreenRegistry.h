#pragma once
#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <utility>
#include "shell/ScreenId.h"

// Screens of other areas that a screen opens (the side menu's local recordings, album and push
// entries, the settings screen's account privacy, the configuration menu's entries, the firmware
// check a live window makes and never shows): the area owning a screen registers a maker for it
// at start-up, so the opener depends on no area.
namespace ScreenRegistry {
using Maker = std::function<QWidget*()>;
// A null maker removes the entry.
void registerScreen(ScreenId id, Maker maker);
bool has(ScreenId id);
// A new screen, or null when no area registered one.
QWidget* make(ScreenId id);

// Screens that take fields from their opener (the device configuration menu: "devID",
// "channelNum", ...). A plain maker's screen gets each field as a property instead.
using ParamMaker = std::function<QWidget*(const QVariantMap& fields)>;
void registerScreenWithFields(ScreenId id, ParamMaker maker);
QWidget* make(ScreenId id, const QVariantMap& fields);

// The screens without a maker now (the start-up check: none in the program).
QList<ScreenId> missing();

// provide<Id>() registers the maker of screen Id. The area owning the screen defines it once
// (template <> void ScreenRegistry::provide<ScreenId::X>() { registerScreen(...); }) and
// calls it from its install function; tests register makers of their own instead.
template <ScreenId Id>
void provide();
#define XS_SCREEN_PROVIDE(name) template <> void provide<ScreenId::name>();
XS_SCREEN_IDS(XS_SCREEN_PROVIDE)
#undef XS_SCREEN_PROVIDE

// Registers every screen's maker. Instantiated by the program only: its link fails when a
// screen of ScreenId.h has no provide<> (an area left out or a definition forgotten).
template <class = void>
void provideAll() {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (provide<static_cast<ScreenId>(I)>(), ...);
    }(std::make_index_sequence<kScreenCount>{});
}
} // namespace ScreenRegistry
