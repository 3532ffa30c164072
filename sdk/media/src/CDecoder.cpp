#include "media/CDecoder.h"
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "media/CAudioDecBase.h"
#include "media/CAudioPlayer.h"
#include "media/CDemuxer.h"
#include "media/CMediaFile.h"
#include "media/CVideoDecBase.h"

namespace TESKSDK_LIB {

namespace {

const int kProfiles[12][7] = {
    {0, 0, 50, 250, 400, 600, 800},
    {0, 100, 1000, 1200, 1300, 1400, 1500},
    {0, 200, 2000, 2300, 2600, 2800, 3000},
    {200, 600, 2000, 2400, 3000, 3800, 5000},
    {400, 800, 2500, 3500, 5000, 6500, 9000},
    {600, 900, 3000, 4000, 6000, 7500, 11000},
    {800, 1000, 5000, 6000, 7000, 9000, 15000},
    {0, 0, 600, 0, 0, 0, 1000},
    {0, 0, 1000, 0, 0, 0, 1500},
    {0, 0, 2000, 0, 0, 0, 2500},
    {0, 0, 3000, 0, 0, 0, 3500},
    {0, 0, 4000, 0, 0, 0, 4500},
};

std::atomic<int> g_loginMode{0};
std::mutex g_soundFactoryLock;
std::function<int(int)> g_soundFactory;

} // namespace

std::function<int(int)> DecoderSoundFactory() {
    std::lock_guard<std::mutex> g(g_soundFactoryLock);
    return g_soundFactory;
}

void CDecoder::SetLoginMode(int mode) { g_loginMode = mode; }
int CDecoder::LoginMode() { return g_loginMode; }

void CDecoder::SetSoundPlayerFactory(std::function<int(int)> factory) {
    std::lock_guard<std::mutex> g(g_soundFactoryLock);
    g_soundFactory = std::move(factory);
}

CDecoder::CDecoder(int mode, int hParent)
    : XBASIC::CMSGObject(hParent, XBASIC::GetRunDriver(), 0, 0), m_mode(mode) {
    if (mode == EDECODER_MODE_LIVE) {
        if (g_loginMode == 1) {
            SetBufInfo(0);
            m_autoProfile = 0;
        } else {
            SetBufInfo(1);
            m_autoProfile = 1;
        }
    } else {
        m_autoProfile = 0;
        SetBufInfo(mode);
    }
}

CDecoder::~CDecoder() {
    Release();
    XLOG_TRACE("Delete CDecoder Object!\n");
}

void CDecoder::OnDestroy(int arg) {
    Release();
    XBASIC::CMSGObject::OnDestroy(arg);
}

void CDecoder::SetBufInfo(int value) {
    XLOG_TRACE("SetBufInfo[%d]\n", value);
    m_profile = value;
    if (value >= 0 && value <= 11) {
        for (int i = 0; i < 7; i++) m_thresholds[i] = kProfiles[value][i];
        m_maxBufTime = m_thresholds[6].load();
        m_startThreshold = m_thresholds[0].load();
        m_savedStartThreshold = m_thresholds[0];
    } else if (value == 100) {
        m_maxBufTime = 60000;
        m_startThreshold = 1000;
        m_savedStartThreshold = 1000;
    } else {
        for (int i = 0; i < 7; i++) m_thresholds[i] = kProfiles[4][i];
        m_maxBufTime = 3000;
        m_startThreshold = 500;
        m_savedStartThreshold = 500;
    }
}

size_t CDecoder::InputCount() {
    XBASIC::XAutoLock g(m_inputLock);
    return m_input.size();
}
size_t CDecoder::PictureCount() {
    XBASIC::XAutoLock g(m_pictureLock);
    return m_pictures.size();
}
size_t CDecoder::SoundCount() {
    XBASIC::XAutoLock g(m_soundLock);
    return m_sounds.size();
}

int CDecoder::GetIntAttr(int attr) {
    if (attr == EOA_QUEUED_VIDEO) return m_queuedVideo;
    if (attr == EOA_FRAME_RATE) return m_frameRate;
    return XBASIC::CMSGObject::GetIntAttr(attr);
}

int CDecoder::GetAttr(int attr, void* out) {
    if (!out) return -1;
    if (attr == EOA_PICTURE_TIME) {
        int64_t t = m_curTime;
        *(int64_t*)out = t == -1 ? 0 : t;
        return 0;
    }
    if (attr == EOA_VIDEO_WIDTH_HEIGHT) {
        int* wh = (int*)out;
        wh[0] = m_lastWidth;
        wh[1] = m_lastHeight;
        XLOG_TRACE("EOA_VIDEO_WIDTH_HEIGHT[%d,%d]\n", wh[0], wh[1]);
        return 0;
    }
    return XBASIC::CMSGObject::GetAttr(attr, out);
}

int CDecoder::SetIntAttr(int attr, int value) {
    switch (attr) {
    case EOA_CLEAR_FRAMES:
        // A source clears when it reads from another place (a seek): the end of data it told of
        // the place it left, whether still queued, waiting for a resume or rechecked while the
        // lists drain, is not the new place's end. Forgotten first, so an end check that finds
        // the lists emptied by this clear sees it.
        ForgetEnd();
        ClearFrameList(true);
        return 0;
    case EOA_PAUSE:
        SetPaused(value == -1 ? !m_paused : value, false);
        return 0;
    case EOA_YUV_RECEIVER:
        XLOG_TRACE("gl2--->user:%d\n", value);
        m_yuvReceiver = value;
        return 0;
    case EOA_DRAW_OUTPUT:
        m_drawOn = value;
        return 0;
    default:
        return XBASIC::CMSGObject::SetIntAttr(attr, value);
    }
}

void CDecoder::PostToSelf(int id, int p1) {
    auto m = MakeRef<XMSG>(id, p1, nullptr, 0, 0);
    m->sender = GetHandle();
    XBASIC::PostMsg(GetHandle(), std::move(m));
}

void CDecoder::Answer(XMSG* req, int id, int p1, int p2, int p3, const char* text) {
    auto a = MakeRef<XMSG>(id, p1, p2, p3, nullptr, text, nullptr, req->seq, req->hUser);
    a->sender = GetParent();
    XBASIC::SendToUI(req->hUser, a.Get());
}

int CDecoder::OnMsg(XMSG* msg) {
    int r = HandleDecoderMsg(msg);
    // Whatever may let the decoder take a frame (new input, a tick that made room in the
    // picture or sound list, a resume, a new threshold or speed) arrives as a message here:
    // a wake-up after each keeps a parked decoder from missing its work. The display and
    // sound ticks also bound the waits that are only a matter of time (the start buffer).
    if (m_driver) m_driver->Wake();
    return r;
}

int CDecoder::HandleDecoderMsg(XMSG* msg) {
    switch (msg->id) {
    case EMSG_DEC_ONE_SECOND:
        OnOneSecond();
        return 0;
    case EMSG_CLOUD_BLOCK:
        OnCloudBlock(msg);
        return 0;
    case EMSG_RAW_BYTES:
    case EMSG_MEDIA_BYTES:
        if (msg->param1 >= 1 && msg->pData) OnBytes((const unsigned char*)msg->pData, msg->param1);
        return 0;
    case EMSG_START_DECODE:
        OnStart(msg);
        return 0;
    case EMSG_STOP_DECODE:
        Release();
        PostToParent(EMSG_STOP_DECODE, 0, msg->seq);
        return 0;
    case EMSG_GET_DATA_END:
        OnDataEnd(msg);
        return 0;
    case EMSG_BUFFER_LEVEL: {
        auto a = MakeRef<XMSG>(EMSG_BUFFER_LEVEL, BufferLevel(), msg->param2, msg->param3, nullptr,
                               nullptr, nullptr, msg->seq, msg->hUser);
        a->sender = GetHandle();
        XBASIC::PostMsg(msg->sender, std::move(a));
        return 0;
    }
    case EMSG_SET_INFO_CHECK:
        XLOG_TRACE("Decoder::EMSG_SET_INFO_CHECK:%d\n", m_infoCheck);
        m_infoCheck = msg->param1;
        return 0;
    case EMSG_ONE_FRAME:
        if (msg->pObject) {
            FRAME_INFO* f = static_cast<FRAME_INFO*>(msg->pObject);
            m_bits.AddBytes((uint64_t)(f->nFrameLength > 0 ? f->nFrameLength : 0));
            InputFrame(f);
        }
        return 0;
    case EMSG_SOUND_TICK:
        OnSoundTick();
        return 0;
    case EMSG_DISPLAY_TICK:
        ShowNextFrames();
        return 0;
    case EMSG_SET_BUF_PROFILE:
        if ((msg->param1 >= 0 && msg->param1 <= 11) || msg->param1 == 100) {
            m_autoProfile = 0;
            SetBufInfo(msg->param1);
        }
        return 0;
    case EMSG_READY_PICTURE:
        OnReadyPicture(msg);
        return 0;
    case EMSG_SET_START_THRESHOLD:
        if (msg->param1 < 0) {
            m_startThreshold = m_savedStartThreshold;
        } else {
            m_savedStartThreshold = m_startThreshold.load();
            m_startThreshold = msg->param1;
        }
        return 0;
    case EMSG_FRAME_GROUP:
        OnFrameGroup(msg);
        return 0;
    case EMSG_SET_PLAY_SPEED:
        OnSpeed(msg);
        return 0;
    case EMSG_PAUSE_PLAY:
        // A numbered pause older than the last taken was overtaken by it at the queue's front.
        if (msg->param2 > 0) {
            if (msg->param2 <= m_pauseOrder) return 0;
            m_pauseOrder = msg->param2;
        }
        SetPaused(msg->param1 == -1 ? !m_paused : msg->param1, true);
        return 0;
    case EMSG_SET_SOUND:
        OnSound(msg);
        return 0;
    case EMSG_REFRESH_PLAY:
        ClearFrameList();
        return 0;
    case EMSG_GET_BUFFER_LEVEL:
        Answer(msg, EMSG_GET_BUFFER_LEVEL, BufferLevel());
        return 0;
    case EMSG_SET_DRAW:
        OnSetDraw(msg);
        return 0;
    case EMSG_START_RECORD:
        StartRecord(msg);
        return 0;
    case EMSG_STOP_RECORD:
        StopRecord(msg);
        return 0;
    case EMSG_SNAP_IMAGE:
    case EMSG_GET_THUMBNAIL:
        OnSnapshot(msg);
        return 0;
    case EMSG_NET_MEDIA_DATA:
        OnMediaData(msg);
        return 0;
    case EMSG_NET_MEDIA_RESET:
        ClearFrameList();
        return 0;
    case EMSG_NET_STREAM_BEGIN:
        OnStreamBegin();
        return 0;
    case EMSG_NET_MEDIA_NOTICE:
        // The close that follows a stream's end mark is that stream's end, not a broken link.
        if (!m_endMarked) {
            msg->id = EMSG_ON_MEDIA_NOTICE;
            msg->sender = GetHandle();
            XBASIC::PostMsg(GetParent(), XAutoRef<XMSG>(msg));
        }
        return 0;
    case XBASIC::EOBJ_MSG_INT_ATTR_CHANGED:
        if (msg->param1 == EOA_PCM_SET_SOUND && msg->param2 >= -100 && msg->param2 <= 100)
            XLOG_TRACE("EOA_PCM_SET_SOUND[%d]\n", msg->param2);
        return XBASIC::CMSGObject::OnMsg(msg);
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

// ---- intake ----

void CDecoder::OnBytes(const unsigned char* data, int len) {
    if (len < 1 || !data) return;
    DropStaleParser();
    if (!m_parser) m_parser = new XStreamParser();
    m_bits.AddBytes((uint64_t)len);
    m_parser->PushData(data, len);
    while (auto f = XAutoRef<FRAME_INFO>::Adopt(m_parser->GetNextFrame())) InputFrame(f.Get());
}

void CDecoder::OnMediaData(XMSG* msg) {
    // The packet that carries the end flag still carries media: the last frame of a
    // playback comes in it, so its bytes go in before the end is told.
    if (msg->param3 == -1) {
        m_endMarked = true;
        PostEndCheck(0, 0, 0, 0, m_streamEpoch);
    }
    XData* block = dynamic_cast<XData*>(msg->pObject);
    if (block && (msg->param2 == 0 || msg->param2 == 1)) {
        OnBytes(block->data, block->len);
    } else if (block && msg->param2 == 3) {
        if (m_soundOn) OnTalkAudio(block);
    } else if (msg->pData && msg->param1 > 0) {
        OnBytes((const unsigned char*)msg->pData, msg->param1);
    }
}

void CDecoder::OnTalkAudio(XData* block) {
    const unsigned char* b = block->data;
    int n = block->len;
    if (n <= 7 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xFA) return;
    if (b[4] != 14 && b[4] != 15 && b[4] != 16) return;
    int payload = b[6] | (b[7] << 8);
    if (payload + 8 != n) return;
    auto f = MakeRef<FRAME_INFO>(block);
    f->nType = EMFT_AUDIO;
    f->nSubType = 0;
    f->nCodec = b[4];
    f->nChannels = 1;
    f->nBitsPerSample = 16;
    f->nSamplesPerSecond = b[5] == 4 ? 16000 : (b[5] == 9 ? 48000 : 8000);
    f->nFrameLength = n;
    f->nPayloadLength = payload;
    f->pPayload = f->pFrame + 8;
    InputFrame(f.Get());
}

int CDecoder::InputFrame(FRAME_INFO* f) {
    if (!f) return -1;
    // The silence watch counts what arrives, kept or not: frames dropped while a key frame is
    // awaited (after an overflow or a damaged frame) still prove the device sends, and a long
    // picture group would otherwise pass for a stopped stream.
    m_lastInput = XBASIC::NowMs();
    if (f->nFrameLength < 1 || f->nFrameLength > MAX_FRAME_BYTES) {
        m_waitKey = 1;
        return -1;
    }
    if (f->nType == EMFT_INFO) {
        if (f->nSubType == EMIS_TIME) m_hasDateInfo = true;
        else OnFrameInfo(f);
    }
    if (f->nType == EMFT_VIDEO && m_waitKey) {
        if (f->nSubType != EMFS_KEY) {
            ++m_lostFrames;
            return 0;
        }
        m_waitKey = 0;
    }
    if (!m_driver) m_driver = new IDecoder(GetHandle(), this, nullptr, nullptr);
    if (!m_soundTimer && f->nType == EMFT_AUDIO) {
        m_soundPerSecond = 50;
        m_soundPeriod = 20;
        m_soundTimer = XBASIC::SetRepeatTimer(GetHandle(), 20, new XMSG(EMSG_SOUND_TICK));
        m_driver->SetAudioDec(new CAudioDecBase());
    } else if (!m_displayTimer && f->IsKeyFrame() && f->nWidth >= 1 && f->nHeight >= 1) {
        CVideoDecBase* v = CreateVideoDecoder(f->nCodec, 0);
        m_codec = f->nCodec;
        m_frameRate = 25;
        m_frameInterval = 40;
        m_displayTimer = XBASIC::SetRepeatTimer(GetHandle(), 40, new XMSG(EMSG_DISPLAY_TICK));
        m_driver->SetVideoDec(v);
    }
    XBASIC::XAutoLock g(m_inputLock);
    int rate = m_frameRate > 0 ? m_frameRate.load() : 25;
    bool over = m_queuedBytes > m_maxBufBytes ||
                (m_maxBufTime >= 1 && (int64_t)m_queuedVideo > (int64_t)rate * m_maxBufTime / 1000);
    if (over) {
        // A paused or covered stream overflows again and again: the drops are counted and
        // told once, when the decoder is released, not a line per frame.
        ++m_overflows;
        m_waitKey = 1;
        m_queuedVideo = 0;
        m_queuedBytes = 0;
        // The first two key frames met stay, in their order; every other frame goes.
        std::deque<XAutoRef<FRAME_INFO>> kept;
        for (auto& q : m_input) {
            if (q && q->IsKeyFrame() && kept.size() < 2) {
                m_queuedVideo++;
                m_queuedBytes += q->nFrameLength;
                kept.push_back(std::move(q));
            } else {
                m_lostFrames += q ? 1 : 0;
            }
        }
        m_input.swap(kept);
        if (!f->IsKeyFrame()) {
            m_waitKey = 1;
            ++m_lostFrames;
            return -2;
        }
    }
    if (f->nType == EMFT_VIDEO) {
        m_queuedVideo++;
        m_queuedBytes += f->nFrameLength;
    }
    m_input.emplace_back(f);
    return 0;
}

void CDecoder::OnFrameGroup(XMSG* msg) {
    auto* arr = dynamic_cast<XRefObjArray*>(msg->pObject);
    if (!arr) return;
    if (m_autoProfile && m_profile != 100) {
        int count = 0, rate = 0;
        for (int i = 0; i < arr->count; i++) {
            auto* f = static_cast<FRAME_INFO*>(arr->objs[i]);
            if (!f || f->nType != EMFT_VIDEO) continue;
            count++;
            if (f->nSubType == EMFS_KEY) rate = f->nFrameRate;
        }
        if (count > 0 && rate > 0) {
            int len = count * 1000 / rate;
            XLOG_TRACE("IIFrame: I_I_Value is %d,nVideoCount=%d,nFrameRate=%d\r\n", len, count, rate);
            int chosen = -1;
            if (len >= 1 && len <= 1199) {
                XLOG_TRACE("IIFrame: I_I is 1\r\n");
                chosen = 8;
            } else if (len >= 1200 && len <= 2199) {
                XLOG_TRACE("IIFrame: I_I is 2\r\n");
                chosen = 9;
            } else {
                XLOG_TRACE("IIFrame: I_I_Other is %d\r\n", len);
                m_thresholds[0] = 0;
                m_thresholds[2] = len;
                m_thresholds[6] = len + 1000;
                m_maxBufTime = len + 1000;
                m_startThreshold = 0;
            }
            if (chosen >= 0 && chosen != m_profile) SetBufInfo(chosen);
        }
    }
    for (int i = 0; i < arr->count; i++) {
        auto* f = static_cast<FRAME_INFO*>(arr->objs[i]);
        if (!f) continue;
        InputFrame(f);
        m_bits.AddBytes((uint64_t)(f->nFrameLength > 0 ? f->nFrameLength : 0));
    }
}

void CDecoder::OnCloudBlock(XMSG* msg) {
    XData* block = dynamic_cast<XData*>(msg->pObject);
    if (!block) {
        // A block message without a block ends the stream with its code (the cloud refused
        // it): reported as a push result is, so the player's window says why.
        if (msg->param1 < 0 && msg->param1 != m_lastCloudResult) {
            m_lastCloudResult = msg->param1;
            PostPlayInfo(msg->param1, 0, true);
        }
        return;
    }
    if (!m_demuxer) {
        m_demuxer = new CDemuxer(GetHandle());
        m_demuxer->SetDevId(GetStrAttr(EOA_DEV_ID).c_str());
    }
    // The first block may come with the date of the playlist it was listed in.
    if (msg->str && *msg->str) m_demuxer->SetStartTime(std::strtoll(msg->str, nullptr, 10));
    m_bits.AddBytes((uint64_t)block->len);
    int r = m_demuxer->PushData(block);
    if (r != m_lastCloudResult) {
        m_lastCloudResult = r;
        PostPlayInfo(r, 0, true);
    }
}

void CDecoder::OnFrameInfo(FRAME_INFO* f) {
    // Passed on once per distinct content; the application acts on display modes, lens
    // records and analysis records.
    if (!f->pFrame || f->nFrameLength < 1) return;
    if (m_lastInfo && m_lastInfo->len == f->nFrameLength &&
        std::memcmp(m_lastInfo->data, f->pFrame, (size_t)f->nFrameLength) == 0)
        return;
    auto d = MakeRef<XData>(f->pFrame, (int)f->nFrameLength);
    {
        XBASIC::XAutoLock g(m_inputLock);
        m_lastInfo = d;
    }
    XLOG_TRACE("----------------OnFrameInfo[%d]----------------", d->len);
    char hex[3 * 512 + 1];
    int n = d->len < 512 ? d->len : 512;
    for (int i = 0; i < n; i++) std::snprintf(hex + 3 * i, 4, "%02X ", d->data[i]);
    hex[3 * n] = 0;
    XLOG_TRACE("%s", hex);
    XLOG_TRACE("----------------OnFrameInfo[End]----------------\r\n");
    if (m_infoReceiver < 1) m_infoReceiver = XBASIC::GetIntAttr(GetParent(), 1001);
    if (m_infoReceiver < 1) return;
    auto m = MakeRef<XMSG>(EMSG_ON_INFO_FRAME, d->len, f->nSubType, 0, d->data, nullptr, d.Get(), 0,
                           m_infoReceiver);
    m->sender = GetParent();
    XBASIC::SendToUI(m_infoReceiver, m.Get());
}

void CDecoder::OnDataEnd(XMSG* msg) {
    // The decoder's own check carries the stream it was made for; a source's end is of the
    // stream as it stands when the end is taken from the queue.
    const int epoch = msg->sender == GetHandle() ? msg->param2 : m_streamEpoch.load();
    if (epoch != m_streamEpoch) return;
    // The parser keeps the last whole frame until the next header shows where it ends; no
    // more bytes come after the end of data, so that frame is taken now or never.
    DropStaleParser();
    if (m_parser) {
        while (auto f = XAutoRef<FRAME_INFO>::Adopt(m_parser->GetNextFrameFlush())) InputFrame(f.Get());
    }
    // A source's clear (ForgetEnd, from the source's thread) may come at any point here: each
    // mark is taken back when the stream changed meanwhile, and the end told only when it had not.
    m_streamEnded = true;
    if (epoch != m_streamEpoch) {
        m_streamEnded = false;
        return;
    }
    if (m_paused) {
        // Checked again on resume rather than every 500 ms while nothing can drain.
        m_pendingEndParam = msg->param1;
        m_pendingEndEpoch = epoch;
        m_endWaiting = true;
        if (epoch != m_streamEpoch) m_endWaiting = false;
        return;
    }
    if (m_queuedVideo > 0 || PictureCount() > 0 || SoundCount() > 0) {
        PostEndCheck(msg->param1, msg->seq, msg->hUser, END_RECHECK_MS, epoch);
        return;
    }
    auto m = MakeRef<XMSG>(EMSG_ON_PLAY_END, msg->param1, nullptr, msg->seq, msg->hUser);
    m->sender = GetHandle();
    // A source clears under the table lock: under it the lists found empty were not emptied by a
    // clear since, and the end goes to the player before the clear can be answered.
    XBASIC::XAutoLock g(*XBASIC::TableLock());
    if (epoch != m_streamEpoch) return;
    XBASIC::PostMsg(GetParent(), std::move(m));
}

void CDecoder::PostEndCheck(int param1, int seq, int hUser, int delayMs, int epoch) {
    XMSG* m = new XMSG(EMSG_GET_DATA_END, param1, nullptr, seq, hUser);
    m->param2 = epoch;
    m->sender = GetHandle();
    if (delayMs > 0) {
        XBASIC::SetTimer(GetHandle(), m, delayMs);
        return;
    }
    XBASIC::PostMsg(GetHandle(), XAutoRef<XMSG>(m));
}

void CDecoder::OnStreamBegin() {
    // Everything queued before this message came from the earlier stream and has been taken
    // in by now; what is queued behind it is the new stream's and stays. Clearing at the
    // answer to the restart instead would race with the media, which may come first.
    ForgetEnd();
    m_endMarked = false;
    ClearHeld();
}

void CDecoder::ForgetEnd() {
    ++m_streamEpoch;
    m_endWaiting = false;
    m_streamEnded = false;
    m_pendingEndParam = 0;
}

void CDecoder::OnStart(XMSG* msg) {
    KillTimers();
    m_draw = msg->param1;
    m_codec = 0;
    m_frameRate = 25;
    m_frameInterval = 40;
    m_queuedVideo = 0;
    m_queuedBytes = 0;
    m_paused = 0;
    m_soundOn = 0;
    m_lastWidth = m_lastHeight = 0;
    m_bitRate = 0;
    m_waitUntil = 0;
    m_lastCloudResult = 0;
    m_lastInput = 0;
    m_waitKey = 1;
    m_curTime = -1;
    m_firstShowAsked = false;
    m_avFactor = 1.0f;
    m_endWaiting = false;
    m_streamEnded = false;
    m_endMarked = false;
    m_secondTimer = XBASIC::SetRepeatTimer(GetHandle(), 1000, new XMSG(EMSG_DEC_ONE_SECOND));
    PostToParent(EMSG_START_DECODE, 0, msg->seq);
    // The decode threads come up while the source connects, not when its first frame is in.
    PrepareDecDriver();
}

void CDecoder::KillTimers() {
    for (int* t : {&m_secondTimer, &m_displayTimer, &m_soundTimer}) {
        if (*t) XBASIC::KillRepeatTimer(*t);
        *t = 0;
    }
}

void CDecoder::Release() {
    KillTimers();
    if (const uint64_t lost = m_lostFrames.exchange(0)) {
        XLOG_TRACE("Decoder dropped %llu frames (%llu overflows)\n", (unsigned long long)lost,
                   (unsigned long long)m_overflows.exchange(0));
    }
    if (m_driver) {
        m_driver->ReleaseVideoDec();
        delete m_driver;
        m_driver = nullptr;
    }
    delete m_parser;
    m_parser = nullptr;
    {
        XBASIC::XAutoLock g(m_inputLock);
        if (m_record) {
            FILE_LIB::CloseRecording(m_record);
            delete m_record;
            m_record = nullptr;
        }
    }
    ClearFrameList();
    if (m_soundPlayer > 0) XBASIC::DestroyObject(m_soundPlayer);
    m_soundPlayer = 0;
    delete m_demuxer;
    m_demuxer = nullptr;
    {
        XBASIC::XAutoLock g(m_inputLock);
        m_lastInfo.Reset();
        m_gop.clear();
    }
    m_lastPicture.Reset();
}

void CDecoder::ClearFrameList(bool endToo) {
    XLOG_TRACE("ClearFrameList\r\n");
    std::deque<XAutoRef<XMSG>> dropped;  // the queue's references, released outside its lock
    {
        XBASIC::XAutoLock g(m_lock);
        std::deque<XMSG*> keep;
        for (XMSG* m : m_queue) {
            if (m->id == EMSG_MEDIA_BYTES || m->id == EMSG_ONE_FRAME || m->id == EMSG_NET_MEDIA_DATA ||
                m->id == EMSG_CLOUD_BLOCK || (endToo && m->id == EMSG_GET_DATA_END && m->sender != GetHandle()))
                dropped.push_back(XAutoRef<XMSG>::Adopt(m));
            else
                keep.push_back(m);
        }
        m_queue.swap(keep);
    }
    dropped.clear();
    ClearHeld();
}

void CDecoder::ClearHeld() {
    {
        XBASIC::XAutoLock g(m_inputLock);
        m_input.clear();
        m_queuedVideo = 0;
        m_queuedBytes = 0;
    }
    // Released outside the list locks.
    std::deque<XAutoRef<XMSG>> pics, sounds;
    {
        XBASIC::XAutoLock g(m_pictureLock);
        pics.swap(m_pictures);
    }
    {
        XBASIC::XAutoLock g(m_soundLock);
        sounds.swap(m_sounds);
    }
    pics.clear();
    sounds.clear();
    m_waitKey = 1;
    m_curTime = -1;
    m_firstShowAsked = false;
    // Not reset here: a clear may come from another object's thread (attribute 100) while
    // this one parses, and a reset parser would still hand out the frame it held from
    // before the seek.
    m_parserStale = true;
}

void CDecoder::DropStaleParser() {
    if (!m_parserStale.exchange(false)) return;
    delete m_parser;
    m_parser = nullptr;
}

int CDecoder::BufferLevel() {
    int rate = m_frameRate > 0 ? m_frameRate.load() : 25;
    int64_t queued = (int64_t)m_queuedVideo * 1000 / rate;
    if (queued > m_maxBufTime / 3 || m_queuedBytes > m_maxBufBytes / 2) return 0;
    if (queued > m_maxBufTime / 4) return 2;
    return 1;
}

// ---- decoder driver side ----

FRAME_INFO* CDecoder::GetFrame(int& handOut, int& sound) {
    handOut = 0;
    sound = 0;
    XBASIC::XAutoLock g(m_inputLock);
    if (m_paused) return nullptr;
    int rate = m_frameRate > 0 ? m_frameRate.load() : 25;
    size_t pictures = PictureCount();
    size_t sounds = SoundCount();
    if (m_soundOn && sounds > 0) {
        int perSecond = m_soundPerSecond > 0 ? m_soundPerSecond.load() : 50;
        int64_t soundTime = (int64_t)sounds * 1000 / perSecond;
        int64_t pictureTime = (int64_t)pictures * 1000 / rate;
        int64_t d = soundTime - pictureTime;
        float f = m_avFactor;
        if (d > 400) f = 1.1f;
        else if (d < -400) f = 0.9f;
        else if (d >= -149 && d <= 149) f = 1.0f;
        if (f != m_avFactor) {
            m_avFactor = f;
            RecomputeInterval();
        }
        if ((int)sounds > perSecond) return nullptr;
    } else if ((int)pictures > rate / 2) {
        return nullptr;
    }
    uint64_t now = XBASIC::NowMs();
    if (m_waitUntil != 0 && m_waitUntil > now &&
        ((int64_t)m_queuedVideo + (int64_t)pictures) * 1000 / rate < m_startThreshold)
        return nullptr;
    sound = m_soundOn;
    handOut = 1;
    if (!m_input.empty()) {
        FRAME_INFO* f = m_input.front().Detach();  // the caller takes over the list's reference
        m_input.pop_front();
        if (f->nType == EMFT_VIDEO) {
            m_queuedVideo--;
            m_queuedBytes -= f->nFrameLength;
        }
        m_waitUntil = 0;
        if (m_record) {
            m_record->WriteFrame(f);
            // A full disk ends the recording at once, with the reason in the stop answer:
            // nothing more can be stored, and the user should know now, not at the stop.
            if (m_record->NoSpace() && !m_recordEnding) {
                m_recordEnding = true;
                XBASIC::PostNew(GetHandle(), EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, m_recordSeq, m_recordUser,
                                GetHandle());
            }
        }
        CacheGop(f);
        return f;
    }
    if (pictures == 0 && m_startThreshold >= 1 && m_curTime != -1)
        m_waitUntil = now + (uint64_t)m_startThreshold;
    return nullptr;
}

void CDecoder::OnDecoded(XMSG* raw) {
    auto msg = XAutoRef<XMSG>::Adopt(raw);  // the driver's reference
    if (msg->id == EMSG_DEC_VIDEO_RESULT) {
        auto* objs = static_cast<XRefObjS*>(msg->pObject);
        const bool picture = objs && objs->objs[1];
        size_t n;
        {
            XBASIC::XAutoLock g(m_pictureLock);
            m_pictures.push_back(std::move(msg));
            n = m_pictures.size();
        }
        // The first picture of a stream without a start buffer is shown at once: waiting
        // for the next display tick only delays what the user sees first.
        if (picture && m_profile != 100 && m_startThreshold == 0 && !m_paused &&
            !m_firstShowAsked.exchange(true)) {
            PostToSelf(EMSG_DISPLAY_TICK);
            return;
        }
        if (m_profile != 100) {
            int rate = m_frameRate > 0 ? m_frameRate.load() : 25;
            int64_t t = ((int64_t)n + m_queuedVideo) * 1000 / rate;
            if (t > m_thresholds[2]) {
                XLOG_TRACE("Decoder-->Show Video Right now!!!![nCurFrameTime %d][%d]\r\n", (int)t,
                           m_thresholds[2].load());
                PostToSelf(EMSG_DISPLAY_TICK);
            }
        }
        return;
    }
    if (msg->id == EMSG_DEC_AUDIO_RESULT) {
        XBASIC::XAutoLock g(m_soundLock);
        m_sounds.push_back(std::move(msg));
        return;
    }
}

} // namespace TESKSDK_LIB
