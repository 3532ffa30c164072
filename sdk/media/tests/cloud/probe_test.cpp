#include <gtest/gtest.h>
#include <vector>
#include "media/CMediaFile.h"
#include "media/PictureSize.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

// The sequence parameter set (with its start code) that x264 writes for a picture size.
std::vector<uint8_t> SpsFor(int w, int h) {
    std::vector<uint8_t> out;
    const AVCodec* c = avcodec_find_encoder_by_name("libx264");
    if (!c) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = AVRational{1, 25};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    if (avcodec_open2(ctx, c, nullptr) == 0 && ctx->extradata_size > 0) {
        int ul = 0, sl = 0;
        const uint8_t* sps = FindNalUnit(ctx->extradata, ctx->extradata_size, 7, &ul, &sl);
        if (sps) out.assign(sps, sps + ul);
    }
    avcodec_free_context(&ctx);
    return out;
}

} // namespace

TEST(PictureSizeProbe, SizesAndBounds) {
    struct Case { int w, h; int result; } cases[] = {
        {1920, 1080, 0}, {1280, 720, 0}, {352, 288, 0}, {1500, 150, 0},
        {100, 100, -1}, {2000, 150, -1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> sps = SpsFor(c.w, c.h);
        ASSERT_FALSE(sps.empty()) << c.w << "x" << c.h;
        int w = 0, h = 0;
        EXPECT_EQ(ProbePictureSize(sps.data(), (int)sps.size(), &w, &h), c.result) << c.w << "x" << c.h;
        int fw = 0, fh = 0, rate = 0;
        EXPECT_GE(FindPictureSize(sps.data(), (int)sps.size(), &fw, &fh, &rate), 0);
        EXPECT_EQ(fw, c.w);
        EXPECT_EQ(fh, c.h);
    }
}

TEST(PictureSizeProbe, StartCodesAndDamage) {
    std::vector<uint8_t> sps = SpsFor(1920, 1080);
    ASSERT_GE(sps.size(), 8u);
    ASSERT_EQ(sps[3], 1) << "x264 writes 4-byte start codes";
    int w = 0, h = 0;
    EXPECT_EQ(ProbePictureSize(sps.data(), (int)sps.size(), &w, &h), 0);
    // Without any start code nothing is found.
    std::vector<uint8_t> bare(sps.begin() + 4, sps.end());
    EXPECT_EQ(ProbePictureSize(bare.data(), (int)bare.size(), &w, &h), -1);
    // Cut short: the reader stops at the end instead of reading past it.
    for (size_t n = 0; n < sps.size(); n++) {
        std::vector<uint8_t> cut(sps.begin(), sps.begin() + (long)n);
        ProbePictureSize(cut.data(), (int)cut.size(), &w, &h);
    }
    EXPECT_EQ(ProbePictureSize(nullptr, 10, &w, &h), -1);
    EXPECT_EQ(FindPictureSize(sps.data(), 4, &w, &h, nullptr), -1);
}

TEST(PictureSizeProbe, Mpeg4VideoObjectLayer) {
    // VOS, VO, VOL: simple profile, rectangular, 352 x 288, resolution 30000.
    std::vector<uint8_t> b = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5, 0x09, 0, 0, 1, 0x00, 0, 0, 1, 0x20};
    // random_accessible 0, type 1 (8 bits), is_object_layer_identifier 0, aspect 1 (4),
    // control 0, shape 00, marker 1, resolution 30000 (16), marker 1, fixed 0, marker 1,
    // width 352 (13), marker 1, height 288 (13), marker 1.
    std::string bits = "0" "00000001" "0" "0001" "0" "00" "1" "0111010100110000" "1" "0" "1" +
                       std::string("0000101100000") + "1" + "0000100100000" + "1";
    while (bits.size() % 8) bits += "0";
    for (size_t i = 0; i < bits.size(); i += 8) b.push_back((uint8_t)std::stoi(bits.substr(i, 8), nullptr, 2));
    b.insert(b.end(), 8, 0x55);
    int w = 0, h = 0, rate = 0;
    EXPECT_EQ(FindPictureSize(b.data(), (int)b.size(), &w, &h, &rate), 0);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    EXPECT_EQ(rate, 30000);
    EXPECT_EQ(ProbePictureSize(b.data(), (int)b.size(), &w, &h), 0);
}

namespace {

// Writes an H.264 sequence parameter set bit by bit, with its start code, NAL header and
// emulation-prevention bytes, so a test can put any value into any field.
class SpsWriter {
public:
    void Bits(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; i--) m_bits.push_back((v >> i) & 1);
    }
    void Ue(uint64_t v) {
        uint64_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1) len++;
        Bits(0, len);
        Bits(x, len + 1);
    }
    void Se(int64_t v) { Ue(v > 0 ? (uint64_t)(2 * v - 1) : (uint64_t)(-2 * v)); }
    std::vector<uint8_t> Finish() {
        Bits(1, 1);  // rbsp stop bit
        while (m_bits.size() % 8) m_bits.push_back(0);
        std::vector<uint8_t> out = {0, 0, 0, 1, 0x67};
        int zeros = 0;
        for (size_t i = 0; i < m_bits.size(); i += 8) {
            uint8_t b = 0;
            for (int k = 0; k < 8; k++) b = (uint8_t)(b << 1 | m_bits[i + k]);
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        out.insert(out.end(), {0, 0, 0, 1, 0x68, 0xEE});  // a PPS follows, as in a key frame
        return out;
    }

private:
    std::vector<int> m_bits;
};

struct SpsFields {
    int64_t scalingDelta = 0;   // first delta of the first 4x4 scaling list (none when 0)
    uint64_t widthMbs = 79, heightMaps = 44;
    uint64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 4;
    bool frameMbsOnly = true;
};

// A high-profile SPS (profile 100), whose scaling lists the reader must skip.
std::vector<uint8_t> MakeSps(const SpsFields& f) {
    SpsWriter w;
    w.Bits(100, 8);
    w.Bits(0, 8);
    w.Bits(40, 8);
    w.Ue(0);  // id
    w.Ue(1);  // 4:2:0
    w.Ue(0);
    w.Ue(0);
    w.Bits(0, 1);
    if (f.scalingDelta != 0) {
        w.Bits(1, 1);  // matrix present
        w.Bits(1, 1);  // list 0 present
        w.Se(f.scalingDelta);
        for (int j = 1; j < 16; j++) w.Se(0);
        w.Bits(0, 7);  // lists 1..7 absent
    } else {
        w.Bits(0, 1);
    }
    w.Ue(0);   // log2_max_frame_num_minus4
    w.Ue(2);   // poc type 2
    w.Ue(1);   // ref frames
    w.Bits(0, 1);
    w.Ue(f.widthMbs);
    w.Ue(f.heightMaps);
    w.Bits(f.frameMbsOnly ? 1 : 0, 1);
    if (!f.frameMbsOnly) w.Bits(0, 1);
    w.Bits(1, 1);
    bool crop = f.cropLeft || f.cropRight || f.cropTop || f.cropBottom;
    w.Bits(crop ? 1 : 0, 1);
    if (crop) {
        w.Ue(f.cropLeft);
        w.Ue(f.cropRight);
        w.Ue(f.cropTop);
        w.Ue(f.cropBottom);
    }
    w.Bits(0, 1);  // no VUI
    return w.Finish();
}

} // namespace

// Fields from a device or cloud stream may hold any value: the reader answers a size or -1,
// and its arithmetic never overflows (UBSan stops the test otherwise).
TEST(PictureSizeProbe, ExtremeFieldValues) {
    const int64_t kMax = 0x7FFFFFFF;  // largest value a 32-bit exp-Golomb code carries
    struct Case {
        const char* what;
        SpsFields f;
        int find;  // FindPictureSize result (>= 0: the size below)
        int w, h;
    } cases[] = {
        {"plain 1280x720", {0, 79, 44, 0, 0, 0, 0, true}, 1, 1280, 720},
        {"1920x1080 with a scaling list", {5, 119, 67, 0, 0, 0, 4, true}, 1, 1920, 1080},
        {"huge positive scaling delta", {kMax, 119, 67, 0, 0, 0, 4, true}, 1, 1920, 1080},
        {"huge negative scaling delta", {-kMax, 119, 67, 0, 0, 0, 4, true}, 1, 1920, 1080},
        {"crop wider than the picture", {0, 79, 44, 400, 400, 0, 0, true}, -1, 0, 0},
        {"crop values that wrap", {0, 79, 44, 0xFFFFFFFE, 2, 0, 0, true}, -1, 0, 0},
        {"bottom crop that wraps in fields", {0, 79, 44, 0, 0, 0, 0xFFFFFFFE, false}, -1, 0, 0},
        {"crop eating the whole height", {0, 79, 44, 0, 0, 180, 180, true}, -1, 0, 0},
        {"interlaced 720x576", {0, 44, 17, 0, 0, 0, 0, false}, 1, 720, 576},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> sps = MakeSps(c.f);
        int w = 0, h = 0, rate = 0;
        int r = FindPictureSize(sps.data(), (int)sps.size(), &w, &h, &rate);
        if (c.find < 0) {
            EXPECT_LT(r, 0) << c.what << " gave " << w << "x" << h;
            EXPECT_EQ(ProbePictureSize(sps.data(), (int)sps.size(), &w, &h), -1) << c.what;
        } else {
            EXPECT_GE(r, 0) << c.what;
            EXPECT_EQ(w, c.w) << c.what;
            EXPECT_EQ(h, c.h) << c.what;
        }
    }
}

