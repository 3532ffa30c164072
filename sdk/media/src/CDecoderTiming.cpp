// Presentation side of the decode scheduler: display and sound ticks, speed, pause, sound,
// draw target, ready pictures, play information and the one-second supervision.
#include <cmath>
#include <cstring>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "media/CAudioPlayer.h"
#include "media/CDecoder.h"

namespace TESKSDK_LIB {

std::function<int(int)> DecoderSoundFactory();

void CDecoder::ShowNextFrames() {
    if (m_paused) return;
    for (int shown = 0; shown < 25;) {
        XAutoRef<XMSG> m;
        size_t n;
        {
            XBASIC::XAutoLock g(m_pictureLock);
            n = m_pictures.size();
            if (n == 0) return;
            m = std::move(m_pictures.front());
            m_pictures.pop_front();
        }
        auto* objs = static_cast<XRefObjS*>(m->pObject);
        FRAME_INFO* src = objs ? static_cast<FRAME_INFO*>(objs->objs[0]) : nullptr;
        XData* pic = objs ? static_cast<XData*>(objs->objs[1]) : nullptr;
        if (pic && !m_paused) {
            ShowFrame(m->param1, m->param2, pic->data, pic);
            shown++;
        }
        if (src && src->nType == EMFT_VIDEO) {
            m_curTime = src->nTimeStamp;
            int64_t sec = src->nTimeStamp / 1000;
            if (sec != m_lastInfoSecond) {
                m_lastInfoSecond = sec;
                PostPlayInfo(0, sec);
            }
            if (src->IsKeyFrame() && src->nFrameRate != 0 && src->nFrameRate != m_frameRate) {
                m_frameRate = src->nFrameRate;
                RecomputeInterval();
            }
        }
        m.Reset();
        // A decode turn without a picture (a decoder still filling) takes no tick of its own.
        if (!pic) continue;
        if (m_profile == 100) return;
        int rate = m_frameRate > 0 ? m_frameRate.load() : 25;
        if (((int64_t)n - 1 + m_queuedVideo) * 1000 / rate <= m_thresholds[2]) {
            DrainStandingBacklog(n - 1);
            return;
        }
    }
}

void CDecoder::DrainStandingBacklog(size_t waiting) {
    // Without a start threshold the picture list is no jitter buffer: a picture that stays
    // behind after a late tick or a slow key frame would otherwise delay every later picture
    // until the catch-up threshold (a second or more) is reached. Once several ticks in a row
    // have left pictures waiting, each tick shows one extra picture until none is left over.
    if (m_startThreshold != 0 || waiting < 1) {
        m_backlogTicks = 0;
        return;
    }
    if (++m_backlogTicks < BACKLOG_TICKS) return;
    XAutoRef<XMSG> m;
    {
        XBASIC::XAutoLock g(m_pictureLock);
        if (m_pictures.empty()) return;
        m = std::move(m_pictures.front());
        m_pictures.pop_front();
    }
    auto* objs = static_cast<XRefObjS*>(m->pObject);
    FRAME_INFO* src = objs ? static_cast<FRAME_INFO*>(objs->objs[0]) : nullptr;
    XData* pic = objs ? static_cast<XData*>(objs->objs[1]) : nullptr;
    if (pic) ShowFrame(m->param1, m->param2, pic->data, pic);
    if (src && src->nType == EMFT_VIDEO) m_curTime = src->nTimeStamp;
}

void CDecoder::ShowFrame(int width, int height, unsigned char* data, IReferable* owner) {
    m_lastWidth = width;
    m_lastHeight = height;
    int size = width * height * 3 / 2;
    if (m_drawOn && m_draw != -1 && m_draw != 0) {
        auto m = MakeRef<XMSG>(EMSG_DRAW_PICTURE, width, height, size, data, nullptr, owner, 0, 0);
        m->sender = GetHandle();
        XBASIC::PostMsg(m_draw, std::move(m));  // a full draw queue refuses it: that picture is skipped
    }
    // Attributes are set and read by handle from other threads.
    const int yuvReceiver = m_yuvReceiver;
    if (yuvReceiver >= 1) {
        auto m = MakeRef<XMSG>(EMSG_ON_YUV_PICTURE, size, width, height, data, nullptr, owner, 0,
                               yuvReceiver);
        m->sender = GetHandle();
        XBASIC::SendToUI(yuvReceiver, m.Get());
    }
    int64_t t = m_curTime;
    m_lastPicture = MakeRef<XMSG>(EMSG_DRAW_PICTURE, width, height, (int)(t < 0 ? 0 : t / 1000), data,
                                  nullptr, owner, 0, 0);
}

void CDecoder::RecomputeInterval() {
    int rate = m_frameRate > 0 ? m_frameRate.load() : 25;
    int base;
    if (m_profile != 100 && m_speedScale == 1.0f) base = 1000 / rate;
    else base = (int)(m_speedScale * 1000.0 / rate);
    int interval = (int)(base * m_avFactor);
    if (interval < 1) interval = 1;
    if (interval == m_frameInterval) return;
    m_frameInterval = interval;
    if (m_displayTimer) XBASIC::ChangeRepeatTimer(m_displayTimer, interval);
}

void CDecoder::OnSoundTick() {
    if (m_paused) return;
    XAutoRef<XMSG> m;
    std::deque<XAutoRef<XMSG>> dropped;
    {
        XBASIC::XAutoLock g(m_soundLock);
        if (m_speedScale != 1.0f) {
            dropped.swap(m_sounds);  // sound plays only at normal speed
        } else if (!m_sounds.empty()) {
            m = std::move(m_sounds.front());
            m_sounds.pop_front();
        }
    }
    dropped.clear();  // outside the sound lock
    if (!m) return;
    auto* objs = static_cast<XRefObjS*>(m->pObject);
    FRAME_INFO* src = objs ? static_cast<FRAME_INFO*>(objs->objs[0]) : nullptr;
    XData* pcm = objs ? static_cast<XData*>(objs->objs[1]) : nullptr;
    if (m_soundOn && pcm && !m_paused && m_soundPlayer > 0) {
        auto s = MakeRef<XMSG>(EMSG_PLAY_SOUND, m->param1, m->param2, m->param3, pcm->data, nullptr,
                               pcm, 0, 0);
        s->sender = -1;
        XBASIC::PostMsg(m_soundPlayer, std::move(s));
    }
    if (src && src->nFrameRate != 0 && src->nFrameRate != m_soundPerSecond) {
        m_soundPerSecond = src->nFrameRate;
        m_soundPeriod = 1000 / src->nFrameRate > 0 ? 1000 / src->nFrameRate : 1;
        if (m_soundTimer) XBASIC::ChangeRepeatTimer(m_soundTimer, m_soundPeriod);
    }
}

void CDecoder::OnOneSecond() {
    int rate = (int)m_bits.GetBitRate();
    if (rate != m_bitRate) {
        m_bitRate = rate;
        int64_t t = m_curTime;
        PostPlayInfo(0, t < 0 ? 0 : t / 1000);
    }
    // A silence is told once, while playing, after input began and before the stream's end came.
    // A record decoder tells it too: its source holding the transfer for the decoder's own fill
    // level is a silence its player tells apart, while a stream that stopped is heard by no one
    // else (the device may close the media link alone, or stall with it open).
    if (m_paused || m_lastInput == 0 || m_streamEnded) return;
    uint64_t now = XBASIC::NowMs();
    if (now > m_lastInput && now - m_lastInput > (uint64_t)NO_DATA_MS) {
        auto m = MakeRef<XMSG>(EMSG_ON_NO_DATA, 0, nullptr, 0, 0);
        m->sender = GetHandle();
        XBASIC::PostMsg(GetParent(), std::move(m));
        m_lastInput = 0;
    }
}

void CDecoder::OnSpeed(XMSG* msg) {
    int level = msg->param1;
    if (level < -3 || level > 3) return;
    m_speedScale = (float)std::pow(2.0, -level);
    RecomputeInterval();
    int speed = level >= 0 ? (1 << level) : -(1 << -level);
    Answer(msg, EMSG_SET_PLAY_SPEED, level, speed, 0);
}

void CDecoder::SetPaused(int value, bool log) {
    value = value ? 1 : 0;
    int was = m_paused;
    m_paused = value;
    if (!value) m_lastInput = XBASIC::NowMs();
    if (log) XLOG_TRACE("EMSG_PAUSE_PLAY [%d]\n", value);
    // The check carries the stream that ended: one a clear replaced meanwhile is dropped.
    if (was && !value && m_endWaiting.exchange(false)) PostEndCheck(m_pendingEndParam, 0, 0, 0, m_pendingEndEpoch);
}

void CDecoder::OnSound(XMSG* msg) {
    if (msg->param1 < 0) {
        m_soundOn = 0;
        return;
    }
    if (m_soundPlayer <= 0) {
        std::function<int(int)> factory;
        factory = DecoderSoundFactory();
        if (factory) {
            m_soundPlayer = factory(GetHandle());
        } else {
            auto* p = new CAudioPlayer(GetHandle());
            m_soundPlayer = p->GetHandle();
        }
    }
    m_soundOn = msg->param1 != 0;
    if (msg->param1 == 0) m_avFactor = 1.0f;
}

void CDecoder::OnSetDraw(XMSG* msg) {
    if (m_draw != -1 && m_draw != 0) XBASIC::DestroyObject(m_draw);
    m_draw = msg->param1;
    if (m_draw != 0 && m_draw != -1) {
        auto on = MakeRef<XMSG>(EMSG_DRAW_ON, 1, nullptr, msg->seq, msg->hUser);
        on->sender = GetHandle();
        int r = XBASIC::CallByHandle(m_draw, -1, [&on](XBASIC::CMSGObject* o) { return o->PostMsgToHead(on.Get()); });
        if (r == 0) on.Detach();  // the queue owns it now
    }
    Answer(msg, EMSG_SET_DRAW, 0);
}

void CDecoder::OnReadyPicture(XMSG* msg) {
    int64_t t = (int64_t)msg->param1 * 1000;
    if (t != m_curTime) {
        m_curTime = t;
        PostPlayInfo(0, msg->param1);
    }
    if (msg->pData && msg->param2 > 0 && msg->param3 > 0)
        ShowFrame(msg->param2, msg->param3, (unsigned char*)msg->pData, msg);
}

void CDecoder::PostPlayInfo(int result, int64_t seconds, bool cloud) {
    if (!cloud && (m_paused || m_curTime == -1)) return;
    char when[64];
    OS::FormatTime((time_t)seconds, when, (int)sizeof when, "%04d-%02d-%02d %02d:%02d:%02d");
    char text[128];
    std::snprintf(text, sizeof text, "%s;bits=%d;", when, m_bitRate);
    auto m = MakeRef<XMSG>(EMSG_ON_PLAY_INFO, result, (int)seconds, m_infoCheck, nullptr, text, nullptr, 0, 0);
    m->sender = GetParent();
    XBASIC::PostMsg(GetParent(), std::move(m));
}

} // namespace TESKSDK_LIB
