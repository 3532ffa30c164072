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
