/*
 * Maps a screen id to the function that builds the screen, so callers can open one without knowing
 * its class. Registering an id again replaces its whole slot, including a maker of the other kind.
 */
#include "shell/ScreenRegistry.h"
#include <array>

namespace {
// One slot per screen; GUI thread only.
struct Slot {
    ScreenRegistry::Maker plain;
    ScreenRegistry::ParamMaker withFields;
};
Slot& At(ScreenId id) {
    static std::array<Slot, kScreenCount> all;
    // at() throws for an id outside the table.
    return all.at(static_cast<std::size_t>(id));
}
} // namespace

void ScreenRegistry::registerScreen(ScreenId id, Maker maker) {
    At(id) = Slot{std::move(maker), nullptr};
}

void ScreenRegistry::registerScreenWithFields(ScreenId id, ParamMaker maker) {
    At(id) = Slot{nullptr, std::move(maker)};
}

bool ScreenRegistry::has(ScreenId id) { return At(id).plain || At(id).withFields; }

QWidget* ScreenRegistry::make(ScreenId id, const QVariantMap& fields) {
    if (const ParamMaker& p = At(id).withFields) return p(fields);
    // Without a field maker, the fields become dynamic properties on the finished widget, so its
    // constructor can't see them.
    QWidget* w = make(id);
    if (w)
        for (auto it = fields.begin(); it != fields.end(); ++it) w->setProperty(it.key().toUtf8().constData(), it.value());
    return w;
}

QWidget* ScreenRegistry::make(ScreenId id) {
    const Maker& m = At(id).plain;
    return m ? m() : nullptr;
}

QList<ScreenId> ScreenRegistry::missing() {
    QList<ScreenId> out;
    for (std::size_t i = 0; i < kScreenCount; ++i)
        if (!has(static_cast<ScreenId>(i))) out << static_cast<ScreenId>(i);
    return out;
}
