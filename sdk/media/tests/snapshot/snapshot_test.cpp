#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include "../frames/TempDir.h"
#include "Media.h"
#include "media/CConvertToJPEG.h"
#include "media/JpegFisheye.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using mediatest::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (long)b.size());
}

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A picture whose every sample tells where it is.
Bytes Picture(int w, int h) {
    Bytes p((size_t)w * h * 3 / 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p[(size_t)y * w + x] = (uint8_t)(x * 7 + y * 3);
    for (size_t i = (size_t)w * h; i < p.size(); i++) p[i] = (uint8_t)(i * 5);
    return p;
}

// A picture of an odd size holds exactly its planes (chroma (w / 2) x (h / 2)), in a buffer of
// that size, so a read past it is a sanitizer report; uniform chroma U 60, V 200.
Bytes ExactPicture(int w, int h) {
    const size_t y = (size_t)w * h, c = (size_t)(w / 2) * (h / 2);
    Bytes p(y + 2 * c);
    for (size_t i = 0; i < y; i++) p[i] = (uint8_t)(16 + (i & 127));
    std::fill(p.begin() + (long)y, p.begin() + (long)(y + c), 60);
    std::fill(p.begin() + (long)(y + c), p.end(), 200);
    return p;
}

// The chroma of a JPEG's bottom-right corner (U, V), as FFmpeg decodes it; {-1, -1} when it
// does not decode.
std::pair<int, int> CornerChroma(const std::string& path) {
    std::pair<int, int> r{-1, -1};
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return r;
    const AVCodec* codec = avcodec_find_decoder(fc->streams[0]->codecpar->codec_id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    if (ctx && avcodec_parameters_to_context(ctx, fc->streams[0]->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, nullptr) >= 0 && av_read_frame(fc, pkt) >= 0 &&
        avcodec_send_packet(ctx, pkt) >= 0 && avcodec_receive_frame(ctx, f) >= 0 &&
        (f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_YUV420P)) {
        const int cx = (f->width + 1) / 2 - 1, cy = (f->height + 1) / 2 - 1;
        r = {f->data[1][(size_t)cy * f->linesize[1] + cx], f->data[2][(size_t)cy * f->linesize[2] + cx]};
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fc);
    return r;
}

// What a demuxer makes of the file: codec name and picture size.
struct Probe {
    std::string codec;
    int width = 0, height = 0;
};
Probe ProbeFile(const std::string& path) {
    Probe r;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return r;
    if (avformat_find_stream_info(fc, nullptr) >= 0 && fc->nb_streams > 0) {
        r.codec = avcodec_get_name(fc->streams[0]->codecpar->codec_id);
        r.width = fc->streams[0]->codecpar->width;
        r.height = fc->streams[0]->codecpar->height;
    }
    avformat_close_input(&fc);
    return r;
}

uint32_t Le32(const Bytes& b, size_t o) {
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | ((uint32_t)b[o + 3] << 24);
}

} // namespace

TEST(Snapshot, EndingsDecideTheFormat) {
    TempDir tmp;
    Bytes pic = Picture(64, 48);
    EXPECT_EQ(SaveYUVImage((tmp / "a.jpg").c_str(), pic.data(), 64, 48, 0), 0);
    Probe p = ProbeFile(tmp / "a.jpg");
    EXPECT_EQ(p.codec, "mjpeg");
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
    EXPECT_EQ(SaveYUVImage((tmp / "shot").c_str(), pic.data(), 64, 48, 0), 0);
    EXPECT_EQ(ProbeFile(tmp / "shot.jpg").codec, "mjpeg");
    EXPECT_EQ(SaveYUVImage((tmp / "UP.JPG").c_str(), pic.data(), 64, 48, 0), 0);
    struct Case { const char* name; } refused[] = {{"a.png"}, {"a.BMP"}, {"a.bmp"}, {"x.tiff"}};
    for (const auto& c : refused) {
        EXPECT_EQ(SaveYUVImage((tmp / c.name).c_str(), pic.data(), 64, 48, 0), -99994) << c.name;
        EXPECT_FALSE(Exists(tmp / c.name)) << c.name;
    }
    EXPECT_EQ(SaveYUVImage(nullptr, pic.data(), 64, 48, 0), -1);
    EXPECT_EQ(SaveYUVImage((tmp / "no/dir/a.yuv").c_str(), pic.data(), 64, 48, 0), -99994);
}

TEST(Snapshot, YuvPictureFileHeader) {
    TempDir tmp;
    Bytes pic = Picture(640, 360);
    time_t before = time(nullptr);
    ASSERT_EQ(SaveYUVImage((tmp / "a.fyuv").c_str(), pic.data(), 640, 360, 0), 0);
    Bytes f = ReadAll(tmp / "a.fyuv");
    ASSERT_EQ(f.size(), 64u + 345600u);
    EXPECT_EQ(Le32(f, 0), 0u);
    EXPECT_EQ(Le32(f, 4), 64u);
    EXPECT_EQ(Le32(f, 8), 1u);
    EXPECT_EQ(Le32(f, 12), 640u);
    EXPECT_EQ(Le32(f, 16), 360u);
    EXPECT_GE((time_t)Le32(f, 20), before);
    EXPECT_LE((time_t)Le32(f, 20), time(nullptr));
    for (int i = 24; i < 64; i++) EXPECT_EQ(f[i], 0) << i;
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), f.begin() + 64));

    // The snapshot form with a fisheye info frame of kind 4 (32 bytes) at offset 25.
    Bytes info = {0, 0, 1, 0xF9, 4, 0, 24, 0};
    for (int i = 0; i < 24; i++) info.push_back((uint8_t)(i + 1));
    ASSERT_EQ(WriteYuvPictureFile((tmp / "b.yuv").c_str(), pic.data(), 640, 360, 1700000000, info.data(),
                                  (int)info.size()), 0);
    Bytes g = ReadAll(tmp / "b.yuv");
    EXPECT_EQ(Le32(g, 20), 1700000000u);
    EXPECT_EQ(g[24], 32);
    EXPECT_TRUE(std::equal(info.begin(), info.end(), g.begin() + 25));
    for (int i = 25 + 32; i < 64; i++) EXPECT_EQ(g[i], 0);
    // A longer info frame is cut to what the header holds.
    Bytes longInfo(60, 9);
    ASSERT_EQ(WriteYuvPictureFile((tmp / "c.yuv").c_str(), pic.data(), 640, 360, 1, longInfo.data(), 60), 0);
    EXPECT_EQ(ReadAll(tmp / "c.yuv")[24], 39);
}

TEST(Snapshot, ConvertersScaleAndCut) {
    TempDir tmp;
    struct Case { int w, h, outW, outH; } scale[] = {{1920, 1080, 960, 540}, {2560, 1440, 640, 360}, {1000, 800, 1000, 800}};
    for (const auto& c : scale) {
        Bytes pic = Picture(c.w, c.h);
        std::string out = tmp / ("s" + std::to_string(c.w) + ".jpg");
        ASSERT_EQ(CConvertToJPEG().Convert(pic.data(), c.w, c.h, out.c_str()), 0);
        Probe p = ProbeFile(out);
        EXPECT_EQ(p.width, c.outW) << c.w;
        EXPECT_EQ(p.height, c.outH) << c.w;
    }
    // Scaling takes every f-th sample: checked exactly through a "yuv" target.
    Bytes big = Picture(2048, 64);
    ASSERT_EQ(CConvertToJPEG().Convert(big.data(), 2048, 64, (tmp / "s.yuv").c_str()), 0);
    Bytes s = ReadAll(tmp / "s.yuv");
    ASSERT_EQ(Le32(s, 12), 512u);
    EXPECT_EQ(s[64 + 1 * 512 + 3], big[(size_t)4 * 2048 + 12]);

    Bytes pic = Picture(1920, 1080);
    ASSERT_EQ(CHYUVToJPEG().Convert(pic.data(), 1920, 1080, (tmp / "cut.yuv").c_str()), 0);
    Bytes c = ReadAll(tmp / "cut.yuv");
    ASSERT_EQ(Le32(c, 12), 240u);
    ASSERT_EQ(Le32(c, 16), 540u);
    for (int y : {0, 17, 539})
        for (int x : {0, 100, 239}) EXPECT_EQ(c[64 + (size_t)y * 240 + x], pic[(size_t)y * 1920 + 320 + x]);
    size_t cu = (size_t)1920 * 1080;
    EXPECT_EQ(c[64 + 240 * 540 + 5], pic[cu + 160 + 5]);
    EXPECT_EQ(CHYUVToJPEG().Convert(pic.data(), 0, 1080, (tmp / "x.jpg").c_str()), -3);
    EXPECT_EQ(CHYUVToJPEG().Convert(pic.data(), 7, 1, (tmp / "x.jpg").c_str()), -3);
    EXPECT_EQ(CConvertToJPEG().Convert(pic.data(), 10, -1, (tmp / "x.jpg").c_str()), -3);

    // From a "yuv" picture file; a file with missing planes is refused.
    ASSERT_EQ(SaveYUVImage((tmp / "p.fyuv").c_str(), pic.data(), 1920, 1080, 0), 0);
    ASSERT_EQ(CHYUVToJPEG().ConvertFile((tmp / "p.fyuv").c_str(), (tmp / "p.jpg").c_str()), 0);
    EXPECT_EQ(ProbeFile(tmp / "p.jpg").width, 240);
    Bytes cutShort = ReadAll(tmp / "p.fyuv");
    cutShort.resize(5000);
    WriteAll(tmp / "short.fyuv", cutShort);
    EXPECT_EQ(CHYUVToJPEG().ConvertFile((tmp / "short.fyuv").c_str(), (tmp / "q.jpg").c_str()), -1);
    EXPECT_EQ(CHYUVToJPEG().ConvertFile((tmp / "none").c_str(), (tmp / "q.jpg").c_str()), -1);
}

// Odd sizes, before and after scaling: the encoder gets whole chroma planes (the last row and
// column repeated), never the bytes after the picture.
TEST(Snapshot, OddSizesStayInsideThePicture) {
    TempDir tmp;
    struct Case { int w, h, outW, outH; bool cut; } cases[] = {
        {1024, 1034, 512, 517, false},   // halved to an odd height
        {8192, 8184, 512, 511, false},   // f = 16: odd width after scaling
        {1030, 1030, 515, 515, false},   // both odd after halving
        {1000, 801, 1000, 801, false},   // kept as it is: odd height
        {999, 600, 999, 600, false},     // kept as it is: odd width
        {3, 3, 3, 3, false},
        {1, 1, 1, 1, false},             // no chroma at all
        {1000, 1034, 125, 517, true},    // the cut-out region of an odd height
        {1032, 600, 129, 300, true},     // the cut-out region of an odd width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Bytes pic = ExactPicture(c.w, c.h);
        const std::string out = tmp / ("odd" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg");
        const int r = c.cut ? CHYUVToJPEG().Convert(pic.data(), c.w, c.h, out.c_str())
                            : CConvertToJPEG().Convert(pic.data(), c.w, c.h, out.c_str());
        ASSERT_EQ(r, 0);
        Probe p = ProbeFile(out);
        EXPECT_EQ(p.width, c.outW);
        EXPECT_EQ(p.height, c.outH);
        if (c.outW > 1 && c.outH > 1) {
            auto uv = CornerChroma(out);
            EXPECT_NEAR(uv.first, 60, 3);
            EXPECT_NEAR(uv.second, 200, 3);
        }
        // The "yuv" picture file of an odd size: its planes, then zeros up to w x h x 3 / 2.
        if ((c.w % 2 == 0 && c.h % 2 == 0) || (size_t)c.w * c.h > 2000000) continue;
        const std::string yuv = tmp / "odd.yuv";
        ASSERT_EQ(SaveYUVImage(yuv.c_str(), pic.data(), c.w, c.h, 5), 0);
        Bytes file = ReadAll(yuv);
        ASSERT_EQ(file.size(), 64 + (size_t)c.w * c.h * 3 / 2);
        EXPECT_TRUE(std::equal(pic.begin(), pic.end(), file.begin() + 64));
        EXPECT_TRUE(std::all_of(file.begin() + 64 + (long)pic.size(), file.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(Snapshot, ThumbnailOfRawRecording) {
    TempDir tmp;
    std::string err, bytes;
    auto clip = simdevice::media::GetClip(320, 176, 25, 25, 25, &err);
    ASSERT_TRUE(clip) << err;
    for (size_t i = 0; i < clip->frames.size(); i++)
        simdevice::media::AppendVideoFrame(bytes, *clip, clip->frames[i], 1717000000, -1, (uint32_t)i);
    WriteAll(tmp / "rec.H264", Bytes(bytes.begin(), bytes.end()));
    std::string thumb = tmp / "rec.jpg";
    ASSERT_EQ(CConvertToJPEG().ConvertFile((tmp / "rec.H264").c_str(), thumb.c_str()), 0);
    Probe p = ProbeFile(thumb);
    EXPECT_EQ(p.codec, "mjpeg");
    EXPECT_EQ(p.width, 320);
    // An existing target of 100 bytes is kept without reading the source; 99 bytes are not.
    WriteAll(tmp / "keep.jpg", Bytes(100, 1));
    EXPECT_EQ(CConvertToJPEG().ConvertFile((tmp / "missing").c_str(), (tmp / "keep.jpg").c_str()), 0);
    EXPECT_EQ(ReadAll(tmp / "keep.jpg"), Bytes(100, 1));
    WriteAll(tmp / "small.jpg", Bytes(99, 1));
    ASSERT_EQ(CConvertToJPEG().ConvertFile((tmp / "rec.H264").c_str(), (tmp / "small.jpg").c_str()), 0);
    EXPECT_GT(ReadAll(tmp / "small.jpg").size(), 99u);
    // A recording without a key frame gives none.
    WriteAll(tmp / "junk.H264", Bytes(5000, 0x42));
    EXPECT_EQ(CConvertToJPEG().ConvertFile((tmp / "junk.H264").c_str(), (tmp / "j.jpg").c_str()), -1);
    EXPECT_EQ(CConvertToJPEG().ConvertFile(nullptr, (tmp / "j.jpg").c_str()), -1);
}
