/*
 * Holds the talk and sound state of one device: the caller fills in the public handles and device
 * fields, then calls the start, stop and volume methods, while the Recode is owned here and lent
 * out by recode() as a plain pointer.
 */
#pragma once
#include <QString>
#include <memory>
#include "Recode.h"

struct Volumes {
    // -1 means not set yet, so a first real volume counts as a change.
    int recordVolume = -1;
    int talkVolume = -1;
};

class VoiceHelperDelegate {
public:
    virtual ~VoiceHelperDelegate() {}
};

// A small talk and sound controller for one device (no screen of its own).
class VoiceHelper {
public:
    VoiceHelper();
    ~VoiceHelper();

    void startRecode();
    void stopRecode();
    void setRecodeSoundVolume(int v);
    void startTalk();
    void stopTalk();
    void setTalkSoundVolume(int v);
    void setSoundVolume(Volumes v);
    void onlyPlayRecodeSoundVolume(int v);
    void onlyPlayTalkSoundVolume(int) {}
    void stop();

    bool isSupportTalk = false;
    bool isInitStartRecode = false;
    unsigned handle = 0;
    int uiHandle = 0;
    unsigned talkHandle = 0;
    QString devSN;
    VoiceHelperDelegate* delegate = nullptr;  // not owned; told nothing
    Volumes volumes;
    Recode* recode() const { return m_recode.get(); }

private:
    std::unique_ptr<Recode> m_recode;
};
