/*
 * Builds byte streams from the frame helpers, feeds them to XStreamParser and checks which frames
 * come out, with which bytes and stream positions. Push hands over a slice of a stream, and Drain
 * takes frames until the parser returns null, copying each one so that it can be checked after its
 * release. Draining without flush shows what the parser holds to be finished, while draining with
 * flush also gives up the pending last frame. The cases go from cut headers through damage and
 * dropped P frames to the key frame query and reset, and end with a stream packed by the simulated
 * device.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <ctime>
#include "FrameBytes.h"
#include "Media.h"  // the simulated device's own packer
#include "media/XStreamParser.h"

using namespace mediatest;

namespace {

// A frame copied by value. len and bytes cover the whole frame with its header, not just the
// payload, so an audio frame without payload has len 8.
struct Got {
    int type, sub;
    int64_t len, pos;
    Bytes bytes;
};

// The flush choice holds for the whole loop: without it the last frame stays pending in the
// parser, with it the parser ends up empty.
std::vector<Got> Drain(XStreamParser& p, bool flush) {
    std::vector<Got> out;
    while (FRAME_INFO* f = flush ? p.GetNextFrameFlush() : p.GetNextFrame()) {
        out.push_back({f->nType, f->nSubType, f->nFrameLength, f->nFilePos,
                       Bytes(f->pFrame, f->pFrame + f->nFrameLength)});
        // Each frame comes with a reference that the caller gives back. The bytes must be copied
        // before this, since pFrame points into the frame.
        f->Release();
    }
    return out;
}

// An end past the stream is cut to its size, so a loop may step by whole chunks without treating
// the last one apart. A start beyond the end is not handled: from must not exceed to, or the
// unsigned difference wraps.
void Push(XStreamParser& p, const Bytes& b, size_t from = 0, size_t to = SIZE_MAX) {
    if (to > b.size()) to = b.size();
    p.PushData(b.data() + from, (int)(to - from));
}

} // namespace

TEST(StreamParser, FrameHeldUntilNextHeaderOrFlush) {
    XStreamParser p;
    Bytes k = KeyFrame(100);
    Push(p, k);
    EXPECT_TRUE(Drain(p, false).empty());
    Bytes a = Audio(20);
    Push(p, a, 0, 15);  // fewer than 16 bytes of the next header: still nothing
    EXPECT_TRUE(Drain(p, false).empty());
    // The sixteenth byte completes the look at the next header, and that alone proves the key
    // frame finished. The audio frame itself stays pending until the flush below, at position 116:
    // a 16-byte header and 100 bytes of payload.
    Push(p, a, 15, 16);
    auto got = Drain(p, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, k);
    EXPECT_EQ(got[0].pos, 0);
    Push(p, a, 16);
    got = Drain(p, true);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, a);
    EXPECT_EQ(got[0].pos, (int64_t)k.size());
}

// Every way of cutting the same stream gives the same frames.
TEST(StreamParser, AnyChunkingGivesTheSameFrames) {
    Bytes stream = Cat({Audio(40), KeyFrame(300), PFrame(5), Info(3, {10}), PFrame(1),
                        Audio(0), KeyFrame(2, 5), PFrame(600)});
    // Size 1 cuts at every byte, 15, 16 and 17 lie around the 16 bytes the parser wants of a next
    // header, and the last size pushes the whole stream at once.
    std::vector<size_t> chunkSizes = {1, 2, 3, 7, 10, 15, 16, 17, 64, 1000, stream.size()};
    std::vector<Got> reference;
    for (size_t cs : chunkSizes) {
        XStreamParser p;
        for (size_t i = 0; i < stream.size(); i += cs) Push(p, stream, i, i + cs);
        auto got = Drain(p, true);
        ASSERT_EQ(got.size(), 8u) << "chunk " << cs;
        // The byte-by-byte run sets the reference, so the later sizes are compared with the
        // hardest cutting.
        if (reference.empty()) reference = got;
        // Nothing is dropped here, so each position is the sum of the lengths before it: Audio(40)
        // takes 48 bytes, which puts the key frame at 48, and its 316 bytes put the P frame at
        // 364.
        int64_t pos = 0;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].bytes, reference[i].bytes) << "chunk " << cs << " frame " << i;
            EXPECT_EQ(got[i].pos, pos);
            pos += got[i].len;
        }
    }
    // Entry 5 is Audio(0), a bare header that must still come out as a frame.
    EXPECT_EQ(reference[5].type, EMFT_AUDIO);
    EXPECT_EQ(reference[5].len, 8);
}

TEST(StreamParser, PushEndingInsideHeaderKeepsItsBytes) {
    XStreamParser p;
    Bytes k1 = KeyFrame(50), k2 = KeyFrame(60, 9);
    Bytes s = Cat({k1, k2});
    // The first frame takes 66 bytes, so this push stops at 76 with ten bytes of the second
    // header. Six more bytes make the sixteen that release the first frame, and all sixteen must
    // be kept for the second.
    Push(p, s, 0, k1.size() + 10);
    EXPECT_TRUE(Drain(p, false).empty());
    Push(p, s, k1.size() + 10, k1.size() + 16);
    auto got = Drain(p, false);
    ASSERT_EQ(got.size(), 1u);
    Push(p, s, k1.size() + 16);
    got = Drain(p, true);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, k2);
}

TEST(StreamParser, DamagedStartCodeResumesAtNextSyncPoint) {
    // The third frame follows the damaged one directly, and its kind decides whether the parser
    // resumes there or passes on to the audio tail. The tail comes out in every case, which shows
    // that the search goes on.
    struct Case { const char* name; Bytes third; bool thirdDelivered; };
    Case cases[] = {
        {"audio", Audio(30), true},
        {"key FC", KeyFrame(30, 7), true},
        {"key FE", KeyFrame(30, 7, 320, 176, 25, Date(2024, 1, 1, 0, 0, 0), 2, 0xFE), false},
        {"P frame", PFrame(30), false},
        {"info", Info(3, {10, 11}), false},
    };
    for (const Case& c : cases) {
        XStreamParser p;
        Bytes first = KeyFrame(40, 3);
        Bytes second = PFrame(40);
        // The start code is 0, 0, 1 and a type byte. Changing the 1 breaks the prefix, so this
        // frame is not expected in any case.
        second[2] = 2;  // damaged start code
        Bytes tail = Audio(12);
        Push(p, Cat({first, second, c.third, tail}));
        auto got = Drain(p, true);
        // The first frame was complete before the damage: it is kept.
        ASSERT_GE(got.size(), 2u) << c.name;
        EXPECT_EQ(got[0].bytes, first) << c.name;
        if (c.thirdDelivered) {
            ASSERT_EQ(got.size(), 3u) << c.name;
            EXPECT_EQ(got[1].bytes, c.third) << c.name;
            // Skipped damaged bytes count in the position: 56 bytes of key frame and 48 of damaged
            // P frame put the third frame at 104.
            EXPECT_EQ(got[1].pos, (int64_t)(first.size() + second.size())) << c.name;
        } else {
            ASSERT_EQ(got.size(), 2u) << c.name;
        }
        EXPECT_EQ(got.back().bytes, tail) << c.name;
    }
}

// After damage the search for the next start gives the same frames and positions wherever
// the input is cut: in the bytes held back, across them and the new bytes, or in the new
// bytes alone; past near misses (a wrong type, a short run of zeros) and a long run of zeros.
TEST(StreamParser, ResyncFindsTheSameStartWhereverTheInputIsCut) {
    Bytes first = KeyFrame(40, 3);
    Bytes damaged = PFrame(40);
    damaged[2] = 2;
    // In order: a full prefix with a wrong type, a single zero before the 1, a P frame start,
    // which does not end the search, and a prefix whose type byte is the first of the zeros that
    // follow.
    Bytes nearMisses = {0, 0, 1, 0xFB, 0, 1, 0xFA, 0, 0, 0, 1, 0xFD, 1, 0, 0, 1};
    // The 3000 zeros run straight into the zeros of the audio start code. The parser must take the
    // two zeros nearest the 1, so the frame starts at 56 + 48 + 16 + 3000 = 3120 and not earlier
    // in the run.
    Bytes stream = Cat({first, damaged, nearMisses, Bytes(3000, 0), Audio(30), KeyFrame(20, 5), Audio(12)});
    std::vector<Got> whole;
    {
        XStreamParser p;
        Push(p, stream);
        whole = Drain(p, true);
    }
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[1].pos, (int64_t)(first.size() + damaged.size() + nearMisses.size() + 3000));
    const size_t resumeAt = (size_t)whole[1].pos;
    // The first loop cuts at each byte up to 40 into the zeros, the second at each byte within 20
    // of the resume point. The cuts left out between them all fall inside the run of zeros.
    std::vector<size_t> cuts;
    for (size_t cut = 1; cut < first.size() + damaged.size() + nearMisses.size() + 40; cut++) cuts.push_back(cut);
    for (size_t cut = resumeAt - 20; cut < resumeAt + 20; cut++) cuts.push_back(cut);
    for (size_t cut : cuts) {
        XStreamParser p;
        Push(p, stream, 0, cut);
        Push(p, stream, cut);
        auto got = Drain(p, true);
        ASSERT_EQ(got.size(), whole.size()) << "cut at " << cut;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].bytes, whole[i].bytes) << "cut at " << cut << " frame " << i;
            EXPECT_EQ(got[i].pos, whole[i].pos) << "cut at " << cut << " frame " << i;
        }
    }
}

TEST(StreamParser, AfterDamagePFramesWaitForKeyFrame) {
    XStreamParser p;
    Bytes bad = PFrame(10);
    // Here the prefix is intact and only the type byte is wrong, which counts as damage too.
    bad[3] = 0xFB;
    Push(p, Cat({KeyFrame(10), PFrame(10), bad, Audio(10), PFrame(11), PFrame(12),
                 KeyFrame(10, 4), PFrame(13)}));
    auto got = Drain(p, true);
    std::vector<std::pair<int, int>> kinds;
    for (auto& g : got) kinds.push_back({g.type, g.sub});
    // Key, P, audio, key, P. PFrame(11) and PFrame(12) are whole but missing from the list,
    // because after damage a P frame has to wait for the next key frame, while audio goes through
    // at once.
    std::vector<std::pair<int, int>> want = {{1, 0}, {1, 1}, {2, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(kinds, want);
}

TEST(StreamParser, StreamStartingWithPFramesDeliversAudioOnly) {
    XStreamParser p;
    Push(p, Cat({PFrame(10), Audio(8), PFrame(10), Info(5, {1}), KeyFrame(20), PFrame(9)}));
    auto got = Drain(p, true);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, EMFT_AUDIO);
    EXPECT_EQ(got[1].type, EMFT_INFO);
    EXPECT_EQ(got[2].sub, EMFS_KEY);
    EXPECT_EQ(got[3].sub, EMFS_P);
    // Dropped P frames are not counted in the position.
    EXPECT_EQ(got[0].pos, 0);
    // The audio frame is 16 bytes long. The two dropped P frames, 18 bytes each, lie before and
    // after it and add nothing.
    EXPECT_EQ(got[1].pos, 16);
}

TEST(StreamParser, OversizedLengthIsDamage) {
    XStreamParser p;
    Bytes huge = {0, 0, 1, 0xFD};
    // One byte over the limit. The parser must not wait for that much payload but search on, past
    // the 30 filler bytes to the audio frame.
    Put24(huge, 4 * 1024 * 1024 + 1);
    huge.push_back(0);
    Push(p, Cat({KeyFrame(10), huge, Bytes(30, 0x11), Audio(5)}));
    auto got = Drain(p, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sub, EMFS_KEY);
    EXPECT_EQ(got[1].type, EMFT_AUDIO);

    // The largest length allowed is taken.
    XStreamParser q;
    // The limit applies to the payload length alone, so the whole frame may be 16 bytes longer
    // than 4 MiB.
    Bytes big = KeyFrame(4 * 1024 * 1024);
    Push(q, Cat({big, Audio(5)}));
    got = Drain(q, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].len, 16 + 4 * 1024 * 1024);
}

TEST(StreamParser, GarbageWithoutSyncIsDiscarded) {
    XStreamParser p;
    Push(p, Bytes(100, 0x42));
    // These zeros touch the start code of the next push, so the search must not lose its place
    // when a run of zeros spans two pushes.
    Push(p, Bytes(5, 0x00));
    Push(p, Cat({Audio(10), Audio(11)}));
    auto got = Drain(p, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].len, 18);
}

TEST(StreamParser, FlushAndKeyFrameQueries) {
    XStreamParser p;
    Push(p, Cat({Audio(4), KeyFrame(4), PFrame(4), Audio(6)}));
    // Queue: audio, key, P; the last audio is pending.
    FRAME_INFO* f;
    // Lengths with headers: 8 bytes for audio and P frames, 16 for key frames. Flushing gives the
    // queued frames in stream order first and the pending audio last.
    int sizes[] = {12, 20, 12, 14};
    for (int s : sizes) {
        f = p.GetNextFrameFlush();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->nFrameLength, s);
        f->Release();
    }
    EXPECT_EQ(p.GetNextFrameFlush(), nullptr);

    XStreamParser q;
    Push(q, Cat({Audio(4), KeyFrame(4), PFrame(4), KeyFrame(8), Audio(10)}));
    f = q.GetNextKeyFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nFrameLength, 20);
    f->Release();
    // The first call passed over the audio frame, and this one passes over the P frame to reach
    // the key frame of 16 + 8 bytes.
    f = q.GetNextKeyFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nFrameLength, 24);
    f->Release();
    EXPECT_EQ(q.GetNextKeyFrame(), nullptr);
}

TEST(StreamParser, ResetKeepsPendingFrame) {
    XStreamParser p;
    Bytes k = KeyFrame(10), a = Audio(10);
    // The key frame's header releases the audio into the queue, while the key frame itself becomes
    // the pending frame that must survive the reset.
    Push(p, Cat({Audio(3), k}));
    Push(p, a, 0, 5);  // partial header held
    p.Reset();         // drops the queued audio and the partial header
    // Were the five header bytes still held, they would run into this P frame and spoil its start.
    // That the P frame comes out also shows that the reset does not make the parser wait for a new
    // key frame.
    Push(p, Cat({PFrame(4), Audio(2)}));
    auto got = Drain(p, true);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, k);
    EXPECT_EQ(got[1].sub, EMFS_P);
}

TEST(StreamParser, ShortFramesJoinedWithNextHeader) {
    XStreamParser p;
    // An 8-byte frame is shorter than the 16 bytes looked at for a header, so that look already
    // reaches into the following frame. The surplus bytes must be passed on to that frame.
    Bytes s = Cat({KeyFrame(3), Audio(0), Audio(1), PFrame(0), Info(3, {}), Audio(20)});
    for (size_t i = 0; i < s.size(); i += 5) Push(p, s, i, i + 5);
    auto got = Drain(p, true);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1].len, 8);
    EXPECT_EQ(got[2].len, 9);
    EXPECT_EQ(got[3].len, 8);
    EXPECT_EQ(got[5].bytes, Audio(20));
}

// The simulated device packs frames with its own code; they parse here into what it sent.
TEST(StreamParser, SimulatedDeviceFramesParse) {
    std::string err;
    auto clip = simdevice::media::GetClip(320, 176, 25, 25, 50, &err);
    ASSERT_TRUE(clip) << err;
    std::string stream;
    time_t t0 = 1717000000;
    int64_t phase = 0;
    uint8_t alaw[simdevice::media::kAudioFrameBytes];
    for (size_t i = 0; i < clip->frames.size(); i++) {
        // The cast binds before the division, so the time moves on by a whole second every 25
        // frames: frame 24 still has t0, frame 25 has t0 + 1.
        simdevice::media::AppendVideoFrame(stream, *clip, clip->frames[i], t0 + (time_t)i / 25, -1,
                                           (uint32_t)i);
        simdevice::media::AlawTone(alaw, sizeof alaw, &phase);
        simdevice::media::AppendAudioFrame(stream, alaw, sizeof alaw);
    }
    XStreamParser p;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(stream.data());
    // The pieces ignore frame borders, so headers and payloads are cut wherever 1400 bytes happen
    // to end.
    for (size_t i = 0; i < stream.size(); i += 1400)
        p.PushData(d + i, (int)std::min<size_t>(1400, stream.size() - i));
    size_t video = 0, audio = 0, keys = 0;
    // Flushing is needed for the counts below: the stream ends with an audio frame that no later
    // header releases.
    while (FRAME_INFO* f = p.GetNextFrameFlush()) {
        if (f->nType == EMFT_VIDEO) {
            // The running count serves as index, so the frames must come out in the order they
            // were packed, with none missing in between.
            const auto& src = clip->frames[video];
            EXPECT_EQ(f->nSubType == EMFS_KEY, src.key);
            EXPECT_EQ(f->nWidth, 320);
            EXPECT_EQ(f->nHeight, 176);
            EXPECT_EQ(f->nCodec, EMC_H264);
            EXPECT_EQ(Bytes(f->pPayload, f->pPayload + f->nPayloadLength), src.annexB);
            keys += src.key;
            video++;
        } else {
            EXPECT_EQ(f->nType, EMFT_AUDIO);
            EXPECT_EQ(f->nCodec, EMC_G711A);
            EXPECT_EQ(f->nSamplesPerSecond, 8000);
            EXPECT_EQ(f->nPayloadLength, (int64_t)sizeof alaw);
            audio++;
        }
        f->Release();
    }
    EXPECT_EQ(video, clip->frames.size());
    EXPECT_EQ(audio, clip->frames.size());
    EXPECT_EQ(keys, 2u);
}
