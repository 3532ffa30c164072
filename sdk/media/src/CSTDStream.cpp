#include "media/CSTDStream.h"
#include <cstring>
#include "base/XLog.h"

namespace {

inline int Get24(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
inline int Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline uint32_t Get32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void Put24(unsigned char* p, int64_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
}
inline void Put16(unsigned char* p, int64_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// Payload length announced by a header whose first bytes are at h (enough of them present).
int64_t PayloadLength(const unsigned char* h) {
    switch (h[3]) {
    case 0xFC:
    case 0xFE:
        return Get24(h + 12);
    case 0xFD:
        return Get24(h + 4);
    default:
        return Get16(h + 6);
    }
}

bool IsStart(const unsigned char* h) { return h[0] == 0 && h[1] == 0 && h[2] == 1; }

} // namespace

CSTDStream::CSTDStream() : CStream(16) { std::memset(m_scratch, 0, sizeof m_scratch); }

CSTDStream::~CSTDStream() = default;

int CSTDStream::OnFrame(XData* frame) {
    if (m_pending) ParsePending();
    m_pending.Reset(frame);
    return 0;
}

int CSTDStream::GetFrameLength(const unsigned char* held, int heldLen, const unsigned char* data,
                               int len) {
    if (heldLen + len < 16) return 0;
    const unsigned char* h = data;
    if (heldLen > 0) {
        std::memcpy(m_scratch, held, (size_t)heldLen);
        std::memcpy(m_scratch + heldLen, data, (size_t)(16 - heldLen));
        h = m_scratch;
    }
    int hl = IsStart(h) ? MediaFrame::HeaderLength(h[3]) : 0;
    int64_t payload = hl ? PayloadLength(h) : 0;
    if (hl == 0 || payload > MediaFrame::MAX_PAYLOAD) {
        XLog_Message(3, 0, "SDK_LOG", "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE0000000000000000000[%x]\n",
                     (unsigned)h[0] << 24 | (unsigned)h[1] << 16 | (unsigned)h[2] << 8 | h[3]);
        // The pending frame was complete and length-checked; damage after it is no reason
        // to lose it.
        if (m_pending) ParsePending();
        m_waitKey = true;
        return -1;
    }
    if (m_pending) ParsePending();
    return (int)(hl + payload);
}

int CSTDStream::FindSync(const unsigned char* held, int heldLen, const unsigned char* data,
                         int len) {
    // Offset 0 is the header just rejected; the search starts behind it. Starts that begin in
    // the held bytes are looked at one by one (there are at most a header's worth); in the new
    // bytes the search goes from one 0x01 byte to the next, so a long run of damage or of
    // zeros (a file cut short, a disk gap) is crossed at memory speed.
    const int total = heldLen + len;
    auto at = [&](int i) { return i < heldLen ? held[i] : data[i - heldLen]; };
    auto isSync = [](unsigned char t) { return t == 0xFA || t == 0xFC; };
    int i = 1;
    for (; i < heldLen && i + 4 <= total; i++) {
        if (at(i) == 0 && at(i + 1) == 0 && at(i + 2) == 1 && isSync(at(i + 3))) {
            m_pos += i;
            return i;
        }
    }
    // From here every start lies in data: data[j] 0, data[j + 1] 0, data[j + 2] 1, data[j + 3] a sync type.
    int j = i - heldLen;
    while (j + 4 <= len) {
        const void* one = std::memchr(data + j + 2, 1, (size_t)(len - 1 - (j + 2)));
        if (!one) break;
        const int q = (int)(static_cast<const unsigned char*>(one) - data);
        j = q - 2;
        if (data[j] == 0 && data[j + 1] == 0 && isSync(data[q + 1])) {
            m_pos += heldLen + j;
            return heldLen + j;
        }
        j++;
    }
    return -1;
}

void CSTDStream::ParsePending() {
    XAutoRef<XData> d = std::move(m_pending);
    if (!d) return;
    auto f = MakeRef<FRAME_INFO>(d.Get());
    d.Reset();
    bool keep = ParseHeader(f.Get()) == 0;
    if (keep && f->nType == EMFT_VIDEO && m_waitKey) {
        if (f->nSubType == EMFS_P) keep = false;
        else m_waitKey = false;
    }
    if (keep) {
        f->nFilePos = m_pos;
        Queue(f.Get());
        m_pos += f->nFrameLength;
    }
}

FRAME_INFO* CSTDStream::GetNextFrameFlush() {
    if (m_frames.empty()) ParsePending();
    if (m_frames.empty() && !m_frame && m_held >= MEDIA_SHORT_HEADER_LEN) {
        // At the end of the input a frame shorter than a key-frame header can still be
        // whole in the held bytes; judge it by its own header.
        const unsigned char* h = m_header;
        if (IsStart(h) && MediaFrame::HeaderLength(h[3]) == MEDIA_SHORT_HEADER_LEN) {
            int64_t total = MEDIA_SHORT_HEADER_LEN + PayloadLength(h);
            if (total <= m_held) {
                auto d = MakeRef<XData>(h, (int)total);
                std::memmove(m_header, m_header + total, (size_t)(m_held - total));
                m_held -= (int)total;
                OnFrame(d.Get());
                ParsePending();
            }
        }
    }
    return GetNextFrame();
}

int CSTDStream::ParseHeader(FRAME_INFO* f) {
    if (!f || !f->pFrame || !f->pData) return -1;
    const unsigned char* h = f->pFrame;
    int64_t avail = f->pData->len - (f->pFrame - f->pData->data);
    if (avail < 8 || !IsStart(h)) return -1;
    int hl = MediaFrame::HeaderLength(h[3]);
    if (hl == 0 || avail < hl) return -1;
    int64_t payload = PayloadLength(h);
    if (hl + payload > avail) return -1;

    f->nPayloadLength = payload;
    f->nFrameLength = hl + payload;
    f->pPayload = f->pFrame + hl;
    switch (h[3]) {
    case 0xFC:
    case 0xFE: {
        f->nType = EMFT_VIDEO;
        f->nSubType = EMFS_KEY;
        f->nCodec = h[4] & 0x0F;
        f->nFrameRate = h[5] & 0x1F;
        f->nKeyExtra = (h[5] >> 5) & 0x07;
        f->nKeyByte4 = h[4];
        f->nWidth = ((((h[4] >> 4) & 3) << 8) | h[6]) * 8;
        f->nHeight = ((((h[4] >> 6) & 3) << 8) | h[7]) * 8;
        MediaFrame::UnpackDate(Get32(h + 8), f->nYear, f->nMonth, f->nDay, f->nHour, f->nMinute,
                               f->nSecond);
        f->nTimeStamp = MediaFrame::LocalToMs(f->nYear, f->nMonth, f->nDay, f->nHour,
                                              f->nMinute, f->nSecond);
        m_timeBase = f->nTimeStamp;
        m_pCount = 0;
        m_codec = f->nCodec;
        m_rate = f->nFrameRate;
        m_width = f->nWidth;
        m_height = f->nHeight;
        break;
    }
    case 0xFD: {
        f->nType = EMFT_VIDEO;
        f->nSubType = EMFS_P;
        f->nCodec = m_codec;
        f->nFrameRate = m_rate;
        f->nWidth = m_width;
        f->nHeight = m_height;
        m_pCount++;
        int64_t ts = m_timeBase;
        if (m_rate >= 1) {
            if (m_pCount < 2 * m_rate) {
                ts = m_timeBase + (int64_t)m_pCount * 1000 / m_rate;
            } else {
                // Two seconds of P frames without a new time: start a new base two seconds on
                // and keep counting, so that times never step back or stand still.
                m_timeBase += 2000;
                m_pCount = 0;
                ts = m_timeBase;
            }
        }
        f->SetTime(ts);
        break;
    }
    case 0xFA: {
        f->nType = EMFT_AUDIO;
        f->nSubType = 0;
        f->nCodec = h[4] == EMC_G711U_OLD ? (int)EMC_G711U : (int)h[4];
        f->nChannels = 1;
        f->nSamplesPerSecond = MediaFrame::RateOfCode(h[5]);
        f->nBitsPerSample = (f->nCodec == 7 || f->nCodec == 30) ? 8 : 16;
        f->nTimeStamp = 0;
        break;
    }
    default: {
        f->nType = EMFT_INFO;
        f->nSubType = h[4];
        f->nCodec = 0;
        if (f->nSubType == EMIS_TIME && payload >= 4) {
            MediaFrame::UnpackDate(Get32(f->pPayload), f->nYear, f->nMonth, f->nDay, f->nHour,
                                   f->nMinute, f->nSecond);
            f->nTimeStamp = MediaFrame::LocalToMs(f->nYear, f->nMonth, f->nDay, f->nHour,
                                                  f->nMinute, f->nSecond);
            m_timeBase = f->nTimeStamp;
            m_pCount = 0;
        }
        break;
    }
    }
    return 0;
}

FRAME_INFO* CSTDStream::BuildFrame(const FRAME_INFO* info, const void* payload, int length) {
    if (!info || length < 0 || (length > 0 && !payload)) return nullptr;
    bool key = info->nType == EMFT_VIDEO && info->nSubType == EMFS_KEY;
    bool video = info->nType == EMFT_VIDEO;
    // A length that its field cannot carry would make a frame that lies about its size.
    if (length > (video ? 0xFFFFFF : 0xFFFF)) return nullptr;
    int hl = key ? MEDIA_KEY_HEADER_LEN : MEDIA_SHORT_HEADER_LEN;
    XData* d = new XData(nullptr, hl + length);
    std::memset(d->data, 0, (size_t)hl);
    if (length > 0) std::memcpy(d->data + hl, payload, (size_t)length);
    FRAME_INFO* f = new FRAME_INFO(d);
    f->CopyInfo(info);
    f->nFrameLength = hl + length;
    f->nPayloadLength = length;
    f->pPayload = d->data + hl;
    unsigned char* h = d->data;
    h[2] = 1;
    if (key) {
        int w8 = info->nWidth / 8, h8 = info->nHeight / 8;
        int rate = info->nFrameRate < 0 ? 0 : (info->nFrameRate > 31 ? 31 : info->nFrameRate);
        h[3] = 0xFC;
        h[4] = (unsigned char)((info->nCodec & 0x0F) | (((w8 >> 8) & 3) << 4) | (((h8 >> 8) & 3) << 6));
        h[5] = (unsigned char)(rate | ((info->nKeyExtra & 7) << 5));
        h[6] = (unsigned char)(w8 & 0xFF);
        h[7] = (unsigned char)(h8 & 0xFF);
        uint32_t w = MediaFrame::PackDate(info->nYear, info->nMonth, info->nDay, info->nHour,
                                          info->nMinute, info->nSecond);
        h[8] = (unsigned char)w;
        h[9] = (unsigned char)(w >> 8);
        h[10] = (unsigned char)(w >> 16);
        h[11] = (unsigned char)(w >> 24);
        Put24(h + 12, length);
    } else if (video) {
        h[3] = 0xFD;
        Put24(h + 4, length);
    } else if (info->nType == EMFT_AUDIO) {
        h[3] = 0xFA;
        h[4] = (unsigned char)info->nCodec;
        h[5] = (unsigned char)MediaFrame::CodeOfRate(info->nSamplesPerSecond);
        Put16(h + 6, length);
    } else {
        h[3] = 0xF9;
        h[4] = (unsigned char)info->nSubType;
        Put16(h + 6, length);
    }
    return f;
}
