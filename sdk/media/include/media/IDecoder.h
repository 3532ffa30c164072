#pragma once
#include "base/CRun.h"
#include "base/CRunDriver.h"
#include "base/XMSG.h"
#include "media/FrameInfo.h"

class CVideoDecBase;
class CAudioDecBase;

// Result messages of a decode turn (sender none; object: XRefObjS of frame and result).
enum {
    EMSG_DEC_AUDIO_RESULT = 4089,
    EMSG_DEC_VIDEO_RESULT = 4090,
    EMSG_DEC_OTHER_RESULT = 4091,
    EMSG_DEC_RELEASE_DRIVER = 4081,
};

// What a decoder pulls frames from and hands results back to (the decode scheduler).
class IFrameBuffer {
public:
    virtual ~IFrameBuffer() {}
    // Next frame to decode with one reference for the caller, or null. handOut 0 means the
    // picture will not be shown (the video decoder only waits for a key frame); sound 0
    // means audio is not decoded.
    virtual FRAME_INFO* GetFrame(int& handOut, int& sound) {
        handOut = 0;
        sound = 0;
        return nullptr;
    }
    // Takes over one reference of the result message.
    virtual void OnDecoded(XMSG* msg) { msg->Release(); }
    // True when the buffer wakes its decoder (IDecoder::Wake) whenever a frame may have
    // become available: a new input, a tick, a resume. The decoder then parks between frames
    // instead of polling, and idle decode workers block.
    virtual bool WakesDecoder() const { return false; }
};

// Runs one stream's decoding on the shared decoder run driver.
class IDecoder : public XBASIC::CRun {
public:
    IDecoder(int hOwner, IFrameBuffer* buffer, CAudioDecBase* audio, CVideoDecBase* video);
    ~IDecoder() override;

    bool Start() override;
    bool Stop() override;
    int OnRun() override;
    // A turn that took no frame parks the decoder when its buffer wakes it; otherwise it
    // polls like any plain run unit.
    bool AfterTurn(int result) override;

    void SetAudioDec(CAudioDecBase* audio);
    void SetVideoDec(CVideoDecBase* video);
    // Stops the decoder, then resets and deletes the video decoder.
    void ReleaseVideoDec();
    CVideoDecBase* VideoDec() const { return m_video; }
    CAudioDecBase* AudioDec() const { return m_audio; }

    static constexpr int MAX_FRAMES_PER_TURN = 6;
    static constexpr int RELEASE_DELAY_MS = 10000;

private:
    IFrameBuffer* m_buffer;
    CAudioDecBase* m_audio;
    CVideoDecBase* m_video;
};

// The shared run driver: made by the first start, deleted by ReleaseDecDriver when no
// decoder has been started for 10 s.
void ReleaseDecDriver();
// Makes the run driver ahead of the first start, so a stream's first picture does not wait
// for its threads; released like one made by a start (10 s without a started decoder).
void PrepareDecDriver();
XBASIC::CRunDriver* GetDecDriver();
int DecDriverStartedCount();
// Threads of a new driver; -1 (default) one per online processor, 0 a driver that the
// caller pumps with RunDecDriverPass (tests).
void SetDecDriverThreads(int threads);
int RunDecDriverPass();
// Receiver of the delayed 4081; the device manager sets itself. Without one a small
// runtime object of this module receives it and releases the driver.
void SetDecDriverReleaseTarget(int handle);
