// The MP4 record writer against FFmpeg's own demuxer and decoder: what a common player sees.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "FrameBytes.h"
#include "Media.h"
#include "TempDir.h"
#include "media/CFFMpegMp4.h"
#include "media/XStreamParser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace mediatest;
using FILE_LIB::CFFMpegMp4;
namespace sm = simdevice::media;

namespace {

constexpr int kFrames = 50;  // two seconds at 25 fps: two GOPs of the clip

// The simulated device's stream: every video frame followed by 40 ms of A-law tone.
std::string DeviceStream(int frames, int* videoFrames) {
    std::string err;
    auto clip = sm::GetClip(320, 240, 25, 25, frames, &err);
    EXPECT_TRUE(clip) << err;
    std::string out;
    if (!clip) return out;
    int64_t phase = 0;
    const time_t t0 = 1715000000;
    for (size_t i = 0; i < clip->frames.size(); ++i) {
        sm::AppendVideoFrame(out, *clip, clip->frames[i], t0 + time_t(i / 25), -1, uint32_t(i));
        uint8_t alaw[sm::kAudioFrameBytes];
        sm::AlawTone(alaw, sizeof alaw, &phase);
        sm::AppendAudioFrame(out, alaw, sizeof alaw);
    }
    *videoFrames = int(clip->frames.size());
    return out;
}

struct Track {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<uint8_t> extradata;
    AVRational timeBase{0, 1};
    int sampleRate = 0, channels = 0, width = 0, height = 0;
    std::vector<int64_t> pts, duration;
    std::vector<std::vector<uint8_t>> packets;
};

// Every track of the file with all its packets; empty when the file does not open.
std::vector<Track> Probe(const std::string& path) {
    std::vector<Track> tracks;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return tracks;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return tracks;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* p = in->streams[i]->codecpar;
        Track t;
        t.codec = p->codec_id;
        t.extradata.assign(p->extradata, p->extradata + p->extradata_size);
        t.timeBase = in->streams[i]->time_base;
        t.sampleRate = p->sample_rate;
        t.channels = p->ch_layout.nb_channels;
        t.width = p->width;
        t.height = p->height;
        tracks.push_back(t);
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        Track& t = tracks[size_t(pkt->stream_index)];
        t.pts.push_back(pkt->pts);
        t.duration.push_back(pkt->duration);
        t.packets.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return tracks;
}

// Pictures FFmpeg's H.264 decoder makes of the file's video track.
int DecodedPictures(const std::string& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(in, nullptr);
    const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi < 0) {
        avformat_close_input(&in);
        return -1;
    }
    const AVCodec* codec = avcodec_find_decoder(in->streams[vi]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, in->streams[vi]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    int n = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(dec, fr) == 0) {
            ++n;
            av_frame_unref(fr);
        }
    };
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == vi) {
            avcodec_send_packet(dec, pkt);
            drain();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&fr);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return n;
}

// The avcC record's first SPS and PPS, each with a start code in front.
std::vector<uint8_t> AvccParameterSets(const std::vector<uint8_t>& avcc) {
    std::vector<uint8_t> out;
    if (avcc.size() < 8 || avcc[0] != 1) return out;
    size_t p = 6;
    const size_t spsLen = size_t(avcc[p] << 8 | avcc[p + 1]);
    p += 2;
    if (p + spsLen + 3 > avcc.size()) return out;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), avcc.begin() + long(p), avcc.begin() + long(p + spsLen));
    p += spsLen + 1;  // count of PPS
    const size_t ppsLen = size_t(avcc[p] << 8 | avcc[p + 1]);
    p += 2;
    if (p + ppsLen > avcc.size()) return std::vector<uint8_t>();
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), avcc.begin() + long(p), avcc.begin() + long(p + ppsLen));
    return out;
}

// Feeds parsed frames (or the raw bytes) to a new writer and closes it.
int WriteParsed(const std::string& path, const uint8_t* data, size_t len) {
    CFFMpegMp4 w(path.c_str());
    EXPECT_EQ(w.Open(), 0);
    XStreamParser p;
    p.PushData(data, int(len));
    while (FRAME_INFO* f = p.GetNextFrameFlush()) {
        w.WriteFrame(f);
        f->Release();
    }
    return w.Close();
}

int WriteRaw(const std::string& path, const uint8_t* data, size_t len, size_t piece) {
    CFFMpegMp4 w(path.c_str());
    EXPECT_EQ(w.Open(), 0);
    for (size_t i = 0; i < len; i += piece) w.Write(data + i, int(std::min(piece, len - i)));
    return w.Close();
}

// A device frame from its bytes (one reference for the caller).
FRAME_INFO* Parse(const Bytes& b) {
    XStreamParser p;
    p.PushData(b.data(), int(b.size()));
    return p.GetNextFrameFlush();
}

Bytes Sps() { return {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x01, 0x40, 0x16, 0xE8, 0x40}; }
Bytes Pps() { return {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80}; }
Bytes Slice(uint8_t nal, size_t n) {
    Bytes b = {0, 0, 0, 1, nal};
    Bytes p = Payload(n, 9);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A key frame header around a payload of our own choosing (parameter sets or not).
Bytes KeyWith(const Bytes& payload) {
    Bytes b = KeyFrame(payload.size());
    b.resize(b.size() - payload.size());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
Bytes PWith(const Bytes& payload) {
    Bytes b = PFrame(payload.size());
    b.resize(b.size() - payload.size());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
// A P frame: the parser hands out P frames only after a key frame.
FRAME_INFO* ParseP(const Bytes& payload) {
    XStreamParser p;
    Bytes b = Cat({KeyWith(Cat({Sps(), Pps(), Slice(0x65, 10)})), PWith(payload)});
    p.PushData(b.data(), int(b.size()));
    FRAME_INFO* k = p.GetNextFrameFlush();
    if (k) k->Release();
    return p.GetNextFrameFlush();
}

} // namespace

TEST(Mp4Writer, DeviceStreamGivesH264AndAacTracksFFmpegReads) {
    TempDir tmp;
    int sent = 0;
    const std::string s = DeviceStream(kFrames, &sent);
    ASSERT_EQ(sent, kFrames);
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    ASSERT_EQ(WriteParsed(tmp / "a.mp4", bytes, s.size()), 0);

    auto tracks = Probe(tmp / "a.mp4");
    ASSERT_EQ(tracks.size(), 2u);
    const Track& v = tracks[0];
    const Track& a = tracks[1];
    EXPECT_EQ(v.codec, AV_CODEC_ID_H264);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    // Codec data: the clip's own SPS and PPS.
    std::string err;
    auto clip = sm::GetClip(320, 240, 25, 25, kFrames, &err);
    const auto& k = clip->frames[0].annexB;
    int spsLen = 0, ppsLen = 0, sl = 0, pl = 0;
    const unsigned char* sps = FindNalUnit(k.data(), int(k.size()), 7, &spsLen, &sl);
    const unsigned char* pps = FindNalUnit(k.data(), int(k.size()), 8, &ppsLen, &pl);
    ASSERT_TRUE(sps && pps);
    Bytes want = {0, 0, 0, 1};
    want.insert(want.end(), sps + sl, sps + spsLen);
    want.insert(want.end(), {0, 0, 0, 1});
    want.insert(want.end(), pps + pl, pps + ppsLen);
    EXPECT_EQ(AvccParameterSets(v.extradata), want);
    ASSERT_EQ(v.pts.size(), size_t(kFrames));
    // 25 fps in the muxer's 1/12800: the n-th picture at n x 512.
    EXPECT_EQ(v.timeBase.num, 1);
    EXPECT_EQ(v.timeBase.den, 12800);
    for (size_t n = 0; n < v.pts.size(); ++n) EXPECT_EQ(v.pts[n], int64_t(n) * 512) << n;

    EXPECT_EQ(a.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(a.sampleRate, 8000);
    EXPECT_EQ(a.channels, 1);
    EXPECT_FALSE(a.extradata.empty());
    // 50 x 320 A-law samples = 16000 samples: 15 full blocks plus the encoder's tail.
    ASSERT_GE(a.packets.size(), 15u);
    for (size_t i = 0; i + 1 < a.pts.size(); ++i) EXPECT_EQ(a.pts[i + 1] - a.pts[i], 1024) << i;

    EXPECT_EQ(DecodedPictures(tmp / "a.mp4"), kFrames);
}

// Raw device bytes in pieces that cut frames anywhere make the same file as parsed frames.
TEST(Mp4Writer, RawBytesAndParsedFramesGiveTheSameStreams) {
    TempDir tmp;
    int sent = 0;
    const std::string s = DeviceStream(kFrames, &sent);
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    ASSERT_EQ(WriteParsed(tmp / "a.mp4", bytes, s.size()), 0);
    ASSERT_EQ(WriteRaw(tmp / "b.mp4", bytes, s.size(), 1000), 0);
    auto a = Probe(tmp / "a.mp4");
    auto b = Probe(tmp / "b.mp4");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(a[t].codec, b[t].codec);
        EXPECT_EQ(a[t].extradata, b[t].extradata);
        EXPECT_EQ(a[t].pts, b[t].pts);
        EXPECT_EQ(a[t].packets, b[t].packets);
    }
}

TEST(Mp4Writer, WriteReturnsTheLatestKeyFrameTime) {
    TempDir tmp;
    const uint32_t d1 = Date(2024, 5, 6, 7, 8, 9), d2 = Date(2024, 5, 6, 7, 8, 19);
    Bytes key = Cat({Sps(), Pps(), Slice(0x65, 200)});
    Bytes k1 = KeyFrame(key.size(), 1, 320, 176, 25, d1), k2 = KeyFrame(key.size(), 1, 320, 176, 25, d2);
    k1.resize(k1.size() - key.size());
    k1.insert(k1.end(), key.begin(), key.end());
    k2.resize(k2.size() - key.size());
    k2.insert(k2.end(), key.begin(), key.end());
    CFFMpegMp4 w((tmp / "t.mp4").c_str());
    ASSERT_EQ(w.Open(), 0);
    Bytes all = Cat({k1, Audio(320), PWith(Slice(0x41, 50)), k2});
    int r = w.Write(all.data(), int(all.size()));
    // The second key frame is whole only when more bytes (or the end) follow.
    Bytes tail = PWith(Slice(0x41, 50));
    r = w.Write(tail.data(), int(tail.size()));
    const int64_t t1 = MediaFrame::LocalToMs(2024, 5, 6, 7, 8, 19) / 1000;
    EXPECT_EQ(r, int(uint32_t(t1)));
    EXPECT_EQ(w.GetWrittenBytes(), all.size() + tail.size());
    EXPECT_EQ(w.Close(), 0);
}

// Before the first key frame nothing is held (P frames cannot be decoded, sound would run
// ahead of the picture), and an empty recording leaves no file behind.
TEST(Mp4Writer, OnlyPFramesAndAudioHoldNothingAndLeaveNoFile) {
    TempDir tmp;
    const std::string path = tmp / "p.mp4";
    CFFMpegMp4 w(path.c_str());
    ASSERT_EQ(w.Open(), 0);
    FRAME_INFO* audio = Parse(Audio(320));
    FRAME_INFO* p = ParseP(Slice(0x41, 60));
    ASSERT_TRUE(audio && p);
    p->nWidth = 320;  // a P frame with the stream's size and rate, as the scheduler passes it
    p->nHeight = 176;
    p->nFrameRate = 25;
    size_t most = 0;
    for (int i = 0; i < 250; ++i) {
        EXPECT_EQ(w.WriteFrame(i % 2 ? audio : p), 0);
        most = std::max(most, w.HeldFrames());
    }
    EXPECT_EQ(most, 0u);
    EXPECT_FALSE(w.FileCreated());
    EXPECT_EQ(w.Close(), FILE_LIB::EMEDIA_FILE_ERR_NO_FRAME);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(w.Close(), 0);  // a second close deletes nothing more
    audio->Release();
    p->Release();
}

// A recording that starts between key frames: the sound that came before the first key
// frame is left out, so both tracks start with the first picture and last as long.
TEST(Mp4Writer, SoundAndPictureStartTogetherAtTheFirstKeyFrame) {
    TempDir tmp;
    int sent = 0;
    const std::string s = DeviceStream(kFrames, &sent);
    std::vector<FRAME_INFO*> frames;
    {
        XStreamParser parser;
        parser.PushData(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
        while (FRAME_INFO* f = parser.GetNextFrameFlush()) frames.push_back(f);
    }
    ASSERT_FALSE(frames.empty());
    // The recording joins after the first GOP's key frame: 12 pictures and their sound late.
    size_t from = 0, pictures = 0;
    while (from < frames.size() && pictures < 12) {
        if (frames[from]->IsVideo()) ++pictures;
        ++from;
    }
    const std::string path = tmp / "sync.mp4";
    CFFMpegMp4 w(path.c_str());
    ASSERT_EQ(w.Open(), 0);
    for (size_t i = from; i < frames.size(); ++i) w.WriteFrame(frames[i]);
    EXPECT_EQ(w.Close(), 0);
    for (auto* f : frames) f->Release();

    auto t = Probe(path);
    ASSERT_EQ(t.size(), 2u);
    const Track& v = t[0];
    const Track& a = t[1];
    ASSERT_FALSE(v.pts.empty());
    ASSERT_FALSE(a.pts.empty());
    auto seconds = [](const Track& tr, int64_t ticks) { return double(ticks) * tr.timeBase.num / tr.timeBase.den; };
    EXPECT_NEAR(seconds(v, v.pts.front()), seconds(a, a.pts.front()), 0.04);
    const double video = seconds(v, v.pts.back() + v.duration.back() - v.pts.front());
    const double sound = seconds(a, a.pts.back() + a.duration.back() - a.pts.front());
    // One second of picture (the second GOP); sound within one AAC block and the encoder's tail.
    EXPECT_NEAR(video, 1.0, 0.05);
    EXPECT_NEAR(sound, video, 0.3);
}

// A first key frame without PPS makes no video track; the held frames go and a later
// complete key frame starts the file.
TEST(Mp4Writer, KeyFrameWithoutPpsMakesNoFileUntilACompleteOne) {
    TempDir tmp;
    const std::string path = tmp / "k.mp4";
    CFFMpegMp4 w(path.c_str());
    ASSERT_EQ(w.Open(), 0);
    FRAME_INFO* bad = Parse(KeyWith(Cat({Sps(), Slice(0x65, 100)})));
    FRAME_INFO* good = Parse(KeyWith(Cat({Sps(), Pps(), Slice(0x65, 100)})));
    FRAME_INFO* audio = Parse(Audio(320));
    ASSERT_TRUE(bad && good && audio);
    EXPECT_EQ(w.WriteFrame(bad), 0);
    EXPECT_EQ(w.WriteFrame(audio), 0);  // the rate is known: creation is tried and refused
    EXPECT_FALSE(w.FileCreated());
    EXPECT_EQ(w.HeldFrames(), 0u);      // what was held is dropped
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(w.WriteFrame(good), 0);  // the rate is still known: the file is made now
    EXPECT_TRUE(w.FileCreated());
    EXPECT_EQ(w.WriteFrame(audio), int(uint32_t(MediaFrame::LocalToMs(2024, 5, 6, 7, 8, 9) / 1000)));
    EXPECT_TRUE(w.FileCreated());
    EXPECT_EQ(w.Close(), 0);
    auto t = Probe(path);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].packets.size(), 1u);
    EXPECT_FALSE(t[1].packets.empty());  // 320 samples, completed to a block at the close
    bad->Release();
    good->Release();
    audio->Release();
}

// Device AAC goes into the file as it came, less its 7-byte ADTS header.
TEST(Mp4Writer, DeviceAacIsStoredWithoutItsAdtsHeader) {
    TempDir tmp;
    const std::string path = tmp / "aac.mp4";
    CFFMpegMp4 w(path.c_str());
    ASSERT_EQ(w.Open(), 0);
    FRAME_INFO* key = Parse(KeyWith(Cat({Sps(), Pps(), Slice(0x65, 100)})));
    std::vector<Bytes> bodies;
    std::vector<FRAME_INFO*> aac;
    for (int i = 0; i < 4; ++i) {
        Bytes adts = {0xFF, 0xF1, 0x60, 0x40, 0x10, 0x1F, 0xFC};  // 8 kHz mono LC
        Bytes body = Payload(size_t(20 + i), uint8_t(40 + i));
        bodies.push_back(body);
        aac.push_back(Parse(Short(0xFA, 15, 2, Cat({adts, body}))));
        ASSERT_TRUE(aac.back());
    }
    ASSERT_TRUE(key);
    w.WriteFrame(aac[0]);  // before any picture: gives the rate, not kept
    w.WriteFrame(key);     // key frame + known rate: file made
    for (size_t i = 1; i < aac.size(); ++i) w.WriteFrame(aac[i]);
    EXPECT_EQ(w.Close(), 0);
    auto t = Probe(path);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].codec, AV_CODEC_ID_AAC);
    bodies.erase(bodies.begin());
    EXPECT_EQ(t[1].packets, bodies);
    key->Release();
    for (auto* f : aac) f->Release();
}

// Unusable frames once the file exists: oversized payloads are refused, audio at another
// rate than the track's is dropped.
TEST(Mp4Writer, RefusesOversizedFramesAndDropsAudioOfAnotherRate) {
    TempDir tmp;
    const std::string path = tmp / "r.mp4";
    CFFMpegMp4 w(path.c_str());
    ASSERT_EQ(w.Open(), 0);
    Bytes kb = KeyWith(Cat({Sps(), Pps(), Slice(0x65, 100)}));
    FRAME_INFO* k1 = Parse(kb);
    FRAME_INFO* k2 = Parse(kb);
    w.WriteFrame(k1);
    w.WriteFrame(k2);  // two key frames: the file exists with the 8000 Hz mono default
    ASSERT_TRUE(w.FileCreated());
    FRAME_INFO* big = ParseP(Slice(0x41, 100));
    ASSERT_TRUE(big);
    big->nPayloadLength = CFFMpegMp4::MAX_FRAME_BYTES + 1;
    EXPECT_EQ(w.WriteFrame(big), -1);
    big->nPayloadLength = 0;
    EXPECT_EQ(w.WriteFrame(big), -1);
    EXPECT_EQ(w.WriteFrame(nullptr), -1);
    FRAME_INFO* hi = Parse(Audio(640, 14, uint8_t(MediaFrame::CodeOfRate(16000))));
    ASSERT_TRUE(hi);
    ASSERT_EQ(hi->nSamplesPerSecond, 16000);
    for (int i = 0; i < 10; ++i) w.WriteFrame(hi);
    EXPECT_EQ(w.AudioFramesWritten(), 0);
    EXPECT_EQ(w.Close(), 0);
    // MP4 keeps no track without samples: the video track alone.
    auto t = Probe(path);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].codec, AV_CODEC_ID_H264);
    EXPECT_EQ(t[0].packets.size(), 2u);
    for (auto* f : {k1, k2, big, hi}) f->Release();
}

TEST(Mp4Writer, CloseWithoutAnyFrameDeletesTheFile) {
    TempDir tmp;
    const std::string path = tmp / "e.mp4";
    FILE_LIB::CMediaFile* w = FILE_LIB::CMediaFile::Create(path.c_str(), "H264");
    ASSERT_EQ(w->GetFileType(), FILE_LIB::EMEDIA_FILE_MP4);
    ASSERT_EQ(w->Open(), 0);
    EXPECT_EQ(w->Close(), FILE_LIB::EMEDIA_FILE_ERR_NO_FRAME);
    EXPECT_FALSE(std::filesystem::exists(path));
    delete w;
}
