/*
 * Runs decoders in turns on one shared driver and manages that driver's lifetime. Start creates
 * the driver if needed and counts the decoder in; Stop counts it out, and the last one to stop
 * arms a delayed message that makes ReleaseDecDriver delete the driver if nothing has started
 * since. In each turn OnRun takes frames from the frame buffer, decodes them by type and gives
 * frame and result back to the buffer as one message. The driver pointer, the counts and the
 * release target are shared under DriverLock.
 */
#include "media/IDecoder.h"
#include "base/CMSGObject.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "media/CAudioDecBase.h"
#include "media/CVideoDecBase.h"
#include "media/IH264HardSession.h"

namespace {

XBASIC::CLock& DriverLock() {
    static XBASIC::CLock lock;
    return lock;
}
XBASIC::CRunDriver* g_driver = nullptr;
int g_started = 0;
// A negative value means as many threads as there are CPUs; zero or more is used as given when the
// next driver is created.
int g_threads = -1;
int g_releaseTarget = -1;

// Receives the delayed release when no device manager has named itself.
class CDecDriverReleaser : public XBASIC::CMSGObject {
public:
    CDecDriverReleaser() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* msg) override {
        if (msg->id == EMSG_DEC_RELEASE_DRIVER) {
            ReleaseDecDriver();
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(msg);
    }
};

// Takes DriverLock itself, so both callers leave their own locked block first.
int ReleaseTarget() {
    XBASIC::XAutoLock g(DriverLock());
    if (g_releaseTarget != -1 && XBASIC::IsValidHandle(g_releaseTarget)) return g_releaseTarget;
    // The runtime may have been restarted since the last one was made.
    if (!XBASIC::IsInited()) return -1;
    auto* r = new CDecDriverReleaser();
    g_releaseTarget = r->GetHandle();
    return g_releaseTarget;
}

} // namespace

void ReleaseDecDriver() {
    XBASIC::CRunDriver* d = nullptr;
    {
        XBASIC::XAutoLock g(DriverLock());
        // The count is looked at again here because a decoder may have started during the delay;
        // the driver then stays.
        if (g_started != 0 || !g_driver) return;
        XLOG_TRACE("ReleaseDecDriver0000000\n");
        d = g_driver;
        // The pointer is cleared under the lock and the driver deleted outside it, so a Start in
        // the meantime makes a new driver instead of joining the one being deleted.
        g_driver = nullptr;
    }
    delete d;
    // Idle long enough: the decoder kept for a next stream goes too.
    DropParkedHardSessions();
    XLOG_TRACE("ReleaseDecDriver1111111\n");
}

void PrepareDecDriver() {
    {
        XBASIC::XAutoLock g(DriverLock());
        if (g_driver) return;
        g_driver = new XBASIC::CRunDriver(g_threads >= 0 ? g_threads : OS::GetCPUCount());
        // With a decoder already counted, the last Stop arms the release.
        if (g_started != 0) return;
    }
    // Nothing may ever start on it: the usual delayed release looks again.
    int target = ReleaseTarget();
    if (target != -1) XBASIC::SetTimer(target, new XMSG(EMSG_DEC_RELEASE_DRIVER), IDecoder::RELEASE_DELAY_MS);
}

XBASIC::CRunDriver* GetDecDriver() {
    XBASIC::XAutoLock g(DriverLock());
    return g_driver;
}

int DecDriverStartedCount() {
    XBASIC::XAutoLock g(DriverLock());
    return g_started;
}

void SetDecDriverThreads(int threads) {
    XBASIC::XAutoLock g(DriverLock());
    g_threads = threads;
}

int RunDecDriverPass() {
    XBASIC::XAutoLock g(DriverLock());
    // One turn for each queued decoder.
    return g_driver ? g_driver->RunPass((int)g_driver->QueueSize()) : 0;
}

void SetDecDriverReleaseTarget(int handle) {
    XBASIC::XAutoLock g(DriverLock());
    g_releaseTarget = handle;
}

IDecoder::IDecoder(int hOwner, IFrameBuffer* buffer, CAudioDecBase* audio, CVideoDecBase* video)
    : XBASIC::CRun(nullptr), m_buffer(buffer), m_audio(audio), m_video(video) {
    (void)hOwner;  // decoded pictures go back through the frame buffer
    Start();
}

IDecoder::~IDecoder() {
    // Turns use both codecs, so the decoder is stopped before they are deleted.
    Stop();
    delete m_audio;
    delete m_video;
}

void IDecoder::SetAudioDec(CAudioDecBase* audio) {
    // The decoder owns its codecs; without this test, setting the same one again would delete the
    // object it is about to keep.
    if (audio == m_audio) return;
    delete m_audio;
    m_audio = audio;
}

void IDecoder::SetVideoDec(CVideoDecBase* video) {
    if (video == m_video) return;
    delete m_video;
    m_video = video;
}

void IDecoder::ReleaseVideoDec() {
    Stop();
    if (m_video) {
        m_video->Reset();
        m_video->OnRelease();
        delete m_video;
        m_video = nullptr;
    }
}

bool IDecoder::Start() {
    if (!m_buffer) return false;
    XBASIC::XAutoLock g(DriverLock());
    if (!g_driver) {
        int n = g_threads >= 0 ? g_threads : OS::GetCPUCount();
        g_driver = new XBASIC::CRunDriver(n);
    }
    // Only the change from idle to active is counted, so a repeated Start can't raise g_started
    // twice.
    if (IsActive()) return false;
    // The driver this decoder last ran on may have been released and replaced while it was
    // stopped.
    if (Driver() != g_driver) SetDriver(g_driver);
    bool became = XBASIC::CRun::Start();
    if (became) g_started++;
    return became;
}

bool IDecoder::Stop() {
    // Read before the base class stops the run, since only an active decoder was counted and may
    // be counted out.
    bool was = IsActive();
    XBASIC::CRun::Stop();
    if (!was) return false;
    bool last;
    {
        XBASIC::XAutoLock g(DriverLock());
        g_started--;
        last = g_started == 0;
    }
    if (last) {
        int target = ReleaseTarget();
        if (target != -1) {
            XMSG* m = new XMSG(EMSG_DEC_RELEASE_DRIVER);
            XBASIC::SetTimer(target, m, RELEASE_DELAY_MS);
        }
    }
    return true;
}

bool IDecoder::AfterTurn(int result) {
    // A result other than 0 means the turn found no work. If the buffer wakes its decoder, it
    // parks here instead of being queued just to look again.
    if (result == 0 || !m_buffer || !m_buffer->WakesDecoder()) return XBASIC::CRun::AfterTurn(result);
    XBASIC::XAutoLock g(m_lock);
    ParkLocked(false, false); // a wake-up during the turn queues it again at once
    return false;
}

int IDecoder::OnRun() {
    if (!IsActive() || !m_buffer) return XBASIC::EOBJ_RUN_EXPIRED;
    int taken = 0;
    // The limit makes a decoder with a long backlog end its turn and let others on the driver have
    // theirs.
    for (; taken < MAX_FRAMES_PER_TURN; taken++) {
        int handOut = 0, sound = 0;
        auto f = XAutoRef<FRAME_INFO>::Adopt(m_buffer->GetFrame(handOut, sound));
        if (!f) break;
        XData* result = nullptr;
        int id = EMSG_DEC_OTHER_RESULT, p1 = 0, p2 = 0, p3 = 0;
        if (f->nType == EMFT_VIDEO) {
            id = EMSG_DEC_VIDEO_RESULT;
            if (m_video) {
                if (!handOut) {
                    // Later pictures may refer to this skipped one, so decoding has to resume at a
                    // key frame.
                    m_video->SetWaitKeyFrame();
                } else {
                    int w = 0, h = 0, rate = 0, code = 0;
                    result = m_video->Decode(f.Get(), w, h, rate, code);
                    p1 = w;
                    p2 = h;
                }
            }
        } else if (f->nType == EMFT_AUDIO) {
            id = EMSG_DEC_AUDIO_RESULT;
            if (sound && m_audio) {
                int bits = f->nBitsPerSample, perSecond = 0;
                result = m_audio->Decode(f.Get(), perSecond, bits);
                p1 = f->nChannels;
                p2 = f->nSamplesPerSecond;
                p3 = bits;
                if (result) f->nFrameRate = perSecond;
            }
        }
        // A message goes out for each frame taken, even when nothing was decoded and the result is
        // null.
        auto msg = MakeRef<XMSG>(id, p1, p2, p3, nullptr, nullptr, new XRefObjS(f.Get(), result), 0, 0);
        msg->sender = -1;
        m_buffer->OnDecoded(msg.Detach());
    }
    return taken > 0 ? 0 : 1;
}
