#pragma once
#include <cstdint>
#include "base/XValues.h"

// Frame kinds of the device media frame format.
enum EMediaFrameType { EMFT_VIDEO = 1, EMFT_AUDIO = 2, EMFT_INFO = 3 };
enum EMediaVideoSub { EMFS_KEY = 0, EMFS_P = 1 };
enum EMediaCodec {
    EMC_H264 = 2,
    EMC_H265 = 3,
    EMC_G711A = 14,
    EMC_G711U = 22,
    EMC_G711U_OLD = 10,
    EMC_AAC = 15,
    EMC_AAC2 = 16,
};
enum EMediaInfoSub {
    EMIS_DISPLAY_MODE = 3,
    EMIS_FISHEYE = 4,
    EMIS_CORRECTION = 5,
    EMIS_TIME = 6,
    EMIS_ANALYSIS = 8,
};

constexpr int MEDIA_KEY_HEADER_LEN = 16;
constexpr int MEDIA_SHORT_HEADER_LEN = 8;

// One device media frame, parsed. Points into the XData it holds one reference on.
class FRAME_INFO : public IReferable {
public:
    explicit FRAME_INFO(XData* data = nullptr);
    ~FRAME_INFO() override;

    void SetData(XData* data);
    // Timestamp in ms since the epoch; the date fields become its local time.
    void SetTime(int64_t ms);
    void CopyInfo(const FRAME_INFO* other);
    // Deep copy: a buffer of its own with the other frame's bytes.
    void CopyFrom(const FRAME_INFO* other);

    bool IsVideo() const { return nType == EMFT_VIDEO; }
    bool IsKeyFrame() const { return nType == EMFT_VIDEO && nSubType == EMFS_KEY; }

    unsigned char* pFrame = nullptr;
    unsigned char* pPayload = nullptr;
    int64_t nFrameLength = 0;
    int64_t nPayloadLength = 0;
    int32_t nType = 0;
    int32_t nSubType = 0;
    int32_t nCodec = 0;
    int64_t nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    int64_t nTimeStamp = 0;
    int32_t nFrameRate = 0;
    int32_t nWidth = 0, nHeight = 0;
    int32_t nChannels = 0;
    int32_t nBitsPerSample = 0;
    int32_t nSamplesPerSecond = 0;
    int64_t nKeyExtra = 0;
    int64_t nKeyByte4 = 0;
    int64_t nFilePos = 0;
    XAutoRef<XData> pData;
};

namespace MediaFrame {
// The rate of a sample-rate code (unknown codes: 8000) and the code of a rate (unknown: 2).
int RateOfCode(int code);
int CodeOfRate(int rate);
// Packed local date-time word <-> fields.
uint32_t PackDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                  int64_t second);
void UnpackDate(uint32_t word, int64_t& year, int64_t& month, int64_t& day, int64_t& hour,
                int64_t& minute, int64_t& second);
// Milliseconds since the epoch of a local date and time (daylight-saving flag of now).
int64_t LocalToMs(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                  int64_t second);
// Header length of a type byte, 0 when it is none of the frame types.
int HeaderLength(unsigned char typeByte);
// Largest frame length a header may announce; longer ones are damage, not frames.
constexpr int64_t MAX_PAYLOAD = 4 * 1024 * 1024;
}
