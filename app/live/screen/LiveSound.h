#pragma once
#include <QObject>
#include <functional>

class LiveToolBars;

// The selected window's sound: on or off through its player, the sound keys showing it.
class LiveSound : public QObject {
    Q_OBJECT
public:
    LiveSound(LiveToolBars* bars, std::function<int()> selectedPlayer, QObject* parent = nullptr);
    // The sound key.
    void toggle();
    // The state the keys show (the player was told already, or is told by the caller).
    void set(bool on);
    bool on() const { return m_on; }

private:
    LiveToolBars* m_bars;
    std::function<int()> m_player;
    bool m_on = false;
};
