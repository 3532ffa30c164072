// The selected window's sound.
#include "LiveSound.h"
#include "LiveToolBars.h"
#include "TeskSDK/TeskSDK.h"

LiveSound::LiveSound(LiveToolBars* bars, std::function<int()> selectedPlayer, QObject* parent)
    : QObject(parent), m_bars(bars), m_player(std::move(selectedPlayer)) {}

void LiveSound::set(bool on) {
    m_on = on;
    m_bars->showSound(on);
}

// The player is told first, then set() records the state and moves the keys; level 100 turns the
// sound on and 0 turns it off.
void LiveSound::toggle() {
    m_bars->keepAwake();
    const int h = m_player();
    if (m_on) {
        TESK_MediaSetSound(h, 0, 0);
        set(false);
    } else {
        TESK_MediaSetSound(h, 100, 0);
        set(true);
    }
}
