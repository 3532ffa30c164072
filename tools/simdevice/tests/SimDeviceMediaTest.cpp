// Media links (live, playback, download, talk), record search, PTZ, snapshot, alarms
// and firmware upload of the simulated device, driven by a raw client; the media bytes
// are decoded with libavcodec.
#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <thread>

#include "RawClient.h"
#include "simdevice/SimDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

using rawclient::Client;
using rawclient::Json;
using rawclient::LoginBody;
using rawclient::Packet;
using rawclient::SessionText;

namespace {

// Device media frames, read with this test's own parser.
struct MediaFrame {
  // The type byte decides which other fields are filled: 0xFC sets width, height, fps and codec,
  // 0xFA sets codec and rate, and 0xFD and 0xF9 set only the payload. A zero in the rest means
  // "not carried".
  uint8_t type = 0;
  int width = 0, height = 0, fps = 0, codec = 0, rate = 0;
  std::string payload;
};

// Cuts a byte stream into frames; returns false on a header it does not know.
bool ParseFrames(const std::string& s, std::vector<MediaFrame>& out, size_t* consumed) {
  // Offset of the first byte not yet cut into a frame. It moves only past whole frames, so it is
  // also the point to resume from when more bytes arrive.
  size_t p = 0;
  // Goes through uint8_t because plain char may be signed; a byte such as 0xFC would otherwise
  // turn negative and spoil the shifts and compares below.
  auto u = [&](size_t i) { return uint8_t(s[i]); };
  // Eight bytes is the shortest header. The subtraction cannot wrap, since p grows only by lengths
  // already checked against what is left.
  while (s.size() - p >= 8) {
    // On a false return the frames cut so far stay in out, but *consumed is not written.
    if (u(p) != 0 || u(p + 1) != 0 || u(p + 2) != 1) return false;
    MediaFrame f;
    f.type = u(p + 3);
    size_t head = 8, len = 0;
    switch (f.type) {
      case 0xFC:
        head = 16;
        // Only this header is 16 bytes long, so the loop's check for 8 is not enough here. A plain
        // break would leave just the switch and go on with a length of zero, hence the goto.
        if (s.size() - p < 16) goto done;
        f.codec = u(p + 4) & 0x0F;
        // Ten bits in units of 8 pixels: bits 4-5 of byte 4 sit above byte 6. A width of 320 is 40
        // units, so byte 6 is 40 and the two high bits are 0.
        f.width = (((u(p + 4) >> 4) & 3) << 8 | u(p + 6)) * 8;
        // Same scheme with bits 6-7 of byte 4 above byte 7: 22 units give a height of 176.
        f.height = (((u(p + 4) >> 6) & 3) << 8 | u(p + 7)) * 8;
        f.fps = u(p + 5) & 0x1F;
        // Little-endian over three bytes, so 00 10 00 reads as 4096. The audio header below has
        // room for only two length bytes.
        len = u(p + 12) | (u(p + 13) << 8) | (u(p + 14) << 16);
        break;
      case 0xFD: len = u(p + 4) | (u(p + 5) << 8) | (u(p + 6) << 16); break;
      case 0xFA:
        f.codec = u(p + 4);
        f.rate = u(p + 5);
        len = u(p + 6) | (u(p + 7) << 8);
        break;
      case 0xF9: len = u(p + 6) | (u(p + 7) << 8); break;
      default: return false;
    }
    // The payload is not all here yet. This break leaves the loop with p still at the header, so
    // the caller can parse the same frame again once more bytes are appended.
    if (s.size() - p < head + len) break;
    f.payload = s.substr(p + head, len);
    out.push_back(std::move(f));
    p += head + len;
  }
done:
  // A cut-off last frame still counts as success. Callers that must rule out a leftover tail
  // compare this value with the input size.
  if (consumed) *consumed = p;
  return true;
}

// Decodes the video payloads; returns the number of pictures and their size.
int DecodeH264(const std::vector<MediaFrame>& frames, int* w, int* h) {
  // Feeds one payload per packet and counts the pictures that come out. *w and *h keep the
  // caller's values when nothing decodes, so callers set them to zero first.
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // Must be set before the codec is opened. One thread avoids the extra output delay that frame
  // threading brings.
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* pic = av_frame_alloc();
  int n = 0;
  auto drain = [&] {
    // A negative result covers both "needs more input" and "end of stream"; either way there is
    // nothing more to take now.
    while (avcodec_receive_frame(ctx, pic) >= 0) {
      ++n;
      *w = pic->width;
      *h = pic->height;
    }
  };
  for (const auto& f : frames) {
    // Audio and other frames share the list with the video and must not reach the H.264 decoder.
    if (f.type != 0xFC && f.type != 0xFD) continue;
    // av_new_packet also allocates the padding the decoder may read beyond the payload, which a
    // pointer straight into the string would not guarantee.
    av_new_packet(pkt, int(f.payload.size()));
    memcpy(pkt->data, f.payload.data(), f.payload.size());
    avcodec_send_packet(ctx, pkt);
    // Drops only this reference; the decoder holds its own to what it still needs. The packet
    // struct is then reused for the next frame.
    av_packet_unref(pkt);
    drain();
  }
  // A null packet starts the flush, so pictures still held inside the decoder come out. Without it
  // the count could fall short of the frames fed, and callers compare it exactly.
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_frame_free(&pic);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return n;
}

// Each test gets its own device and a logged-in command link. Tests open media links as separate
// clients, tie them to the session with a claim, and then steer the streams through the command
// link.
class SimDeviceMediaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }
  // The ASSERTs here are fatal, so a test body does not run without a started device and a valid
  // session.
  void SetUp() override {
    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    // The by-time test steps one second into a recording, so recordings have to be longer than
    // that.
    o.recordingSeconds = 2;
    o.mediaPacketBytes = 4096;  // frames span packets
    dev_ = std::make_unique<simdevice::SimDevice>(o);
    ASSERT_EQ(0, dev_->Start());
    ASSERT_TRUE(Login());
  }
  // A new session on a new command link.
  bool Login() {
    // Dropping the old link comes first, so the new login runs on a fresh connection. Media links
    // of the old session do not outlive it.
    cmd_.Close();
    if (!cmd_.Connect(dev_->Port())) return false;
    // The header's session is 0 because the device hands one out only in the answer.
    cmd_.Send(1000, 0, 16, LoginBody("admin", simdevice::LoginPasswordHash("pw")));
    auto r = cmd_.RecvId(1001);
    if (!r || r->Ret() != 100) {
      ADD_FAILURE() << "no login answer " << xs::Within(std::chrono::seconds(3)) << "; " << cmd_.Saw();
      return false;
    }
    // Set only on success. The answer carries the session as text, while packet headers carry the
    // number, so it is parsed once here and turned back into text for bodies.
    s_ = rawclient::ParseSession(r->Member("SessionID"));
    return true;
  }
  // Replaces the closing brace, so {"Name":"X"} becomes {"Name":"X","SessionID":"..."}. The text
  // must end in that brace and hold at least one member, because a comma is always added.
  std::string WithSession(std::string json) const {
    json.pop_back();
    return json + ",\"SessionID\":\"" + SessionText(s_) + "\"}";
  }
  // Sends on the command link and waits for the answer, whose id is the request's plus one: 1410
  // is answered by 1411. A missing answer is recorded as a failure and comes back as an empty
  // optional.
  std::optional<Packet> Command(uint16_t id, const std::string& json, uint8_t channel = 0, uint32_t seq = 24) {
    cmd_.Send(id, s_, seq, Json(WithSession(json)), channel);
    auto r = cmd_.RecvId(uint16_t(id + 1));
    if (!r) ADD_FAILURE() << "no answer " << id + 1 << " " << xs::Within(std::chrono::seconds(3)) << "; " << cmd_.Saw();
    return r;
  }
  // Opens a new link and sends the claim there, under the command link's session; that session
  // number is what joins the two links. The client stays connected, ready for the stream that a
  // later start on the command link sets off.
  std::optional<Packet> Claim(Client& m, uint16_t id, const std::string& json, uint8_t channel = 0) {
    EXPECT_TRUE(m.Connect(dev_->Port()));
    m.Send(id, s_, 32, Json(WithSession(json)), channel);
    auto r = m.RecvId(uint16_t(id + 1));
    if (!r) ADD_FAILURE() << "no answer " << id + 1 << " " << xs::Within(std::chrono::seconds(3)) << "; " << m.Saw();
    return r;
  }
  // The same body serves for the claim on the media link and for start and stop on the command
  // link; only the action differs.
  static std::string Monitor(const char* action, int channel) {
    return "{\"Name\":\"OPMonitor\",\"OPMonitor\":{\"Action\":\"" + std::string(action) +
           "\",\"Parameter\":{\"Channel\":" + std::to_string(channel) +
           ",\"CombinMode\":\"NONE\",\"StreamType\":\"Main\",\"TransMode\":\"TCP\"}}}";
  }
  // The recording is picked by its file name, so the times are fixed fillers. Requests by time
  // build their own body.
  static std::string PlayBack(const char* action, const std::string& file) {
    return "{\"Name\":\"OPPlayBack\",\"OPPlayBack\":{\"Action\":\"" + std::string(action) +
           "\",\"Parameter\":{\"FileName\":\"" + file +
           "\",\"PlayMode\":\"ByName\",\"Stream_Type\":0,\"Value\":0,\"TransMode\":\"TCP\"},"
           "\"EndTime\":\"2000-01-01 00:00:00\",\"StartTime\":\"2000-01-01 00:00:00\"}}";
  }
  // Reads packets of the given id until the end marker (or n frames when n > 0).
  std::string ReadStream(Client& m, uint16_t dataId, uint16_t endId, std::map<int, int>* perChannel = nullptr,
                         bool* sawEnd = nullptr) {
    // Collects the bodies in order, so frames split over packets are whole again in the result.
    std::string bytes;
    for (;;) {
      // The limit applies to each packet, not to the whole stream. On a time-out the bytes read so
      // far are returned and *sawEnd is left alone, so the caller must set it to false beforehand.
      auto p = m.Recv(xs::DeadlineMs(5000));
      if (!p) break;
      if (perChannel) ++(*perChannel)[p->channel];
      // The id alone is not enough: a download uses 1426 for both data and end, and only the end
      // flag tells them apart. Playback ends with an id of its own, 1423.
      if (p->id == endId && p->end) {
        if (sawEnd) *sawEnd = true;
        EXPECT_TRUE(p->body.empty());
        break;
      }
      EXPECT_EQ(dataId, p->id);
      EXPECT_EQ(s_, p->session);
      bytes += p->body;
    }
    return bytes;
  }

  // Declared before cmd_, so it is destroyed after it: the command client goes first and the
  // device last.
  std::unique_ptr<simdevice::SimDevice> dev_;
  Client cmd_;
  // Session of the latest Login(); a second login in a test replaces it, and later commands and
  // claims use the new one.
  uint32_t s_ = 0;
};

// The claim and the stream run on m, start and stop on the command link. Frames are checked as
// they arrive, then decoded together at the end.
TEST_F(SimDeviceMediaTest, LiveStreamDecodesToTheFramesSent) {
  Client m;
  auto r = Claim(m, 1413, Monitor("Claim", 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(1414, r->id);
  EXPECT_EQ(100, r->Ret());
  m.SendRaw(std::string(1, '\0'));  // relay heart-beat byte: skipped, link kept
  r = Command(1410, Monitor("Start", 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(100, r->Ret());

  constexpr int kFrames = 30;
  std::string bytes;
  std::vector<MediaFrame> frames;
  int video = 0;
  int64_t lastStamp = 0;
  uint32_t lastNo = 0;
  // Gathers the result over all frames, so a broken order is reported once after the loop and not
  // for each frame.
  bool stampsRise = true;
  // One packet may complete several frames, so video can end above kFrames. The decode check below
  // therefore compares with video.
  while (video < kFrames) {
    auto p = m.Recv(xs::DeadlineMs(5000));
    ASSERT_TRUE(p) << "stream stalled after " << video << " frames";
    ASSERT_EQ(1412, p->id);
    EXPECT_LE(p->body.size(), 4096u);
    EXPECT_EQ(s_, p->session);
    bytes += p->body;
    // bytes carries the unfinished frame from packet to packet. With 4096-byte packets a 5000-byte
    // frame gives used = 0 on the first packet and is cut out when the second arrives.
    size_t used = 0;
    std::vector<MediaFrame> got;
    ASSERT_TRUE(ParseFrames(bytes, got, &used));
    bytes.erase(0, used);
    for (auto& f : got) {
      if (f.type == 0xFC || f.type == 0xFD) {
        ++video;
        int64_t us = 0;
        uint32_t no = 0;
        // Every video payload must contain the device's send time and running number; a frame
        // without them ends the test.
        ASSERT_TRUE(simdevice::FindSendStamp(reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size(), &us, &no));
        // The first frame has no predecessor to compare with. After that the time must rise and
        // the number must grow by exactly one, so a lost or repeated frame shows up.
        if (video > 1) stampsRise = stampsRise && us > lastStamp && no == lastNo + 1;
        // The device runs in this process, so its stamp and this reading come from the same clock
        // and can be compared directly.
        EXPECT_LE(us, simdevice::MonotonicUs());
        lastStamp = us;
        lastNo = no;
      }
      frames.push_back(std::move(f));
    }
  }
  EXPECT_TRUE(stampsRise);
  ASSERT_FALSE(frames.empty());
  const MediaFrame& key = frames.front();
  EXPECT_EQ(0xFC, key.type) << "a live stream opens with a key frame";
  EXPECT_EQ(2, key.codec);
  EXPECT_EQ(320, key.width);
  EXPECT_EQ(176, key.height);
  EXPECT_EQ(25, key.fps);
  int audio = 0;
  for (const auto& f : frames) {
    if (f.type != 0xFA) continue;
    ++audio;
    EXPECT_EQ(14, f.codec);
    EXPECT_EQ(2, f.rate);
    EXPECT_EQ(320u, f.payload.size());
  }
  // The loop stops on a video packet, before the sound belonging to the last picture need have
  // arrived, so one audio frame may be missing.
  EXPECT_GE(audio, kFrames - 1);

  int w = 0, h = 0;
  // Each video frame must give one picture. The size checked next comes from the decoded stream,
  // independently of the header fields checked above.
  EXPECT_EQ(video, DecodeH264(frames, &w, &h));
  EXPECT_EQ(320, w);
  EXPECT_EQ(176, h);

  r = Command(1410, Monitor("Stop", 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(100, r->Ret());
  auto n = dev_->GetCounters();
  // A lower bound only, because the device goes on sending until the stop takes effect.
  EXPECT_GE(n.liveFramesSent, kFrames);
  EXPECT_EQ(1, n.claims);
  EXPECT_EQ(1, n.mediaStarts);
  EXPECT_EQ(1, n.mediaStops);
}

TEST_F(SimDeviceMediaTest, LiveClaimAndStartRefusals) {
  // A claim with a session the device never gave.
  Client m;
  ASSERT_TRUE(m.Connect(dev_->Port()));
  // Any number other than the session's own will do. The body leaves out the session as well, and
  // the refusal comes back as 104.
  m.Send(1413, s_ + 5, 16, Json(Monitor("Claim", 0)));
  auto r = m.RecvId(1414);
  ASSERT_TRUE(r);
  EXPECT_EQ(104, r->Ret());
  // A start with no claimed link.
  r = Command(1410, Monitor("Start", 0));
  ASSERT_TRUE(r);
  EXPECT_NE(100, r->Ret());
  // Claims left unanswered, for the claim time-out.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = false; });
  Client q;
  ASSERT_TRUE(q.Connect(dev_->Port()));
  // Sent by hand, since Claim() would record the expected silence as a failure.
  q.Send(1413, s_, 16, Json(WithSession(Monitor("Claim", 0))));
  EXPECT_FALSE(q.Recv(300));
  // A start refused with a chosen "Ret".
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) {
    // Settings stay in force from one update to the next, so answers have to be switched on again
    // before the claim below can succeed.
    b.answerClaims = true;
    b.mediaStartRet = 103;
  });
  Client k;
  // The claim itself is accepted; the chosen code shows up only in the answer to the start.
  ASSERT_EQ(100, Claim(k, 1413, Monitor("Claim", 0))->Ret());
  r = Command(1410, Monitor("Start", 0));
  ASSERT_TRUE(r);
  EXPECT_EQ(103, r->Ret());
}

TEST_F(SimDeviceMediaTest, LosingTheCommandLinkClosesMediaLinks) {
  Client m;
  ASSERT_EQ(100, Claim(m, 1413, Monitor("Claim", 0))->Ret());
  ASSERT_EQ(100, Command(1410, Monitor("Start", 0))->Ret());
  // Waits for a first data packet, so the command link is cut while the stream is really running.
  ASSERT_TRUE(m.RecvId(1412));
  cmd_.Close();
  // Reads off what was sent before the cut. Recv() also comes back empty on a time-out, so
  // closed() below is what proves the link went down.
  while (m.Recv()) {
  }
  EXPECT_TRUE(m.closed());
}

// A device that ends each session a while after its login closes its links in the order it is
// set to: the other link stays open (the command link answers, the media link streams) for the
// gap, then goes too. The same when the test closes each kind of link at a moment of its own.
TEST_F(SimDeviceMediaTest, ASessionEndsItsLinksInTheOrderAsked) {
  using Order = simdevice::Behaviour::CloseOrder;
  using Kind = simdevice::SimDevice::LinkKind;
  // Four rounds: both orders, each once by the timer and once by explicit calls.
  for (bool byCall : {false, true})
  for (Order order : {Order::MediaFirst, Order::CommandFirst}) {
    SCOPED_TRACE(std::string(order == Order::MediaFirst ? "media first" : "command first") +
                 (byCall ? ", closed by the test" : ", after the login"));
    // Set before the login below, because the delay counts from there. Zero leaves the closing to
    // the CloseLinks calls.
    dev_->UpdateBehaviour([order, byCall](simdevice::Behaviour& b) {
      b.closeSessionAfterMs = byCall ? 0 : 300;
      b.closeSessionOrder = order;
      // Long enough for the checks on the surviving link to run before it goes as well.
      b.closeSessionGapMs = 2000;
    });
    Client c, m;
    ASSERT_TRUE(c.Connect(dev_->Port()));
    c.Send(1000, 0, 16, LoginBody("admin", simdevice::LoginPasswordHash("pw")));
    auto r = c.RecvId(1001);
    ASSERT_TRUE(r);
    const uint32_t s = rawclient::ParseSession(r->Member("SessionID"));
    // The fixture's helper would insert s_, but this round has a session of its own.
    auto withSession = [s](std::string json) {
      json.pop_back();
      return Json(json + ",\"SessionID\":\"" + SessionText(s) + "\"}");
    };
    ASSERT_TRUE(m.Connect(dev_->Port()));
    m.Send(1413, s, 32, withSession(Monitor("Claim", 0)));
    ASSERT_TRUE(m.RecvId(1414));
    c.Send(1410, s, 24, withSession(Monitor("Start", 0)));
    ASSERT_TRUE(c.RecvId(1411));
    ASSERT_TRUE(m.RecvId(1412));
    // Names the links by the order they should go down in, so the waiting code below serves both
    // orders.
    Client& first = order == Order::MediaFirst ? m : c;
    Client& second = order == Order::MediaFirst ? c : m;
    if (byCall) dev_->CloseLinks(order == Order::MediaFirst ? Kind::Media : Kind::Command);
    // Short reads take queued frames off the link until the close is noticed; the deadline keeps a
    // link that never closes from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(xs::DeadlineMs(5000));
    while (!first.closed() && std::chrono::steady_clock::now() < deadline) first.Recv(50);
    ASSERT_TRUE(first.closed());
    if (order == Order::MediaFirst) {
      c.Send(1006, s, 40, withSession("{\"Name\":\"KeepAlive\"}"));
      EXPECT_TRUE(c.RecvId(1007)) << c.Saw();
    } else {
      EXPECT_TRUE(m.RecvId(1412)) << m.Saw();
    }
    if (byCall) {
      // The other link stays until the test closes it, however long that is.
      EXPECT_FALSE(second.closed());
      // Closes the remaining kind, which the timed rounds leave to the gap.
      dev_->CloseLinks(order == Order::MediaFirst ? Kind::Command : Kind::Media);
    }
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(xs::DeadlineMs(5000));
    while (!second.closed() && std::chrono::steady_clock::now() < later) second.Recv(50);
    EXPECT_TRUE(second.closed());
  }
}

TEST_F(SimDeviceMediaTest, FileSearchAndDownload) {
  const auto recs = dev_->Recordings();
  ASSERT_EQ(3u, recs.size());
  char range[128];
  struct tm b {}, e {};
  // The query runs from the start of the first recording to the end of the second, so the third
  // must be missing from the list.
  localtime_r(&recs[0].begin, &b);
  localtime_r(&recs[1].end, &e);
  // struct tm counts years from 1900 and months from 0, hence the two additions. The times are
  // local, as localtime_r gives them.
  std::snprintf(range, sizeof range,
                "\"BeginTime\":\"%04d-%02d-%02d %02d:%02d:%02d\",\"EndTime\":\"%04d-%02d-%02d %02d:%02d:%02d\"",
                b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec, e.tm_year + 1900,
                e.tm_mon + 1, e.tm_mday, e.tm_hour, e.tm_min, e.tm_sec);
  auto r = Command(1440, std::string("{\"Name\":\"OPFileQuery\",\"OPFileQuery\":{") + range +
                             ",\"Channel\":0,\"DriverTypeMask\":\"0x0000FFFF\",\"Event\":\"*\",\"StreamType\":"
                             "\"0x00000000\",\"Type\":\"h264\"}}");
  ASSERT_TRUE(r);
  EXPECT_EQ(1441, r->id);
  EXPECT_EQ(100, r->Ret());
  const std::string list = r->Member("OPFileQuery");
  EXPECT_NE(std::string::npos, list.find(recs[0].fileName));
  EXPECT_NE(std::string::npos, list.find(recs[1].fileName));
  EXPECT_EQ(std::string::npos, list.find(recs[2].fileName));

  Client d;
  // Downloads are claimed with the same id and body as playbacks; the later "DownloadStart" action
  // makes the difference.
  r = Claim(d, 1424, PlayBack("Claim", recs[1].fileName));
  ASSERT_TRUE(r);
  EXPECT_EQ(1425, r->id);
  EXPECT_EQ(100, r->Ret());
  r = Command(1420, PlayBack("DownloadStart", recs[1].fileName));
  ASSERT_TRUE(r);
  EXPECT_EQ(100, r->Ret());
  bool end = false;
  // Data and end share one id here, so ReadStream relies on the end flag alone.
  const std::string bytes = ReadStream(d, 1426, 1426, nullptr, &end);
  EXPECT_TRUE(end);
  EXPECT_EQ(recs[1].bytes, bytes.size());
  std::vector<MediaFrame> frames;
  size_t used = 0;
  ASSERT_TRUE(ParseFrames(bytes, frames, &used));
  // Nothing may be left over: the download has to stop on a frame boundary.
  EXPECT_EQ(bytes.size(), used);
  int w = 0, h = 0;
  EXPECT_EQ(recs[1].frames, DecodeH264(frames, &w, &h));
  // Waited for, because the client can read the end marker before the device has updated its
  // counter.
  EXPECT_TRUE(dev_->WaitFor([](const simdevice::Counters& k) { return k.downloadsFinished == 1; }));

  // A file the device does not have.
  r = Command(1420, PlayBack("DownloadStart", "/idea0/none.h264"));
  ASSERT_TRUE(r);
  EXPECT_NE(100, r->Ret());
}

// By time, a playback and a download go from the key frame at or before the start across the
// recordings up to the end time, as one stream, each frame once; the search lists lengths in KB.
TEST_F(SimDeviceMediaTest, ByTimeGoesAcrossRecordingsUpToTheEndTime) {
  const auto recs = dev_->Recordings();
  ASSERT_EQ(3u, recs.size());
  auto text = [](time_t t) {
    struct tm b {};
    localtime_r(&t, &b);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
                  b.tm_hour, b.tm_min, b.tm_sec);
    return std::string(out);
  };
  // The file name is left empty, so the two times alone select what is sent.
  auto byTime = [&](const char* action, time_t from, time_t to) {
    return "{\"Name\":\"OPPlayBack\",\"OPPlayBack\":{\"Action\":\"" + std::string(action) +
           "\",\"Parameter\":{\"FileName\":\"\",\"PlayMode\":\"ByTime\",\"Stream_Type\":0,\"Value\":0,"
           "\"TransMode\":\"TCP\"},\"EndTime\":\"" + text(to) + "\",\"StartTime\":\"" + text(from) + "\"}}";
  };
  // Frames in one second of recording: 50 frames over 2 seconds would give 25.
  const int perSecond = recs[0].frames / int(recs[0].end - recs[0].begin);
  // From one second into the first (its key frame is its start) to one second into the third.
  const time_t from = recs[0].begin + 1, to = recs[2].begin + 1;
  // Starting one second in falls back to the key frame at the beginning, so the first recording
  // counts in full. With 50 frames each and 25 per second that is 50 + 50 + 25 = 125.
  const int expected = recs[0].frames + recs[1].frames + perSecond;
  struct Case {
    const char* start;
    uint16_t dataId, endId;
  };
  // The two actions differ only in their packet ids: a playback ends with 1423, a download with a
  // flagged 1426.
  for (const Case& c : {Case{"Start", 1422, 1423}, Case{"DownloadStart", 1426, 1426}}) {
    SCOPED_TRACE(c.start);
    Client m;
    ASSERT_EQ(100, Claim(m, 1424, byTime("Claim", from, to))->Ret());
    ASSERT_EQ(100, Command(1420, byTime(c.start, from, to))->Ret());
    bool end = false;
    const std::string bytes = ReadStream(m, c.dataId, c.endId, nullptr, &end);
    EXPECT_TRUE(end);
    std::vector<MediaFrame> frames;
    ASSERT_TRUE(ParseFrames(bytes, frames, nullptr));
    int w = 0, h = 0;
    EXPECT_EQ(expected, DecodeH264(frames, &w, &h));
  }
  // Nothing recorded in the span: refused.
  Client m;
  // The span lies in the gap between two recordings. The claim still succeeds, and only the start
  // is refused.
  ASSERT_EQ(100, Claim(m, 1424, byTime("Claim", recs[0].end + 1, recs[1].begin))->Ret());
  EXPECT_NE(100, Command(1420, byTime("DownloadStart", recs[0].end + 1, recs[1].begin))->Ret());

  // The search lists each file's length in KB, rounded up.
  const std::string range = "\"BeginTime\":\"" + text(recs[0].begin) + "\",\"EndTime\":\"" + text(recs[2].end) + "\"";
  auto r = Command(1440, std::string("{\"Name\":\"OPFileQuery\",\"OPFileQuery\":{") + range +
                             ",\"Channel\":0,\"DriverTypeMask\":\"0x0000FFFF\",\"Event\":\"*\",\"StreamType\":"
                             "\"0x00000000\",\"Type\":\"h264\"}}");
  ASSERT_TRUE(r);
  char len[32];
  // Adding 1023 before dividing rounds up: 1024 bytes give 1, 1025 give 2. The text has eight
  // upper-case hex digits.
  std::snprintf(len, sizeof len, "\"FileLength\":\"0x%08X\"", unsigned((recs[0].bytes + 1023) / 1024));
  EXPECT_NE(std::string::npos, r->Member("OPFileQuery").find(len)) << r->Member("OPFileQuery");
}

TEST_F(SimDeviceMediaTest, PlaybackChannelsShareOneLink) {
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 8; });
  const auto recs = dev_->Recordings();
  Client p;
  ASSERT_EQ(100, Claim(p, 1424, PlayBack("Claim", recs[0].fileName))->Ret());
  // One claim covers both starts; the channel in each request's header comes back on the packets
  // of its stream.
  ASSERT_EQ(100, Command(1420, PlayBack("Start", recs[0].fileName), 0)->Ret());
  ASSERT_EQ(100, Command(1420, PlayBack("Start", recs[2].fileName), 1)->Ret());
  // Both streams arrive on the one link, told apart by the header channel.
  std::map<int, std::string> bytes;
  int ends = 0;
  while (ends < 2) {
    auto k = p.Recv(xs::DeadlineMs(5000));
    ASSERT_TRUE(k);
    // Each stream sends its own end marker, so the loop has to see two before it stops.
    if (k->id == 1423) {
      EXPECT_EQ(1, k->end);
      ++ends;
      continue;
    }
    ASSERT_EQ(1422, k->id);
    // Packets of the two streams may alternate, so each channel needs its own buffer; joined in
    // one, the frames would be torn apart.
    bytes[k->channel] += k->body;
  }
  ASSERT_EQ(2u, bytes.size());
  for (int ch : {0, 1}) {
    std::vector<MediaFrame> frames;
    ASSERT_TRUE(ParseFrames(bytes[ch], frames, nullptr));
    int w = 0, h = 0;
    // Channel 1 plays the third recording but is held to the first one's count, which relies on
    // the recordings having equally many frames.
    EXPECT_EQ(recs[0].frames, DecodeH264(frames, &w, &h)) << "channel " << ch;
  }
  EXPECT_FALSE(p.closed()) << "the playback link stays for the next start";

  // Pause holds a stream; stop ends it.
  ASSERT_EQ(100, Command(1420, PlayBack("Start", recs[0].fileName), 3)->Ret());
  ASSERT_TRUE(p.RecvId(1422));
  ASSERT_EQ(100, Command(1420, PlayBack("Pause", recs[0].fileName), 3)->Ret());
  // Packets sent before the pause took effect may still be under way. They are read off until 200
  // ms pass in silence, and only then does the next check count.
  while (p.Recv(200)) {
  }
  EXPECT_FALSE(p.Recv(300));
  ASSERT_EQ(100, Command(1420, PlayBack("Continue", recs[0].fileName), 3)->Ret());
  EXPECT_TRUE(p.RecvId(1422));
  ASSERT_EQ(100, Command(1420, PlayBack("Stop", recs[0].fileName), 3)->Ret());
  while (p.Recv(200)) {
  }
  EXPECT_FALSE(p.Recv(300));
}

// A device whose playback stops in the two ways a client cannot see from the command link: the
// stream hangs with its media link open (after a while, or when the test says), and the media
// link closes alone while the command link answers on; after that, for the time set, no claim of
// the session is answered, then the command link closes too. A stream asked again after a hang
// is served at once.
TEST_F(SimDeviceMediaTest, APlaybackStopsWithTheCommandLinkUp) {
  const auto recs = dev_->Recordings();
  for (bool byCall : {false, true}) {
    SCOPED_TRACE(byCall ? "stalled by the test" : "stalled after a while");
    dev_->UpdateBehaviour([byCall](simdevice::Behaviour& b) {
      b.playbackSpeed = 1;
      // Zero turns the timer off, so in the second round only the StallPlaybacks() call hangs the
      // stream.
      b.stallPlaybackAfterMs = byCall ? 0 : 400;
    });
    // Both rounds use the same device and its counters keep growing, so the stall is seen as a
    // rise over this value.
    const int stalled = dev_->GetCounters().playbacksStalled;
    Client p;
    ASSERT_EQ(100, Claim(p, 1424, PlayBack("Claim", recs[0].fileName))->Ret());
    ASSERT_EQ(100, Command(1420, PlayBack("Start", recs[0].fileName))->Ret());
    ASSERT_TRUE(p.RecvId(1422)) << p.Saw();
    if (byCall) dev_->StallPlaybacks();
    ASSERT_TRUE(dev_->WaitFor([&](const simdevice::Counters& c) { return c.playbacksStalled > stalled; }));
    while (p.Recv(200)) {
    }
    EXPECT_FALSE(p.Recv(300)) << "sent after it hung";
    EXPECT_FALSE(p.closed()) << "the hung stream's link closed";
    // Asked again, it streams.
    dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.stallPlaybackAfterMs = 0; });
    ASSERT_EQ(100, Command(1420, PlayBack("Start", recs[0].fileName))->Ret());
    EXPECT_TRUE(p.RecvId(1422)) << p.Saw();
    // Leaves no stream running when the next round claims a new link.
    ASSERT_EQ(100, Command(1420, PlayBack("Stop", recs[0].fileName))->Ret());
  }

  dev_->UpdateBehaviour([](simdevice::Behaviour& b) {
    // The three times have to be in step: claims go unanswered for 3000 ms, and the command link
    // must last longer than that, here 6000 ms, so that a later claim can still be answered.
    b.closeMediaAfterMs = 300;
    b.mediaDownMs = 3000;
    b.commandAfterMediaMs = 6000;
  });
  Client m;
  ASSERT_EQ(100, Claim(m, 1424, PlayBack("Claim", recs[0].fileName))->Ret());
  ASSERT_EQ(100, Command(1420, PlayBack("Start", recs[0].fileName))->Ret());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(xs::DeadlineMs(5000));
  while (!m.closed() && std::chrono::steady_clock::now() < deadline) m.Recv(50);
  ASSERT_TRUE(m.closed()) << "the media link stayed";
  EXPECT_EQ(dev_->GetCounters().mediaClosedAlone, 1);
  // The command link answers on.
  EXPECT_EQ(100, Command(1006, "{\"Name\":\"KeepAlive\"}")->Ret());
  // Its media side is down: a claim now gets no answer ...
  Client down;
  // Connecting still works while the media side is down; only the claim stays without an answer.
  // It is sent by hand because Claim() would report that as a failure.
  ASSERT_TRUE(down.Connect(dev_->Port()));
  down.Send(1424, s_, 32, Json(WithSession(PlayBack("Claim", recs[0].fileName))));
  EXPECT_FALSE(down.RecvId(1425, 300)) << "a claim answered while the media side is down";
  // ... and one after the down time is.
  bool answered = false;
  const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(xs::DeadlineMs(8000));
  // Tries again on a new link each time, waiting up to 500 ms, so the test need not know the exact
  // moment claims are answered again.
  while (!answered && std::chrono::steady_clock::now() < later) {
    Client again;
    ASSERT_TRUE(again.Connect(dev_->Port()));
    again.Send(1424, s_, 32, Json(WithSession(PlayBack("Claim", recs[0].fileName))));
    answered = again.RecvId(1425, 500).has_value();
  }
  EXPECT_TRUE(answered) << "no claim answered after the media side came back";
  // Then the command link closes too.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(xs::DeadlineMs(10000));
  while (!cmd_.closed() && std::chrono::steady_clock::now() < end) cmd_.Recv(50);
  EXPECT_TRUE(cmd_.closed()) << "the command link stayed";
}

// The live twin: the session's first live media link closes alone, at its start (before any
// frame) or a while into it, the command link answering on; the stream asked again on a new link
// streams and stays. A held stream sends nothing with its link open, and goes on when let go.
TEST_F(SimDeviceMediaTest, ALiveMediaLinkClosesAloneOnceAndAHeldStreamWaits) {
  for (int afterMs : {0, 300}) {
    SCOPED_TRACE(afterMs == 0 ? "at its start" : "a while into it");
    // A new session for each: the switch takes a session's first live link.
    ASSERT_TRUE(Login());
    // Here 0 means "close at the start" and -1, set further down, turns the switch off; the other
    // delays in these tests use 0 for off.
    dev_->UpdateBehaviour([afterMs](simdevice::Behaviour& b) { b.closeLiveMediaAfterMs = afterMs; });
    const int closed = dev_->GetCounters().mediaClosedAlone;
    Client m;
    ASSERT_EQ(100, Claim(m, 1413, Monitor("Claim", 0))->Ret());
    ASSERT_EQ(100, Command(1410, Monitor("Start", 0))->Ret());
    // Only the delayed round can see a frame first; at 0 the loop below demands that none comes.
    if (afterMs > 0) EXPECT_TRUE(m.RecvId(1412)) << m.Saw();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(xs::DeadlineMs(5000));
    while (!m.closed() && std::chrono::steady_clock::now() < deadline) {
      const auto got = m.Recv(50);
      if (afterMs == 0) EXPECT_FALSE(got.has_value()) << "a frame before the close";
    }
    ASSERT_TRUE(m.closed()) << "the live media link stayed";
    EXPECT_EQ(dev_->GetCounters().mediaClosedAlone, closed + 1);
    EXPECT_EQ(100, Command(1006, "{\"Name\":\"KeepAlive\"}")->Ret()) << "the command link answers on";
    Client again;
    ASSERT_EQ(100, Claim(again, 1413, Monitor("Claim", 0))->Ret());
    ASSERT_EQ(100, Command(1410, Monitor("Start", 0))->Ret());
    EXPECT_TRUE(again.RecvId(1412)) << again.Saw();
    // The new stream outlives the moment the first one was closed at: frames sent past it.
    const int sent = dev_->GetCounters().liveFramesSent;
    // Frames that cover the closing delay plus 200 ms. At 25 fps that is 5 + 1 = 6 for a delay of
    // 0, and 500 * 25 / 1000 = 12, plus 1, for a delay of 300.
    const int past = (afterMs + 200) * dev_->Clip().fps / 1000 + 1;
    EXPECT_TRUE(dev_->WaitFor([&](const simdevice::Counters& k) { return k.liveFramesSent >= sent + past; },
                              std::chrono::seconds(10)));
    EXPECT_FALSE(again.closed()) << "the stream asked again was closed too";
    EXPECT_EQ(dev_->GetCounters().mediaClosedAlone, closed + 1);
    ASSERT_EQ(100, Command(1410, Monitor("Stop", 0))->Ret());
  }
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) {
    // Without this the held stream, the first live one after the last login's switch was set,
    // would depend on the closing delay as well.
    b.closeLiveMediaAfterMs = -1;
    b.mediaHeld = true;
  });
  Client held;
  ASSERT_EQ(100, Claim(held, 1413, Monitor("Claim", 0))->Ret());
  ASSERT_EQ(100, Command(1410, Monitor("Start", 0))->Ret());
  // The start was answered with 100, so the silence comes from the hold and not from a refusal.
  EXPECT_FALSE(held.Recv(400)) << "a held stream sent";
  EXPECT_FALSE(held.closed());
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.mediaHeld = false; });
  EXPECT_TRUE(held.RecvId(1412)) << held.Saw();
}

TEST_F(SimDeviceMediaTest, Talk) {
  // Used as a format string: the single %s takes the action, so any other percent sign added here
  // would have to be doubled.
  const std::string talk =
      "{\"Name\":\"OPTalk\",\"OPTalk\":{\"Action\":\"%s\",\"AudioFormat\":{\"BitRate\":0,\"EncodeType\":"
      "\"G711_ALAW\",\"SampleBit\":8,\"SampleRate\":8}}}";
  auto body = [&](const char* a) {
    char b[256];
    std::snprintf(b, sizeof b, talk.c_str(), a);
    return std::string(b);
  };
  Client t;
  auto r = Claim(t, 1434, body("Claim"));
  ASSERT_TRUE(r);
  EXPECT_EQ(1435, r->id);
  EXPECT_EQ(100, r->Ret());
  ASSERT_EQ(100, Command(1430, body("Start"))->Ret());
  // The client's sound goes up as bare bytes, while the device's comes down wrapped in a 0xFA
  // media frame, as the parse below expects.
  for (int i = 0; i < 5; ++i) t.Send(1432, s_, 0, std::string(320, '\xD5'));
  auto a = t.RecvId(1433);
  ASSERT_TRUE(a);
  std::vector<MediaFrame> frames;
  ASSERT_TRUE(ParseFrames(a->body, frames, nullptr));
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(0xFA, frames[0].type);
  // Talk packets get no answer to wait for, so the counter shows when all five have arrived.
  // Together they make 5 * 320 = 1600 bytes.
  EXPECT_TRUE(dev_->WaitFor([](const simdevice::Counters& k) { return k.talkPackets == 5; }));
  EXPECT_EQ(5 * 320, dev_->GetCounters().talkBytes);
  ASSERT_EQ(100, Command(1430, body("Stop"))->Ret());
}

TEST_F(SimDeviceMediaTest, PtzSnapshotAlarms) {
  auto r = Command(1400, "{\"Name\":\"OPPTZControl\",\"OPPTZControl\":{\"Command\":\"DirectionUp\",\"Parameter\":{"
                         "\"Channel\":0,\"Preset\":65535,\"Step\":4}}}");
  ASSERT_TRUE(r);
  EXPECT_EQ(1401, r->id);
  EXPECT_EQ(100, r->Ret());
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.ptzRet = 106; });
  EXPECT_EQ(106, Command(1400, "{\"Name\":\"OPPTZControl\"}")->Ret());
  // The refused command is counted too.
  EXPECT_EQ(2, dev_->GetCounters().ptzCommands);
  EXPECT_NE(std::string::npos, dev_->Received(1400)[0].body.find("DirectionUp"));

  r = Command(1560, "{\"Name\":\"OPSNAP\",\"OPSNAP\":{\"Channel\":0}}", 0, 40);
  ASSERT_TRUE(r);
  EXPECT_EQ(1561, r->id);
  // The answer repeats the request's sequence number, here the 40 passed to Command().
  EXPECT_EQ(40u, r->seq);
  ASSERT_GT(r->body.size(), 4u);
  // FF D8 opens every JPEG. The body is the raw picture and not JSON, so Ret() is not used on this
  // answer.
  EXPECT_EQ('\xFF', r->body[0]);
  EXPECT_EQ('\xD8', r->body[1]);
  {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ASSERT_EQ(0, avcodec_open2(ctx, codec, nullptr));
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, int(r->body.size()));
    memcpy(pkt->data, r->body.data(), r->body.size());
    AVFrame* pic = av_frame_alloc();
    EXPECT_EQ(0, avcodec_send_packet(ctx, pkt));
    // A JPEG is complete in itself, so one packet gives its picture at once, with no flush.
    EXPECT_EQ(0, avcodec_receive_frame(ctx, pic));
    EXPECT_EQ(320, pic->width);
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }

  // PushAlarm() returns 0 until the session has asked for alarms with 1500, and 1 after that.
  EXPECT_EQ(0, dev_->PushAlarm()) << "not guarded yet";
  r = Command(1500, "{\"Name\":\"\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(1501, r->id);
  EXPECT_EQ(100, r->Ret());
  EXPECT_EQ(1, dev_->PushAlarm());
  // Alarms arrive unasked on the command link, under the session's number.
  auto a = cmd_.RecvId(1504);
  ASSERT_TRUE(a);
  EXPECT_EQ(s_, a->session);
  EXPECT_NE(std::string::npos, a->Member("AlarmInfo").find("VideoMotion"));
  EXPECT_EQ(1, dev_->PushAlarm("{\"Name\":\"AlarmInfo\",\"AlarmInfo\":{\"Event\":\"LocalIO\"}}"));
  a = cmd_.RecvId(1504);
  ASSERT_TRUE(a);
  EXPECT_NE(std::string::npos, a->Member("AlarmInfo").find("LocalIO"));
  r = Command(1502, "{\"Name\":\"\"}");
  ASSERT_TRUE(r);
  EXPECT_EQ(1503, r->id);
  EXPECT_EQ(0, dev_->PushAlarm());
  // With the second argument true the alarm goes out even though 1502 has ended the guard.
  EXPECT_EQ(1, dev_->PushAlarm("", true));
}

TEST_F(SimDeviceMediaTest, FirmwareUpload) {
  const std::string start = "{\"Name\":\"OPSystemUpgrade\",\"OPSystemUpgrade\":{\"Action\":\"Start\",\"Type\":\"System\"}}";
  auto r = Command(1520, start, 0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(1521, r->id);
  EXPECT_EQ(100, r->Ret());
  const std::string chunk(32768, 'F');
  // Two full chunks and then an empty one with the end flag set, so three chunks are counted but
  // only 2 * 32768 = 65536 bytes.
  for (uint32_t i = 0; i < 3; ++i) {
    const bool last = i == 2;
    cmd_.Send(1522, s_, i, last ? std::string() : chunk, 0, last ? 1 : 0);
    // Each chunk is acknowledged before the next is sent, and the answer repeats its sequence
    // number.
    auto p = cmd_.RecvId(1523);
    ASSERT_TRUE(p) << "chunk " << i;
    EXPECT_EQ(i, p->seq);
    EXPECT_EQ(100, p->Ret());
  }
  std::vector<int> progress;
  // Progress comes unasked after the last chunk. 515 is the final value; the exact list below also
  // pins the order.
  for (;;) {
    auto p = cmd_.Recv();
    ASSERT_TRUE(p);
    ASSERT_EQ(1524, p->id);
    progress.push_back(p->Ret());
    if (p->Ret() == 515) break;
  }
  EXPECT_EQ((std::vector<int>{125, 150, 175, 200, 515}), progress);
  auto n = dev_->GetCounters();
  EXPECT_EQ(3, n.upgradeChunks);
  EXPECT_EQ(65536, n.upgradeBytes);
  EXPECT_EQ(1, n.upgradesCompleted);

  // A refused chunk stops the upload; a chunk without an upgrade is refused too.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.upgradeRefuseChunk = 1; });
  ASSERT_EQ(100, Command(1520, start, 0, 0)->Ret());
  cmd_.Send(1522, s_, 0, chunk);
  EXPECT_EQ(100, cmd_.RecvId(1523)->Ret());
  cmd_.Send(1522, s_, 1, chunk);
  EXPECT_EQ(503, cmd_.RecvId(1523)->Ret());
  cmd_.Send(1522, s_, 2, chunk);
  EXPECT_EQ(503, cmd_.RecvId(1523)->Ret());

  // Refusal of the request itself, and the version request of the second mode.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.upgradeRet = 106; });
  EXPECT_EQ(106, Command(1520, start, 0, 0)->Ret());
  // Put back to the accepting value before the next request is tried.
  dev_->UpdateBehaviour([](simdevice::Behaviour& b) { b.upgradeRet = 100; });
  r = Command(2002, "{\"Name\":\"OPReqVersion\",\"OPReqVersion\":{\"VersionName\":\"fw.bin\",\"Length\":5}}", 0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(2003, r->id);
  int last = 0;
  // No chunk is sent in this mode, yet the same progress packets follow. Silence for 3 seconds
  // also ends the loop, leaving last at the latest value seen, or 0.
  while (auto p = cmd_.RecvId(1524, 3000)) {
    last = p->Ret();
    if (last == 515) break;
  }
  EXPECT_EQ(515, last);
}

}  // namespace
