/*
 * Runs microphone capture and the talk session for one device and sets their volumes.
 * isInitStartRecode and talkHandle record what is running, so a repeated start or stop does
 * nothing. The volume setters start their side first if it is not yet running.
 */
#include "VoiceHelper.h"
#include "TeskSDK/TeskSDK.h"

VoiceHelper::VoiceHelper() : m_recode(std::make_unique<Recode>()) {}
VoiceHelper::~VoiceHelper() = default;

void VoiceHelper::startRecode() {
    if (devSN.isEmpty() || isInitStartRecode) return;
    m_recode->startRecode(QString(devSN));
    isInitStartRecode = true;
}

void VoiceHelper::stopRecode() {
    if (!isInitStartRecode) return;
    isInitStartRecode = false;
    m_recode->stopRecode();
}

void VoiceHelper::setRecodeSoundVolume(int v) {
    if (!isInitStartRecode) startRecode();
    if (handle != 0) TESK_MediaSetSound((int)handle, v, 0);
}

void VoiceHelper::startTalk() {
    if (talkHandle != 0 || uiHandle == 0) return;
    const QByteArray dev = devSN.toUtf8();
    const int h = TESK_DevStartTalk(uiHandle, dev.constData(), 0);
    // A result of zero or less is stored as 0, which means no session, so a later startTalk tries
    // again.
    talkHandle = h > 0 ? (unsigned)h : 0;
}

void VoiceHelper::stopTalk() {
    if (talkHandle == 0) return;
    TESK_DevStopTalk((int)talkHandle);
    talkHandle = 0;
}

void VoiceHelper::setTalkSoundVolume(int v) {
    if (talkHandle == 0) startTalk();
    TESK_MediaSetSound((int)talkHandle, v, 0);
}

void VoiceHelper::setSoundVolume(Volumes v) {
    // Only a volume that differs from the last one set is acted on, so repeating the same values
    // starts nothing.
    if (v.recordVolume != volumes.recordVolume) setRecodeSoundVolume(v.recordVolume);
    if (v.talkVolume != volumes.talkVolume && isSupportTalk) setTalkSoundVolume(v.talkVolume);
    volumes = v;
}

void VoiceHelper::onlyPlayRecodeSoundVolume(int v) { setSoundVolume({v, -1}); }

void VoiceHelper::stop() {
    if (isSupportTalk) stopTalk();
    stopRecode();
}
