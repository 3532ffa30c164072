/*
 * Fills and copies the descriptor that goes with a media buffer, and converts rate codes, packed
 * dates and header types. pData holds the buffer while pFrame is a bare pointer into it, so
 * SetData changes both together. CopyInfo derives pPayload from pFrame, so the buffer has to be
 * attached before the fields are copied, the order CopyFrom keeps.
 */
#include "media/FrameInfo.h"
#include <cstring>
#include <ctime>
#include "base/OSUtil.h"

FRAME_INFO::FRAME_INFO(XData* data) { SetData(data); }

FRAME_INFO::~FRAME_INFO() = default;

void FRAME_INFO::SetData(XData* data) {
    pData.Reset(data);
    pFrame = data ? data->data : nullptr;
}

void FRAME_INFO::SetTime(int64_t ms) {
    nTimeStamp = ms;
    OS::SDateTime dt{};
    // The calendar fields have whole seconds; the milliseconds survive only in nTimeStamp.
    OS::ToSystemTime((time_t)(ms / 1000), dt);
    nYear = dt.year;
    nMonth = dt.month;
    nDay = dt.day;
    nHour = dt.hour;
    nMinute = dt.minute;
    nSecond = dt.second;
}

void FRAME_INFO::CopyInfo(const FRAME_INFO* o) {
    if (!o || o == this) return;
    nFrameLength = o->nFrameLength;
    nPayloadLength = o->nPayloadLength;
    nType = o->nType;
    nSubType = o->nSubType;
    nCodec = o->nCodec;
    nYear = o->nYear;
    nMonth = o->nMonth;
    nDay = o->nDay;
    nHour = o->nHour;
    nMinute = o->nMinute;
    nSecond = o->nSecond;
    nTimeStamp = o->nTimeStamp;
    nFrameRate = o->nFrameRate;
    nWidth = o->nWidth;
    nHeight = o->nHeight;
    nChannels = o->nChannels;
    nBitsPerSample = o->nBitsPerSample;
    nSamplesPerSecond = o->nSamplesPerSecond;
    nKeyExtra = o->nKeyExtra;
    nKeyByte4 = o->nKeyByte4;
    nFilePos = o->nFilePos;
    // The payload is taken as the tail of this object's own buffer: length 1040 with payload 1024
    // starts at pFrame + 16.
    pPayload = pFrame ? pFrame + nFrameLength - nPayloadLength : nullptr;
}

void FRAME_INFO::CopyFrom(const FRAME_INFO* o) {
    if (!o || o == this) return;
    int n = (o->pFrame && o->nFrameLength > 0) ? (int)o->nFrameLength : 0;
    XData* d = new XData(o->pFrame, n);
    SetData(d);
    CopyInfo(o);
}

namespace MediaFrame {

static const int kRates[] = {0, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};

int RateOfCode(int code) {
    if (code >= 1 && code <= 9) return kRates[code];
    return 8000;
}

int CodeOfRate(int rate) {
    for (int c = 1; c <= 9; c++)
        if (kRates[c] == rate) return c;
    // An unlisted rate becomes code 2, which is 8000, the same rate RateOfCode falls back to.
    return 2;
}

uint32_t PackDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                  int64_t second) {
    // From the low bit up: six bits each for second and minute, five each for hour and day, four
    // for month, six for year.
    return (uint32_t)(second & 0x3F) | ((uint32_t)(minute & 0x3F) << 6) |
           ((uint32_t)(hour & 0x1F) << 12) | ((uint32_t)(day & 0x1F) << 17) |
           ((uint32_t)(month & 0x0F) << 22) | ((uint32_t)((year - 2000) & 0x3F) << 26);
}

void UnpackDate(uint32_t w, int64_t& year, int64_t& month, int64_t& day, int64_t& hour,
                int64_t& minute, int64_t& second) {
    second = w & 0x3F;
    minute = (w >> 6) & 0x3F;
    hour = (w >> 12) & 0x1F;
    day = (w >> 17) & 0x1F;
    month = (w >> 22) & 0x0F;
    int y = (int)((w >> 26) & 0x3F);
    // The year field is a signed offset from 2000: 1999 is packed as 63 and comes back as 63 - 64
    // = -1. The field covers 1968 to 2031.
    if (y >= 32) y -= 64;
    year = 2000 + y;
}

int64_t LocalToMs(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                  int64_t second) {
    OS::SDateTime dt{(int)year, (int)month, (int)day, (int)hour, (int)minute, (int)second};
    return (int64_t)OS::ToTimeT(dt) * 1000;
}

int HeaderLength(unsigned char t) {
    switch (t) {
    case 0xFC:
    case 0xFE:
        return MEDIA_KEY_HEADER_LEN;
    case 0xFD:
    case 0xFA:
    case 0xF9:
        return MEDIA_SHORT_HEADER_LEN;
    default:
        return 0;
    }
}

} // namespace MediaFrame
