#include <gtest/gtest.h>
#include <AL/al.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "media/CAudioPlayer.h"
#include "XsDeadline.h"

// The sound device writes what it plays into a wave file (stereo, 16-bit, 48 kHz, no
// dither), which the tests read back. The device plays in real time, so blocks are short.
namespace {

std::string g_dir;
std::string g_wave;

class SoundEnv : public ::testing::Environment {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/sound_test_XXXXXX";
        g_dir = mkdtemp(tmpl);
        g_wave = g_dir + "/out.wav";
        std::string conf = g_dir + "/alsoft.conf";
        std::ofstream(conf) << "[general]\ndrivers = wave\nfrequency = 48000\nchannels = stereo\n"
                               "sample-type = int16\ndither = false\n[wave]\nfile = "
                            << g_wave << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void TearDown() override {
        CAudioPlayer::CloseDevice();
        std::remove(g_wave.c_str());
        std::remove((g_dir + "/alsoft.conf").c_str());
        rmdir(g_dir.c_str());
    }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SoundEnv);

struct Frame {
    int16_t l, r;
};

// The samples of the wave file the device wrote (it is complete once the device closed).
std::vector<Frame> ReadWave() {
    std::ifstream f(g_wave, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Frame> out;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t size;
        std::memcpy(&size, &b[pos + 4], 4);
        if (std::memcmp(&b[pos], "data", 4) == 0) {
            size_t n = std::min<size_t>(size, b.size() - pos - 8) / 4;
            out.resize(n);
            std::memcpy(out.data(), &b[pos + 8], n * 4);
            break;
        }
        pos += 8 + size;
    }
    return out;
}

// Runs of non-silent samples on the left channel: value sign and length.
struct SoundRun {
    int sign;
    size_t length;
    int peak;
};
std::vector<SoundRun> Runs(const std::vector<Frame>& w, int channel = 0) {
    std::vector<SoundRun> runs;
    for (size_t i = 0; i < w.size(); i++) {
        int s = channel == 0 ? w[i].l : w[i].r;
        if (std::abs(s) < 200) continue;
        int sign = s > 0 ? 1 : -1;
        if (runs.empty() || runs.back().sign != sign || i == 0 ||
            std::abs(channel == 0 ? w[i - 1].l : w[i - 1].r) < 200)
            runs.push_back({sign, 0, 0});
        runs.back().length++;
        runs.back().peak = std::max(runs.back().peak, std::abs(s));
    }
    return runs;
}

std::vector<uint8_t> Block16(int frames, int channels, int16_t left, int16_t right) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; i++) {
        s.push_back(left);
        if (channels == 2) s.push_back(right);
    }
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// Waits in real time until the source has played everything queued, then a little longer
// so the device writes a gap of silence (it mixes in periods of about 20 ms).
bool WaitStopped(CAudioPlayer& p) {
    if (!xs::WaitUntil([&] { return !p.IsPlaying(); }, std::chrono::seconds(2), std::chrono::milliseconds(5)))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        // A fresh device, so the wave file holds this test's sound only.
        CAudioPlayer::CloseDevice();
    }
    void TearDown() override {
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // Ends the player and the device so the wave file is complete.
    std::vector<Frame> Finish(CAudioPlayer* p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XBASIC::DestroyObject(p->GetHandle());
        CAudioPlayer::CloseDevice();
        return ReadWave();
    }
    XBASIC::XManualClock clock;
};

} // namespace

TEST_F(SoundTest, BlockSizeFormatAndSourceLimits) {
    auto* p = new CAudioPlayer();
    ASSERT_NE(p->Source(), 0u);
    std::vector<uint8_t> big(4097, 0);
    struct Case { int len, ch, rate, bits, want; const char* what; } cases[] = {
        {4096, 1, 48000, 16, 0, "the largest block"},
        {4097, 1, 48000, 16, -1, "one byte more"},
        {0, 1, 48000, 16, -1, "empty"},
        {64, 1, 48000, 24, -1, "24-bit"},
        {64, 1, 0, 16, -1, "no rate"},
        {64, 2, 48000, 8, 0, "8-bit stereo"},
        {64, 2, 48000, 32, 0, "32-bit stereo"},
        {2, 2, 48000, 16, -1, "less than one stereo frame"},
        {4096, 1, 44100, 16, 0, "another rate"},
    };
    for (auto& c : cases) EXPECT_EQ(p->PlayPCM(big.data(), c.len, c.ch, c.rate, c.bits), c.want) << c.what;
    EXPECT_EQ(p->PlayPCM(nullptr, 64, 1, 48000, 16), -1);
    XBASIC::DestroyObject(p->GetHandle());
}

TEST_F(SoundTest, VolumeOutOfRangeChangesNothingZeroMutes) {
    auto* p = new CAudioPlayer();
    int h = p->GetHandle();
    ALfloat gain = 0;
    XBASIC::PostNew(h, CAudioPlayer::MSG_SET_VOLUME, 101);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(p->Volume(), 100);
    alGetSourcef(p->Source(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    XBASIC::PostNew(h, CAudioPlayer::MSG_SET_VOLUME, -1);
    XBASIC::PostNew(h, CAudioPlayer::MSG_SET_VOLUME, 50);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(p->Volume(), 50);
    alGetSourcef(p->Source(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);

    // Half volume plays a block at half the level; muted, the next block is silent.
    std::vector<uint8_t> b = Block16(1024, 1, 16000, 0);
    XBASIC::PostNew(h, CAudioPlayer::MSG_PLAY_PCM, 1, 48000, 16, nullptr, new XData(b.data(), (int)b.size()));
    XBASIC::RunUntilIdle();
    ASSERT_TRUE(WaitStopped(*p));
    XBASIC::PostNew(h, CAudioPlayer::MSG_SET_VOLUME, 0);
    XBASIC::PostNew(h, CAudioPlayer::MSG_PLAY_PCM, 1, 48000, 16, nullptr, new XData(b.data(), (int)b.size()));
    XBASIC::RunUntilIdle();
    alGetSourcef(p->Source(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.0f);
    ASSERT_TRUE(WaitStopped(*p));
    std::vector<SoundRun> runs = Runs(Finish(p));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].length, 1024u, 8u);
}

TEST_F(SoundTest, AfterAGapTheNextBlockPlaysAndNoStaleBlockIsReplayed) {
    auto* p = new CAudioPlayer();
    std::vector<uint8_t> a = Block16(2048, 1, 12000, 0), b = Block16(2048, 1, -12000, 0);
    ASSERT_EQ(p->PlayPCM(a.data(), (int)a.size(), 1, 48000, 16), 0);
    ASSERT_TRUE(WaitStopped(*p));  // the gap
    ASSERT_EQ(p->PlayPCM(b.data(), (int)b.size(), 1, 48000, 16), 0);
    EXPECT_EQ(p->QueuedBuffers(), 1);  // the played block was taken off first
    ASSERT_TRUE(WaitStopped(*p));
    std::vector<SoundRun> runs = Runs(Finish(p));
    ASSERT_EQ(runs.size(), 2u);
    // Each block once (a stale one replayed would double a run): the wave device mixes in
    // periods of real time, and on a machine busy with a whole sanitizer run its first
    // period after the gap came out 48 frames (1 ms) short once.
    EXPECT_EQ(runs[0].sign, 1);
    EXPECT_NEAR(runs[0].length, 2048u, 64u);
    EXPECT_EQ(runs[1].sign, -1);
    EXPECT_NEAR(runs[1].length, 2048u, 64u);
}

TEST_F(SoundTest, StereoBlocksPlayAsStereoMonoOnBothSides) {
    auto* p = new CAudioPlayer();
    std::vector<uint8_t> st = Block16(1024, 2, 12000, 0);
    ASSERT_EQ(p->PlayPCM(st.data(), (int)st.size(), 2, 48000, 16), 0);
    ASSERT_TRUE(WaitStopped(*p));
    // Opposite sign, so the two blocks stay apart even if the device mixed them back to back.
    std::vector<uint8_t> mono = Block16(1024, 1, -12000, 0);
    ASSERT_EQ(p->PlayPCM(mono.data(), (int)mono.size(), 1, 48000, 16), 0);
    ASSERT_TRUE(WaitStopped(*p));
    std::vector<Frame> w = Finish(p);
    std::vector<SoundRun> left = Runs(w, 0), right = Runs(w, 1);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 1u);  // only the mono block reaches the right side
    EXPECT_NEAR(left[0].length, 1024u, 8u);
    EXPECT_NEAR(right[0].length, 1024u, 8u);
}

TEST_F(SoundTest, ThirtyTwoBitSamplesAreConvertedNotPlayedAsSixteen) {
    auto* p = new CAudioPlayer();
    std::vector<int32_t> s(1024, 0x30000000);
    std::vector<uint8_t> b(s.size() * 4);
    std::memcpy(b.data(), s.data(), b.size());
    ASSERT_EQ(p->PlayPCM(b.data(), (int)b.size(), 1, 48000, 32), 0);
    ASSERT_TRUE(WaitStopped(*p));
    std::vector<SoundRun> runs = Runs(Finish(p));
    // Read as 16-bit the block would last twice as long with every other sample zero.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].length, 1024u, 8u);
}

TEST_F(SoundTest, MoreThanTwentyFiveWaitingBlocksAreRefused) {
    auto* p = new CAudioPlayer();
    int h = p->GetHandle();
    std::vector<uint8_t> b = Block16(16, 1, 1000, 0);
    std::vector<int> results;
    for (int i = 0; i < 28; i++)
        results.push_back(XBASIC::PostNew(h, CAudioPlayer::MSG_PLAY_PCM, 1, 48000, 16, nullptr,
                                          new XData(b.data(), (int)b.size())));
    for (int i = 0; i < 26; i++) EXPECT_EQ(results[i], 0) << i;
    EXPECT_EQ(results[26], -1);
    EXPECT_EQ(results[27], -1);
    EXPECT_EQ(XBASIC::PostNew(h, CAudioPlayer::MSG_SET_VOLUME, 80), 0);  // control still passes
    XBASIC::RunUntilIdle();
    EXPECT_EQ(p->Volume(), 80);
    XBASIC::DestroyObject(h);
}
