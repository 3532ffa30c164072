/*
 * Checks the frame headers in both directions: ParseHeader turns hand-built bytes into FRAME_INFO
 * fields, and BuildFrame turns fields back into bytes. The bytes come from FrameBytes.h, so a
 * mistake shared by the parser and the builder still shows. A CSTDStream carries codec, size, rate
 * and time from a key frame to the P frames after it, so tests of P frames parse a key frame
 * first, on the same stream. Parsed keeps each frame and its buffer alive while the fields are
 * read.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "FrameBytes.h"
#include "media/CSTDStream.h"

using namespace mediatest;

namespace {

// Parses one whole frame held in its own buffer with the given stream's state.
struct Parsed {
    FRAME_INFO* f = nullptr;
    explicit Parsed(CSTDStream& s, const Bytes& b) {
        XData* d = new XData(b.data(), (int)b.size());
        f = new FRAME_INFO(d);
        // Paired with the Release in the destructor, so fields and pointers read through -> stay
        // valid as long as the Parsed object.
        f->AddRef();
        rc = s.ParseHeader(f);
    }
    ~Parsed() { f->Release(); }
    FRAME_INFO* operator->() { return f; }
    int rc = 0;
};

} // namespace

// Bytes 4 to 7 are overwritten by hand so that the bits shared between fields are all in use.
// Width is (1 << 8 | 0xB4) * 8 = 436 * 8 = 3488 and height is (1 << 8 | 0x0E) * 8 = 270 * 8 =
// 2160.
TEST(FrameFormat, KeyFrameHeaderFields) {
    CSTDStream s;
    Bytes b = KeyFrame(10);
    b[4] = 0x52;  // codec 2, width bits 8-9 = 1, height bits 8-9 = 1
    // 0xB9 is 101 11001 in binary: the low five bits give the rate 25, the top three the extra 5.
    b[5] = 0xB9;  // rate 25, extra 5
    b[6] = 0xB4;
    b[7] = 0x0E;
    Parsed p(s, b);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p->nType, EMFT_VIDEO);
    EXPECT_EQ(p->nSubType, EMFS_KEY);
    EXPECT_EQ(p->nCodec, 2);
    EXPECT_EQ(p->nWidth, 3488);
    EXPECT_EQ(p->nHeight, 2160);
    EXPECT_EQ(p->nFrameRate, 25);
    EXPECT_EQ(p->nKeyExtra, 5);
    EXPECT_EQ(p->nKeyByte4, 0x52);
    EXPECT_EQ(p->nPayloadLength, 10);
    // 16 header bytes plus 10 of payload; a key frame's payload starts at offset 16.
    EXPECT_EQ(p->nFrameLength, 26);
    EXPECT_EQ(p->pPayload, p->pFrame + 16);
    EXPECT_EQ(p->nYear, 2024);
    EXPECT_EQ(p->nMonth, 5);
    EXPECT_EQ(p->nDay, 6);
    EXPECT_EQ(p->nHour, 7);
    EXPECT_EQ(p->nMinute, 8);
    EXPECT_EQ(p->nSecond, 9);
    EXPECT_EQ(p->nTimeStamp, MediaFrame::LocalToMs(2024, 5, 6, 7, 8, 9));
}

// Type byte 0xFE has the same 16-byte header as 0xFC, so only the type differs from a usual key
// frame.
TEST(FrameFormat, TypeFEReadsAsKeyFrame) {
    CSTDStream s;
    Parsed p(s, KeyFrame(4, 1, 640, 480, 15, Date(2020, 1, 1, 0, 0, 0), 3, 0xFE));
    ASSERT_EQ(p.rc, 0);
    EXPECT_TRUE(p->IsKeyFrame());
    EXPECT_EQ(p->nCodec, 3);
    EXPECT_EQ(p->nWidth, 640);
    EXPECT_EQ(p->nHeight, 480);
}

TEST(FrameFormat, DateWordYearLimits) {
    // The six year bits are a signed offset from 2000: 0x1F is +31, 0x20 is -32 and gives 1968,
    // 0x3F is -1 and gives 1999.
    struct Case { uint32_t yearBits; int64_t year; } cases[] = {
        {0x00, 2000}, {0x1F, 2031}, {0x20, 1968}, {0x3F, 1999}, {0x18, 2024}};
    for (const auto& c : cases) {
        int64_t y, mo, d, h, mi, se;
        uint32_t w = (c.yearBits << 26) | (12u << 22) | (31u << 17) | (23u << 12) | (59u << 6) | 58u;
        MediaFrame::UnpackDate(w, y, mo, d, h, mi, se);
        EXPECT_EQ(y, c.year) << std::hex << c.yearBits;
        EXPECT_EQ(mo, 12);
        EXPECT_EQ(d, 31);
        EXPECT_EQ(h, 23);
        EXPECT_EQ(mi, 59);
        EXPECT_EQ(se, 58);
        // Packing must give back the same word, also for years before 2000, where the offset is
        // negative.
        EXPECT_EQ(MediaFrame::PackDate(y, mo, d, h, mi, se), w);
    }
}

// A P frame carries no time of its own, so the stream counts frames from the last key frame. At 25
// frames a second each step is 1000 / 25 = 40 ms, and 130 frames run 5.2 seconds past a single key
// frame.
TEST(FrameFormat, PFrameTimesAt25fpsStayMonotonic) {
    CSTDStream s;
    Parsed key(s, KeyFrame(4));
    const int64_t T = key->nTimeStamp;
    int64_t last = T;
    for (int n = 1; n <= 130; n++) {
        Parsed p(s, PFrame(4));
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p->nSubType, EMFS_P);
        // The P header holds only a length, so codec, size and rate here come from the key frame
        // the stream saw before.
        EXPECT_EQ(p->nCodec, 2);
        EXPECT_EQ(p->nWidth, 320);
        EXPECT_EQ(p->nFrameRate, 25);
        // Exact steps are asked for only up to frame 49, at T + 1960 ms. From there on the time
        // need only keep growing.
        if (n < 50) {
            EXPECT_EQ(p->nTimeStamp, T + n * 40) << n;
        }
        EXPECT_GT(p->nTimeStamp, last) << "frame " << n << " steps back or stands still";
        last = p->nTimeStamp;
        // The date fields follow the timestamp.
        EXPECT_EQ(MediaFrame::LocalToMs(p->nYear, p->nMonth, p->nDay, p->nHour, p->nMinute,
                                        p->nSecond),
                  p->nTimeStamp / 1000 * 1000);
    }
    // A new key frame restarts the count from its own time.
    Parsed key2(s, KeyFrame(4, 1, 320, 176, 25, Date(2024, 5, 6, 7, 9, 0)));
    // The 130 frames before must not count here: the first P frame after the new key is one step
    // from that key's time.
    Parsed p1(s, PFrame(4));
    EXPECT_EQ(p1->nTimeStamp, key2->nTimeStamp + 40);
}

// Rate 0 gives no frame step to divide out, so P frames keep the key frame's time instead of
// moving on.
TEST(FrameFormat, PFrameAtRateZeroKeepsTimeBase) {
    CSTDStream s;
    Parsed key(s, KeyFrame(4, 1, 320, 176, 0));
    for (int n = 0; n < 5; n++) {
        Parsed p(s, PFrame(4));
        EXPECT_EQ(p->nTimeStamp, key->nTimeStamp);
    }
}

TEST(FrameFormat, TimeInfoFrameSetsTimeBase) {
    CSTDStream s;
    Parsed key(s, KeyFrame(4));
    uint32_t w = Date(2025, 2, 3, 4, 5, 6);
    // Subtype 6 carries a date word as four bytes, low byte first, in the same packing as a key
    // frame's date.
    Parsed info(s, Info(6, {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}));
    EXPECT_EQ(info->nType, EMFT_INFO);
    EXPECT_EQ(info->nSubType, 6);
    EXPECT_EQ(info->nTimeStamp, MediaFrame::LocalToMs(2025, 2, 3, 4, 5, 6));
    Parsed p(s, PFrame(4));
    // The info frame replaces the time base but not the rate: the step is still the 40 ms of the
    // key frame's 25 fps.
    EXPECT_EQ(p->nTimeStamp, info->nTimeStamp + 40);
    // Other info subtypes and a too-short time record carry no time.
    Parsed other(s, Info(3, {10}));
    // A frame without a time reads as 0, not as the stream's current time.
    EXPECT_EQ(other->nTimeStamp, 0);
    Parsed shortTime(s, Info(6, {1, 2}));
    EXPECT_EQ(shortTime->nTimeStamp, 0);
}

TEST(FrameFormat, AudioFields) {
    // Rate codes with no table entry, 0 and 200 here, fall back to 8000. Codec byte 10 is reported
    // as 22, and codecs 7 and 30 are the 8-bit ones.
    struct Case { uint8_t codec, rate; int wantCodec, wantRate, wantBits; } cases[] = {
        {14, 2, 14, 8000, 16}, {14, 0, 14, 8000, 16}, {10, 2, 22, 8000, 16},
        {15, 8, 15, 44100, 16}, {16, 9, 16, 48000, 16}, {7, 1, 7, 4000, 8},
        {30, 4, 30, 16000, 8}, {22, 200, 22, 8000, 16}};
    for (const auto& c : cases) {
        CSTDStream s;
        Parsed p(s, Audio(6, c.codec, c.rate));
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p->nType, EMFT_AUDIO);
        EXPECT_EQ(p->nCodec, c.wantCodec) << int(c.codec);
        EXPECT_EQ(p->nSamplesPerSecond, c.wantRate) << int(c.rate);
        EXPECT_EQ(p->nBitsPerSample, c.wantBits);
        EXPECT_EQ(p->nChannels, 1);
        EXPECT_EQ(p->nTimeStamp, 0);
        EXPECT_EQ(p->nFrameLength, 14);
    }
}

TEST(FrameFormat, ParseRefusesFramesLongerThanTheirBuffer) {
    CSTDStream s;
    Bytes b = KeyFrame(10);
    // 16 header bytes and 4 of payload remain, while the header still claims 26 in all. The parser
    // must compare the claim with the buffer before it gives out a payload pointer.
    b.resize(20);  // header says 10 payload bytes, only 4 present
    Parsed p(s, b);
    EXPECT_EQ(p.rc, -1);
    // Long enough for a short header, but type 0xFB is not accepted.
    Bytes bad = {0, 0, 1, 0xFB, 0, 0, 0, 0};
    Parsed q(s, bad);
    EXPECT_EQ(q.rc, -1);
}

TEST(FrameFormat, BuildFrameWritesHeaders) {
    FRAME_INFO key;
    key.nType = EMFT_VIDEO;
    key.nSubType = EMFS_KEY;
    key.nCodec = 2;
    key.nWidth = 3488;
    // 2163 / 8 is 270, or 0x10E: the low byte 0x0E goes to byte 7 and the high bit to the top of
    // byte 4. The width's 436 is 0x1B4, which makes byte 4 0x52 with codec 2.
    key.nHeight = 2163;  // rounds toward zero to 270 x 8
    key.nFrameRate = 20;
    key.nKeyExtra = 3;
    key.nYear = 2024; key.nMonth = 5; key.nDay = 6; key.nHour = 7; key.nMinute = 8; key.nSecond = 9;
    const uint8_t payload[5] = {9, 8, 7, 6, 5};
    FRAME_INFO* f = CSTDStream::BuildFrame(&key, payload, 5);
    ASSERT_NE(f, nullptr);
    f->AddRef();
    uint32_t d = Date(2024, 5, 6, 7, 8, 9);
    const uint8_t want[] = {0, 0, 1, 0xFC, 0x52, uint8_t(20 | 3 << 5), 0xB4, 0x0E,
                            uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24),
                            5, 0, 0, 0, 9, 8, 7, 6, 5};
    // Stops the test on a wrong length, so the memcmp below can't read past the built frame.
    ASSERT_EQ(f->nFrameLength, (int64_t)sizeof want);
    EXPECT_EQ(0, std::memcmp(f->pFrame, want, sizeof want));
    EXPECT_EQ(f->nPayloadLength, 5);
    EXPECT_EQ(f->pPayload, f->pFrame + 16);
    f->Release();

    // A P frame has a 24-bit length right after the type. Audio and info frames have two field
    // bytes first and then a 16-bit length. The rate 12000 has no code and is written as 2, the
    // code for 8000.
    struct Case { int type, sub, codec, rate; Bytes head; } cases[] = {
        {EMFT_VIDEO, EMFS_P, 2, 0, {0, 0, 1, 0xFD, 5, 0, 0, 0}},
        {EMFT_AUDIO, 0, 14, 8000, {0, 0, 1, 0xFA, 14, 2, 5, 0}},
        {EMFT_AUDIO, 0, 22, 12000, {0, 0, 1, 0xFA, 22, 2, 5, 0}},
        {EMFT_AUDIO, 0, 15, 48000, {0, 0, 1, 0xFA, 15, 9, 5, 0}},
        {EMFT_INFO, 4, 0, 0, {0, 0, 1, 0xF9, 4, 0, 5, 0}},
    };
    for (const auto& c : cases) {
        FRAME_INFO in;
        in.nType = c.type;
        in.nSubType = c.sub;
        in.nCodec = c.codec;
        in.nSamplesPerSecond = c.rate;
        FRAME_INFO* g = CSTDStream::BuildFrame(&in, payload, 5);
        ASSERT_NE(g, nullptr);
        g->AddRef();
        EXPECT_EQ(Bytes(g->pFrame, g->pFrame + 8), c.head) << c.type << "/" << c.rate;
        EXPECT_EQ(0, std::memcmp(g->pFrame + 8, payload, 5));
        g->Release();
    }
}

TEST(FrameFormat, BuildFrameRoundTripsThroughParser) {
    CSTDStream s;
    // Both sizes divide by 8 (240 and 135), so nothing is lost to rounding and the bytes can match
    // exactly. 2031 is the last year with a positive offset.
    Parsed src(s, KeyFrame(30, 4, 1920, 1080, 25, Date(2031, 12, 31, 23, 59, 59)));
    FRAME_INFO* f = CSTDStream::BuildFrame(src.f, src->pPayload, (int)src->nPayloadLength);
    ASSERT_NE(f, nullptr);
    f->AddRef();
    EXPECT_EQ(Bytes(f->pFrame, f->pFrame + f->nFrameLength),
              Bytes(src->pFrame, src->pFrame + src->nFrameLength));
    f->Release();
}

TEST(FrameFormat, BuildFrameClampsRateAndRefusesOversizedPayload) {
    FRAME_INFO key;
    key.nType = EMFT_VIDEO;
    // The rate field has five bits. Unclamped, 40 would spill into the extra bits and read back as
    // rate 8, extra 1; clamped, it is 31 and the extra stays 0.
    key.nFrameRate = 40;
    key.nKeyExtra = 0;
    key.nWidth = 320;
    key.nHeight = 176;
    key.nYear = 2024; key.nMonth = 1; key.nDay = 1;
    FRAME_INFO* f = CSTDStream::BuildFrame(&key, "x", 1);
    ASSERT_NE(f, nullptr);
    f->AddRef();
    CSTDStream s;
    Parsed back(s, Bytes(f->pFrame, f->pFrame + f->nFrameLength));
    EXPECT_EQ(back->nFrameRate, 31);
    EXPECT_EQ(back->nKeyExtra, 0);
    f->Release();

    std::vector<uint8_t> big(0x10000);
    FRAME_INFO audio;
    audio.nType = EMFT_AUDIO;
    // One more than a 16-bit length can hold; 0xFFFF just below is the largest audio payload
    // accepted.
    EXPECT_EQ(CSTDStream::BuildFrame(&audio, big.data(), 0x10000), nullptr);
    FRAME_INFO* ok = CSTDStream::BuildFrame(&audio, big.data(), 0xFFFF);
    ASSERT_NE(ok, nullptr);
    ok->AddRef();
    ok->Release();
    FRAME_INFO pf;
    pf.nType = EMFT_VIDEO;
    pf.nSubType = EMFS_P;
    // One more than a 24-bit length can hold. The buffer has only 64 KiB, so the refusal must come
    // before any payload byte is read.
    EXPECT_EQ(CSTDStream::BuildFrame(&pf, big.data(), 0x1000000), nullptr);
    EXPECT_EQ(CSTDStream::BuildFrame(&pf, nullptr, -1), nullptr);
}

TEST(FrameFormat, CopyFromIsDeepAndCopyInfoKeepsBuffer) {
    CSTDStream s;
    Parsed src(s, Audio(6));
    FRAME_INFO copy;
    copy.CopyFrom(src.f);
    ASSERT_NE(copy.pData.Get(), src->pData.Get());
    EXPECT_EQ(copy.nFrameLength, src->nFrameLength);
    // The pointers must be moved to the new buffer: 8 is the audio header's length, counted from
    // the copy's own pFrame.
    EXPECT_EQ(copy.pPayload, copy.pFrame + 8);
    EXPECT_EQ(0, std::memcmp(copy.pFrame, src->pFrame, (size_t)src->nFrameLength));
    EXPECT_EQ(copy.nSamplesPerSecond, 8000);
    // Flips the first payload byte in the source only; a shared buffer would change the copy as
    // well.
    src->pFrame[8] ^= 0xFF;
    EXPECT_NE(copy.pFrame[8], src->pFrame[8]);

    FRAME_INFO t;
    // The extra 999 ms must be cut off, not rounded up to second 8.
    t.SetTime(MediaFrame::LocalToMs(2023, 3, 4, 5, 6, 7) + 999);
    EXPECT_EQ(t.nYear, 2023);
    EXPECT_EQ(t.nSecond, 7);
}
