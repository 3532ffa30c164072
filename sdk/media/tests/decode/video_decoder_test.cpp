/*
 * Runs H.264 and H.265 streams through the video decoders and compares the pictures with a plain
 * reference decode, or counts what the decoder did on the way. Hardware trouble is scripted: a
 * replaced session factory fails chosen calls, and the tests watch when CH264DecManager moves to
 * software. Decoded blocks are reference-counted, so a test takes a reference before reading one.
 * The session factory, the platform version and the parked hardware sessions outlive a single
 * decoder, so tests that touch them put them back or clear them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "DecodeHelpers.h"
#include "media/CH264DecManager.h"
#include "media/CH264FFMPEGDec.h"
#include "media/CH264HardDec.h"
#include "media/CH265Dec.h"
#include "media/CSTDStream.h"
#include "media/IH264HardSession.h"

using namespace dectest;

namespace {

// Restores the default hardware session maker after a test that scripts one.
struct ScriptedSessions {
    // Shared between the test, the factory and the sessions, so the test can set failures
    // beforehand and read the call counts afterwards.
    std::shared_ptr<SHardScript> script = std::make_shared<SHardScript>();
    ScriptedSessions() {
        auto s = script;
        // The lambda holds its own shared pointer, so the script lives as long as the factory
        // does, whatever happens to this object.
        SetH264HardSessionFactory([s] { return NewScriptedHardSession(s); });
    }
    ~ScriptedSessions() { SetH264HardSessionFactory(nullptr); }
};

// Gives the pictures in order, skipping frames that yield none. The software list gets an entry
// for each video frame, picture or not, so its index follows the video frames and not the
// pictures.
std::vector<Picture> DecodeAll(CVideoDecBase& dec, const std::vector<FRAME_INFO*>& frames,
                               std::vector<int>* software = nullptr) {
    std::vector<Picture> out;
    for (FRAME_INFO* f : frames) {
        if (f->nType != EMFT_VIDEO) continue;
        int w = 0, h = 0, rate = 0, code = 0;
        XData* d = dec.Decode(f, w, h, rate, code);
        if (d) {
            d->AddRef();
            // I420 has a full luma plane and two quarter-size chroma planes: 320 x 176 gives 56320
            // * 3 / 2 = 84480 bytes.
            EXPECT_EQ(d->len, w * h * 3 / 2);
            out.push_back(OfI420(d->data, w, h));
            EXPECT_EQ(rate, 25);
            d->Release();
        }
        if (software) software->push_back(dec.IsSoftware());
    }
    return out;
}

} // namespace

TEST(VideoDecoders, DeviceStreamDecodesLikeFFmpegAlone) {
    // 200 x 120: rows whose bytes do not fill the wide copy and split steps leave tails.
    const int sizes[][2] = {{320, 176}, {200, 120}};
    for (const auto& sz : sizes) {
        SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1]);
        DeviceStream s;
        MakeDeviceStream(s, sz[0], sz[1], 100, 50, true);
        std::vector<Picture> want = ReferenceDecode(*s.clip);
        // A short reference would make the comparison below prove little, so its size is fixed
        // first.
        ASSERT_EQ(want.size(), 100u);
        struct Case { const char* name; int software; int wantSoftware; } cases[] = {
            {"hardware session", 0, 0}, {"software", 1, 1}};
        for (const auto& c : cases) {
            std::unique_ptr<CVideoDecBase> dec(CreateVideoDecoder(EMC_H264, c.software));
            std::vector<Picture> got = DecodeAll(*dec, s.frames);
            ASSERT_EQ(got.size(), want.size()) << c.name;
            for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << c.name << " " << i;
            // A silent fall back to software would give the same pictures, so the hardware case
            // must also show that it stayed on hardware to the end.
            EXPECT_EQ(dec->IsSoftware(), c.wantSoftware) << c.name;
            int w = 0, h = 0;
            dec->GetSize(w, h);
            EXPECT_EQ(w, sz[0]);
            EXPECT_EQ(h, sz[1]);
        }
    }
}

TEST(VideoDecoders, PlaneCopyKeepsEveryByteAtAnyWidthAndPitch) {
    // The widths lie below, on and just past 64, and the extra bytes make the source pitch wider
    // than the row, so the padding must be left out of the copy.
    for (int w : {1, 15, 63, 64, 65, 100, 130, 1920}) {
        for (int extra : {0, 3, 32}) {
            const int h = 5, pitch = w + extra;
            std::vector<unsigned char> src((size_t)pitch * h + 1);
            // Neighbouring bytes differ (7, 38, 69, ...) and a value returns only after 256 bytes,
            // so a copy that slips by a few columns is noticed.
            for (size_t i = 0; i < src.size(); i++) src[i] = (unsigned char)(i * 31 + 7);
            // One byte off any alignment, so the copy meets unaligned destinations too.
            std::vector<unsigned char> room((size_t)w * h + 2, 0xEE);
            unsigned char* dst = room.data() + 1;
            CopyPlane(dst, src.data(), pitch, w, h);
            for (int y = 0; y < h; y++)
                ASSERT_EQ(0, std::memcmp(dst + (size_t)y * w, src.data() + (size_t)y * pitch, (size_t)w))
                    << w << " " << extra << " row " << y;
            // The destination sits between two guard bytes: with w = 1 the room is 7 bytes, the
            // copy fills 1 to 5, and bytes 0 and 6 must keep 0xEE.
            EXPECT_EQ(room[0], 0xEE);
            EXPECT_EQ(room[room.size() - 1], 0xEE);
        }
    }
}

TEST(VideoDecoders, OldPlatformDecodesInSoftware) {
    // The version matters while the decoder is being created, so it is set just before and put
    // back right after, ahead of the other creations.
    SetPlatformVersion(7.1);
    std::unique_ptr<CVideoDecBase> dec(CreateVideoDecoder(EMC_H264, 0));
    SetPlatformVersion(12.0);
    EXPECT_NE(dynamic_cast<CH264FFMPEGDec*>(dec.get()), nullptr);
    // H.265 gets the same class even when software is asked for.
    std::unique_ptr<CVideoDecBase> h265(CreateVideoDecoder(EMC_H265, 1));
    EXPECT_NE(dynamic_cast<CH265Dec*>(h265.get()), nullptr);
    // A codec number of 9 ends up with the H.264 manager.
    std::unique_ptr<CVideoDecBase> other(CreateVideoDecoder(9, 0));
    EXPECT_NE(dynamic_cast<CH264DecManager*>(other.get()), nullptr);
}

// A hardware session that fails at once: software takes over before any picture and the
// same first frame is decoded again, so nothing is lost.
TEST(VideoDecoders, HardwareFailingFirstFrameFallsBackToSoftware) {
    DeviceStream s;
    MakeDeviceStream(s, 320, 176, 50, 50, false);
    std::vector<Picture> want = ReferenceDecode(*s.clip);
    // The sets hold call numbers counted from 1, so {1} fails the first session creation or the
    // first decode.
    struct Case { const char* name; std::set<int> failCreate, failDecode; } cases[] = {
        {"session refused", {1}, {}}, {"first decode fails", {}, {1}}};
    for (const auto& c : cases) {
        ScriptedSessions sessions;
        sessions.script->failCreate = c.failCreate;
        sessions.script->failDecode = c.failDecode;
        // Declared after the scripted sessions, so it is destroyed before the default factory
        // comes back.
        CH264DecManager dec(EMC_H264);
        std::vector<int> soft;
        std::vector<Picture> got = DecodeAll(dec, s.frames, &soft);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        EXPECT_EQ(got[0], want[0]) << c.name;
        EXPECT_EQ(soft[0], 1) << c.name;
        // One creation in either case shows that hardware is not tried again after the switch.
        EXPECT_EQ(sessions.script->creates, 1) << c.name;
        // No decode happens when the session was refused, and one when the decode itself failed.
        EXPECT_LE(sessions.script->decodes, 1) << c.name;
    }
}

// Failures in a row on hardware: the ninth switches to software, a success in between
// starts the count again, and there is no way back.
TEST(VideoDecoders, NineHardwareFailuresInARowSwitchForGood) {
    DeviceStream s;
    MakeDeviceStream(s, 320, 176, 50, 50, false);
    FRAME_INFO* key = s.frames[0];
    ASSERT_TRUE(key->IsKeyFrame());
    // The first two calls succeed, so these are failures of a session that has already worked. In
    // the first case calls 3 to 11 bring the count to nine at call 11. In the last one nine calls
    // fail as well, but the success at call 8 splits them into five and four, so no switch comes;
    // 0 stands for that.
    struct Case { const char* name; std::set<int> failDecode; int switchAtCall; } cases[] = {
        {"nine in a row", {3, 4, 5, 6, 7, 8, 9, 10, 11}, 11},
        {"eight in a row", {3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"broken by a success", {3, 4, 5, 6, 7, 9, 10, 11, 12}, 0},
    };
    for (const auto& c : cases) {
        ScriptedSessions sessions;
        sessions.script->failDecode = c.failDecode;
        CH264DecManager dec(EMC_H264);
        int switchedAt = 0;
        // Only key frames, so a closed session is always remade and every call reaches it.
        for (int call = 1; call <= 16; call++) {
            // DecodeFrame returns the picture in an array that the caller frees with delete[]; a
            // pointer left null is fine there.
            unsigned char* buf = nullptr;
            int w = key->nWidth, h = key->nHeight;
            int r = dec.DecodeFrame(key, buf, w, h);
            delete[] buf;
            if (!switchedAt && dec.IsSoftware()) {
                switchedAt = call;
                EXPECT_EQ(r, 1) << c.name << ": the frame is decoded again in software";
            }
        }
        EXPECT_EQ(switchedAt, c.switchAtCall) << c.name;
        // After the switch at call 11 the remaining five calls must not reach the hardware, so its
        // count stays at 11. Without a switch all 16 arrive there.
        if (c.switchAtCall) EXPECT_EQ(sessions.script->decodes, c.switchAtCall) << c.name;
        else EXPECT_EQ(sessions.script->decodes, 16) << c.name;
    }
}

TEST(VideoDecoders, SizeChangeRemakesHardwareSession) {
    DeviceStream small, large;
    MakeDeviceStream(small, 320, 176, 25, 25, false);
    MakeDeviceStream(large, 640, 352, 25, 25, false);
    ScriptedSessions sessions;
    CH264DecManager dec(EMC_H264);
    std::vector<FRAME_INFO*> both = small.frames;
    both.insert(both.end(), large.frames.begin(), large.frames.end());
    std::vector<Picture> got = DecodeAll(dec, both);
    ASSERT_EQ(got.size(), 50u);
    // Picture 24 is the last small one and 25 the first large one, so the change of size costs no
    // picture.
    EXPECT_EQ(got[24].width, 320);
    EXPECT_EQ(got[25].width, 640);
    EXPECT_EQ(got[25].height, 352);
    // One session for each size: frames of an unchanged size go on using the open one.
    EXPECT_EQ(sessions.script->creates, 2);
    EXPECT_EQ(dec.IsSoftware(), 0);
}

// A stream that ended leaves its opened decoder to the next stream of the same camera,
// which decodes exactly as a fresh one; a camera with other parameter sets opens its own.
TEST(VideoDecoders, ANewStreamTakesOverTheLastStreamsDecoder) {
    // Parked sessions outlive the decoder that made them, so one left by an earlier test could be
    // taken here and upset the checks.
    DropParkedHardSessions();
    DeviceStream s, other;
    MakeDeviceStream(s, 320, 176, 50, 25, false);
    MakeDeviceStream(other, 640, 352, 25, 25, false);
    std::vector<Picture> want = ReferenceDecode(*s.clip);
    ASSERT_EQ(want.size(), 50u);
    {
        // The inner scope matters: the session is parked when the manager is destroyed at its end.
        CH264DecManager dec(EMC_H264);
        std::vector<FRAME_INFO*> part(s.frames.begin(), s.frames.begin() + 30);  // stops within a GOP
        EXPECT_EQ(DecodeAll(dec, part).size(), 30u);
    }
    EXPECT_TRUE(HasParkedHardSession());
    {
        CH264DecManager dec(EMC_H264);
        std::vector<Picture> got = DecodeAll(dec, s.frames);
        // Checked while the second manager still lives, since its end parks the session again for
        // the third block.
        EXPECT_FALSE(HasParkedHardSession()) << "taken by this stream";
        ASSERT_EQ(got.size(), want.size());
        // Nothing of the 30 frames decoded earlier may show: the stream starts over at its key
        // frame and has to match the reference from picture 0.
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << i;
        EXPECT_EQ(dec.IsSoftware(), 0);
    }
    {
        CH264DecManager dec(EMC_H264);
        std::vector<Picture> got = DecodeAll(dec, other.frames);
        ASSERT_EQ(got.size(), 25u);
        EXPECT_EQ(got[0].width, 640);
        EXPECT_TRUE(HasParkedHardSession()) << "the other camera's decoder stays parked";
    }
    // Leaves no parked session behind for the tests that follow.
    DropParkedHardSessions();
    EXPECT_FALSE(HasParkedHardSession());
}

// A key frame whose rate, width or height is 0 is refused and the decoder goes on waiting. P
// frames are refused too while it waits, because they build on earlier pictures, until a complete
// key frame gets through.
TEST(VideoDecoders, KeyFrameGating) {
    DeviceStream s;
    MakeDeviceStream(s, 320, 176, 50, 50, false);
    std::unique_ptr<CVideoDecBase> dec(CreateVideoDecoder(EMC_H264, 1));
    FRAME_INFO* key = s.frames[0];
    struct Case { const char* name; int rate, width, height; } bad[] = {
        {"rate 0", 0, 320, 176}, {"width 0", 25, 0, 176}, {"height 0", 25, 320, 0}};
    for (const auto& c : bad) {
        FRAME_INFO k;
        // Works on a copy, so the stream's own key frame stays intact for the decode that must
        // succeed later.
        k.CopyFrom(key);
        k.nFrameRate = c.rate;
        k.nWidth = c.width;
        k.nHeight = c.height;
        int w, h, r = 0, code = 0;
        EXPECT_EQ(dec->Decode(&k, w, h, r, code), nullptr) << c.name;
        EXPECT_TRUE(dec->WaitingForKey()) << c.name;
        // The P frame that follows is not decoded either.
        EXPECT_EQ(dec->Decode(s.frames[1], w, h, r, code), nullptr) << c.name;
    }
    int w, h, r = 0, code = 0;
    // The same decoder is used after three refusals, which shows that they leave no lasting
    // damage.
    XData* d = dec->Decode(key, w, h, r, code);
    ASSERT_NE(d, nullptr);
    d->AddRef();
    d->Release();
    EXPECT_FALSE(dec->WaitingForKey());
    // A broken payload is an error that makes it wait again.
    FRAME_INFO junk;
    junk.CopyFrom(s.frames[1]);
    // The whole payload is overwritten, then the first four bytes become a start code and the NAL
    // header 0x41, whose low five bits give type 1, a slice of a non-IDR picture. The decoder thus
    // meets a plausible slice with nonsense inside.
    for (int64_t i = 0; i < junk.nPayloadLength; i++) junk.pPayload[i] = (uint8_t)(i * 13 + 1);
    junk.pPayload[0] = 0;
    junk.pPayload[1] = 0;
    junk.pPayload[2] = 1;
    junk.pPayload[3] = 0x41;
    XData* none = dec->Decode(&junk, w, h, r, code);
    // FFmpeg may conceal the damage and still give a picture, so both outcomes are accepted; only
    // an error code has to set the decoder waiting again.
    if (none) {
        none->AddRef();
        none->Release();
    } else if (code < 0) {
        EXPECT_TRUE(dec->WaitingForKey());
    }
}

namespace {

// H.265 access units made by libx265 through libavcodec.
std::vector<std::vector<uint8_t>> EncodeHevc(int w, int h, int frames) {
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* c = avcodec_find_encoder_by_name("libx265");
    if (!c) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = AVRational{1, 25};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // A group as long as the clip leaves only the first picture as a key frame, which is what the
    // feed in the test below assumes.
    ctx->gop_size = frames;
    ctx->max_b_frames = 0;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // The parameter sets have to travel inside the packets, since the function returns nothing
    // else that a decoder could read them from.
    av_opt_set(ctx->priv_data, "x265-params", "log-level=error:bframes=0:repeat-headers=1", 0);
    if (avcodec_open2(ctx, c, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->width = w;
    f->height = h;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    // One pass more than there are pictures: with frames = 3, passes 0 to 2 send pictures and pass
    // 3 sends null, which makes the encoder give up what it still holds.
    for (int i = 0; i <= frames; i++) {
        AVFrame* in = nullptr;
        if (i < frames) {
            av_frame_make_writable(f);
            // A diagonal ramp that moves by 5 per picture and wraps at 256, so the P pictures have
            // real change to code. Rows are found through linesize, which may be larger than the
            // width.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + i * 5);
            // Both chroma planes have half the width and height, and 128 is their neutral value,
            // so the picture is grey.
            for (int p = 1; p <= 2; p++)
                for (int y = 0; y < h / 2; y++)
                    memset(f->data[p] + y * f->linesize[p], 128, w / 2);
            f->pts = i;
            in = f;
        }
        avcodec_send_frame(ctx, in);
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

// The caller owns a reference to the frame. Its size and key flag come from the arguments and are
// not read from the payload, so they must agree with the stream.
FRAME_INFO* HevcFrame(const std::vector<uint8_t>& au, bool key, int w, int h) {
    FRAME_INFO info;
    info.nType = EMFT_VIDEO;
    info.nSubType = key ? EMFS_KEY : EMFS_P;
    info.nCodec = EMC_H265;
    info.nWidth = w;
    info.nHeight = h;
    info.nFrameRate = 25;
    info.nYear = 2024;
    info.nMonth = 1;
    info.nDay = 1;
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, au.data(), (int)au.size());
    f->AddRef();
    return f;
}

} // namespace

TEST(VideoDecoders, H265GrowingPictureRemakesKitInstance) {
    auto small = EncodeHevc(1280, 720, 3);
    auto large = EncodeHevc(1920, 1080, 3);
    if (small.empty() || large.empty()) GTEST_SKIP() << "libx265 encoder not available";
    std::unique_ptr<CVideoDecBase> base(CreateVideoDecoder(EMC_H265, 0));
    auto* dec = dynamic_cast<CH265Dec*>(base.get());
    ASSERT_NE(dec, nullptr);
    int pictures = 0;
    auto feed = [&](const std::vector<std::vector<uint8_t>>& aus, int w, int h) {
        for (size_t i = 0; i < aus.size(); i++) {
            // Only the first access unit is marked as key, in line with the single group that
            // EncodeHevc makes.
            FRAME_INFO* f = HevcFrame(aus[i], i == 0, w, h);
            int ow, oh, r = 0, code = 0;
            XData* d = dec->Decode(f, ow, oh, r, code);
            if (d) {
                d->AddRef();
                EXPECT_EQ(ow, w);
                EXPECT_EQ(oh, h);
                pictures++;
                d->Release();
            }
            f->Release();
        }
    };
    feed(small, 1280, 720);
    EXPECT_EQ(dec->MaxWidth(), 1280);
    EXPECT_EQ(dec->MaxHeight(), 720);
    EXPECT_EQ(dec->Creations(), 1);
    // Three pictures for three access units: nothing is held back at the end of a feed.
    EXPECT_EQ(pictures, 3);
    feed(large, 1920, 1080);
    EXPECT_EQ(dec->MaxWidth(), 1920);
    // The height limit is larger than the picture: 1080 goes up to 1088, the next multiple of 16
    // (68 * 16), while 720 is 45 * 16 and stayed as it was.
    EXPECT_EQ(dec->MaxHeight(), 1088);
    EXPECT_EQ(dec->Creations(), 2);
    // Remaking the instance at the larger key frame loses no picture.
    EXPECT_EQ(pictures, 6);
    // Smaller pictures again keep the larger instance.
    feed(small, 1280, 720);
    EXPECT_EQ(dec->Creations(), 2);
}

TEST(VideoDecoders, ConvertFrameScalesToAskedFormat) {
    AVFrame* f = av_frame_alloc();
    f->width = 64;
    f->height = 32;
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(f, 0);
    // Each plane gets its own value, 100, 101 or 102, so the output shows which plane a byte came
    // from. The chroma planes are 32 x 16.
    for (int p = 0; p < 3; p++)
        for (int y = 0; y < (p ? 16 : 32); y++) memset(f->data[p] + y * f->linesize[p], 100 + p, p ? 32 : 64);
    // A width and height of 0 keep the size of the source.
    XData* same = ConvertFrame(nullptr, f, AV_PIX_FMT_YUV420P, 0, 0);
    ASSERT_NE(same, nullptr);
    same->AddRef();
    EXPECT_EQ(same->len, 64 * 32 * 3 / 2);
    EXPECT_EQ(same->data[0], 100);
    // The first U byte follows directly on 64 * 32 = 2048 luma bytes, so the output has no row
    // padding.
    EXPECT_EQ(same->data[64 * 32], 101);
    same->Release();
    XData* half = ConvertFrame(nullptr, f, AV_PIX_FMT_YUV420P, 32, 16);
    ASSERT_NE(half, nullptr);
    half->AddRef();
    // Halving both sides gives 32 * 16 * 3 / 2 = 768 bytes, a quarter of the 3072 above.
    EXPECT_EQ(half->len, 32 * 16 * 3 / 2);
    half->Release();
    // The source frame still belongs to the test after both conversions.
    av_frame_free(&f);
}

// libx265 (the test's H.265 source) keeps a few of its own buffers after the encoder closes.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
