// A fragmented MP4 whose track run declares far more samples than the file holds: local
// playback refuses it before FFmpeg's demuxer sees it (which allocated gigabytes for 83 million
// samples of a 2 KB file and spun for seconds). The files are made here: a real fragmented MP4
// from FFmpeg's muxer, then its first "trun" patched.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "TempDir.h"
#include "media/CFFMPEGFile.h"
#include "media/IsoBoxCheck.h"
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, not an error. The test's check on the size
// catches that.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& b) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be opened by name right after.
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

// Six H.264 frames (a key frame every third) in a fragmented MP4, one fragment per key frame.
Bytes FragmentedMp4(const std::string& path) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()) < 0 || !out) return {};
    AVStream* st = avformat_new_stream(out, nullptr);
    const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x01, 0x40, 0x16, 0xE8, 0x40};
    const uint8_t pps[] = {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = 320;
    st->codecpar->height = 176;
    st->time_base = AVRational{1, 25};
    // The buffer must come from FFmpeg's allocator, because avformat_free_context frees it along
    // with the stream. The zeroed padding lets FFmpeg's parsers read a little past the end.
    st->codecpar->extradata = (uint8_t*)av_mallocz(sizeof sps + sizeof pps + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(st->codecpar->extradata, sps, sizeof sps);
    std::memcpy(st->codecpar->extradata + sizeof sps, pps, sizeof pps);
    st->codecpar->extradata_size = (int)(sizeof sps + sizeof pps);
    AVDictionary* opts = nullptr;
    // With empty_moov the header lists no samples, so they are described by the fragments' track
    // runs, and frag_keyframe begins a new fragment at frame 3.
    av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, &opts) >= 0;
    av_dict_free(&opts);
    for (int i = 0; ok && i < 6; i++) {
        AVPacket* pkt = av_packet_alloc();
        // A start code and a one-byte NAL header: 0x65 marks an IDR slice, 0x41 a slice of another
        // picture. The filler is no real picture data, which is enough for a muxer that does not
        // decode.
        Bytes frame = {0, 0, 0, 1, uint8_t(i % 3 == 0 ? 0x65 : 0x41)};
        frame.resize(120, 0x5A);
        av_new_packet(pkt, (int)frame.size());
        std::memcpy(pkt->data, frame.data(), frame.size());
        pkt->stream_index = 0;
        // Writing the header may replace the stream's time base, so the times are converted from
        // 1/25 second to whatever it is now.
        pkt->pts = pkt->dts = av_rescale_q(i, AVRational{1, 25}, st->time_base);
        pkt->duration = av_rescale_q(1, AVRational{1, 25}, st->time_base);
        if (i % 3 == 0) pkt->flags |= AV_PKT_FLAG_KEY;
        ok = av_interleaved_write_frame(out, pkt) >= 0;
        av_packet_free(&pkt);
    }
    // The trailer also writes out the last fragment, so the file is read back only after this and
    // after the close below.
    if (ok) ok = av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok ? ReadAll(path) : Bytes();
}

// Searches the raw bytes instead of walking the boxes, and gives the start of the first match,
// four bytes before its type, where the size field lies. A type found at 104 gives 100. The search
// starts at 4 to leave room for that size.
size_t FindBox(const Bytes& b, const char* type) {
    for (size_t i = 4; i + 4 <= b.size(); i++)
        if (std::memcmp(&b[i], type, 4) == 0) return i - 4;
    return std::string::npos;
}

// Overwrites four bytes in place, high byte first as in MP4 boxes. The vector does not grow, so at
// + 3 must lie inside it.
void Put32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

} // namespace

TEST(IsoBoxCheck, TrackRunClaimingMillionsOfSamplesIsRefusedBeforeTheDemuxer) {
    mediatest::TempDir tmp;
    const Bytes good = FragmentedMp4(tmp / "frag.mp4");
    ASSERT_GT(good.size(), 200u);
    const size_t trun = FindBox(good, "trun");
    ASSERT_NE(trun, std::string::npos);
    const char* why = nullptr;
    // The unpatched file has to pass first, otherwise the refusals below could have a cause other
    // than the patch.
    ASSERT_EQ(FILE_LIB::CheckIsoMediaBytes(good.data(), good.size(), &why), 0) << why;
    {
        CFFMPEGFile f((tmp / "frag.mp4").c_str());
        EXPECT_EQ(f.Open(), 0) << "a sound fragmented MP4 still plays";
    }

    struct Case {
        const char* what;
        uint32_t flags;  // 0: as the muxer wrote them
        // Zero stands for one more than the patched file's size in bytes, which is known only in
        // the loop.
        uint32_t count;
    } cases[] = {
        {"per-sample fields, 83,886,080 samples", 0, 83886080},
        {"no per-sample fields, 83,886,080 samples", 0x000001, 83886080},
        {"no per-sample fields, one sample more than the file has bytes", 0x000001, 0},
        {"per-sample fields, every count", 0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        // The box holds size, type, one version byte with three flag bytes, then the sample count,
        // so flags are at 8 and the count at 12. The version is kept. Flag 1 alone leaves no
        // per-sample fields, so the samples take no room in the box and only the file's size can
        // bound their count.
        if (c.flags) Put32(bad, trun + 8, (bad[trun + 8] << 24) | c.flags);
        Put32(bad, trun + 12, c.count ? c.count : (uint32_t)bad.size() + 1);
        why = nullptr;
        EXPECT_EQ(FILE_LIB::CheckIsoMediaBytes(bad.data(), bad.size(), &why), FILE_LIB::ISO_BOX_REFUSED);
        ASSERT_NE(why, nullptr);
        EXPECT_NE(std::string(why), "");
        const std::string path = tmp / "bad.mp4";
        WriteAll(path, bad);
        EXPECT_EQ(FILE_LIB::CheckIsoMediaFile(path.c_str()), FILE_LIB::ISO_BOX_REFUSED);
        // The player must refuse the same file at Open and report no frames, so the check is shown
        // to act on the playback path and not only when called directly.
        CFFMPEGFile f(path.c_str());
        EXPECT_EQ(f.Open(), -99997);
        EXPECT_EQ(f.GetVideoFrameCount(), 0);
    }
}

// Sample tables of a plain MP4 (and other boxes) are held to their box sizes; a file cut
// short, files that are no ISO media at all, and empty input pass to the demuxer.
TEST(IsoBoxCheck, TablesBoxesAndOtherFiles) {
    auto box = [](const char* type, const Bytes& body) {
        // Sized once: gcc 12 at -O3 sees a bound error in vector::insert's growth that cannot happen.
        Bytes b(8 + body.size());
        // The size counts the 8 header bytes too: the ftyp box below has a body of 8 and states
        // 16.
        const uint32_t n = (uint32_t)(8 + body.size());
        b[0] = uint8_t(n >> 24), b[1] = uint8_t(n >> 16), b[2] = uint8_t(n >> 8), b[3] = uint8_t(n);
        std::memcpy(&b[4], type, 4);
        std::copy(body.begin(), body.end(), b.begin() + 8);
        return b;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The declared count and the entries really present are separate, which is how a table is made
    // to overstate itself. The body is version and flags, an optional prefix, the count, then
    // zeroed entries: stts with 3 entries of 8 bytes has a body of 32. For stsz the 4-byte prefix
    // is the common sample size.
    auto table = [&](const char* type, uint32_t count, size_t entries, size_t entryBytes, size_t prefix = 0) {
        Bytes body(4 + prefix + 4 + entries * entryBytes, 0);
        const size_t at = 4 + prefix;
        body[at] = uint8_t(count >> 24), body[at + 1] = uint8_t(count >> 16), body[at + 2] = uint8_t(count >> 8),
        body[at + 3] = uint8_t(count);
        return box(type, body);
    };
    const Bytes ftyp = box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
    auto inStbl = [&](const Bytes& t) {
        return cat({ftyp, box("moov", box("trak", box("mdia", box("minf", box("stbl", t)))))});
    };
    // The co64 and stsc cases claim just one entry too many. The stco case claims 2^30 entries of
    // 4 bytes, a product of 2^32 that would become 0 in 32-bit arithmetic and seem to fit.
    struct Case {
        const char* what;
        Bytes file;
        int want;
    } cases[] = {
        {"stts that fits", inStbl(table("stts", 3, 3, 8)), 0},
        {"stts longer than its box", inStbl(table("stts", 4000000, 3, 8)), FILE_LIB::ISO_BOX_REFUSED},
        {"stco longer than its box", inStbl(table("stco", 1u << 30, 2, 4)), FILE_LIB::ISO_BOX_REFUSED},
        {"co64 longer than its box", inStbl(table("co64", 3, 2, 8)), FILE_LIB::ISO_BOX_REFUSED},
        {"stsc longer than its box", inStbl(table("stsc", 2, 1, 12)), FILE_LIB::ISO_BOX_REFUSED},
        {"stsz of sizes that fits", inStbl(table("stsz", 2, 2, 4, 4)), 0},
        {"stsz of sizes longer than its box", inStbl(table("stsz", 9, 2, 4, 4)), FILE_LIB::ISO_BOX_REFUSED},
        {"stsz of one size, more samples than bytes", inStbl([&] {
             Bytes t = table("stsz", 100000, 0, 0, 4);
             // Bytes 12 to 15 hold the common sample size: 8 of box header and 4 of version and
             // flags come before. A size other than zero means that no table follows, so the
             // 100,000 samples have to be measured against the file's bytes.
             t[15] = 1;  // sample size 1
             return t;
         }()),
         FILE_LIB::ISO_BOX_REFUSED},
        {"a box smaller than its header", cat({ftyp, Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}}), FILE_LIB::ISO_BOX_REFUSED},
        {"a last box cut short", cat({ftyp, Bytes{0, 0, 1, 0, 'm', 'd', 'a', 't', 1, 2, 3}}), 0},
        {"a raw H.264 stream", Bytes{0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0, 0, 0, 1, 0x68}, 0},
        {"a JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, 0},
        {"nothing", Bytes{}, 0},
    };
    for (const auto& c : cases) {
        const char* why = nullptr;
        EXPECT_EQ(FILE_LIB::CheckIsoMediaBytes(c.file.data(), c.file.size(), &why), c.want) << c.what << ": " << why;
    }
    // Boxes nested deeper than any real file.
    Bytes deep = box("free", Bytes{});
    // Each box states its true size, so the depth alone is the ground for refusal.
    for (int i = 0; i < 40; i++) deep = box("moov", deep);
    EXPECT_EQ(FILE_LIB::CheckIsoMediaBytes(cat({ftyp, deep}).data(), cat({ftyp, deep}).size()),
              FILE_LIB::ISO_BOX_REFUSED);
    // A file that cannot be read has its own result, so a caller can tell it from one that was
    // read and refused.
    EXPECT_EQ(FILE_LIB::CheckIsoMediaFile("/nonexistent/x.mp4"), FILE_LIB::ISO_BOX_UNREADABLE);
}
