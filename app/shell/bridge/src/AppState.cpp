/*
 * Provides two lazily created singletons and device lookup by id; reset assigns fresh contents in
 * place, so references stay valid.
 */
#include "shell/AppState.h"

AppState& AppState::instance() {
    static AppState s;
    return s;
}

NSDeviceInfoPtr AppState::GetDevInfoBySN(const QString& devId) const {
    for (const auto& d : allDevs)
        if (d && d->devId() == devId) return d;
    return nullptr;
}

void AppState::reset() { *this = AppState(); }

LoginShowControl& LoginShowControl::getInstance() {
    static LoginShowControl s;
    return s;
}
