#pragma once
// Simulated network device: a TCP server on loopback that speaks the device command
// protocol (20-byte header + JSON body) and streams real H.264/G.711 media in the
// device media frame format. Test peer only; shares no code with the SDK.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simdevice {

struct Options {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;  // 0: pick a free port; Port() tells which
  std::string user = "admin";
  std::string password;  // kept only as its login hash
  int channels = 1;
  std::string serialNo = "0123456789abcdef";
  std::string deviceType = "IPC";
  int rsaBits = 2048;
  // Live clip: encoded once (cached per process) and looped.
  int width = 320;
  int height = 176;
  int fps = 25;
  int gop = 50;
  int clipFrames = 100;  // rounded up to a multiple of gop
  bool audio = true;     // one G.711 A-law frame per video frame
  size_t mediaPacketBytes = 32768;  // largest body of a 1412/1422/1426 packet
  // Recordings kept for search, playback and download, made of the same clip.
  int recordings = 3;
  int recordingSeconds = 4;
  time_t recordingsStart = 0;  // 0: today 10:00:00 local time
  int fileQueryPage = 0;       // most files in one search answer, 0: all of them
  // Backlog (bytes queued on a live link) above which live frames are skipped until
  // the next key frame, as a device with a slow client does.
  size_t liveBacklogLimit = 8u << 20;
};

// The reply-fault switch: the answers to one kind of request (a configuration's by its name)
// spoiled in one way, as broken or hostile firmware sends them.
enum class ReplyKind {
  ConfigRead,   // configuration reads by name ("SystemInfo" among them)
  ConfigWrite,  // configuration writes by name
  Ptz,          // 1400 "OPPTZControl"
  FileQuery,    // the file list, 1440 "OPFileQuery"
  MinuteMap,    // the day's minute map, 1444 (a binary answer)
};
enum class Fault {
  Off,          // answered as it is (not "None": X11's headers make that a macro)
  NotJson,      // the answer's text cut off half-way (the minute map: a plain text)
  Missing,      // without the values asked: no member of the name; files without "FileName"; no
                // "Ret" (writes, PTZ); a JSON answer in place of the minute map
  Null,         // the values null; "Ret": null
  EmptyObject,  // the values {}; the whole answer {} where it has no values
  EmptyList,    // the values []; the whole answer []
  EmptyString,  // the values ""; "Ret": ""; a minute map of no bytes
  WrongType,    // every value of the other kind: numbers as a text from which no reader reads a
                // number ("none"), other texts as their length, switches as "true"/"false"; "Ret":
                // true; the minute map as a JSON text
  OutOfRange,   // every number n as -(n + 1000) and every "0x" word with a ninth digit before its
                // eight (an address "0x10100007F"); "Ret": -100; a minute map longer than any
  NaN,          // the first number (else the first text) written NaN, which is no JSON
  ShortList,    // lists cut to `count` entries (default: one short of the channels); the minute
                // map cut to `count` bytes (default: half a channel's block). Answers without a
                // list are answered as they are.
  Refused,      // "Ret" `ret` and no values
  Slow,         // the answer waits `ms`
  Cut,          // the link closes when the request arrives, unanswered
};
struct ReplyFault {
  Fault kind = Fault::Off;
  int ret = 106;     // Refused
  int ms = 30000;    // Slow
  int count = -1;    // ShortList
};
struct ReplyFaultRule {
  ReplyKind request = ReplyKind::ConfigRead;
  std::string name;  // configurations: "X" (also "X.[n]") or "X.[n]"; empty: every name
  ReplyFault fault;
};
// "read[:NAME]=KIND[:N]" (requests read, write, ptz, file-query, minute-map; kinds not-json,
// missing, null, empty-object, empty-list, empty-string, wrong-type, out-of-range, nan,
// short-list[:COUNT], refused[:RET], slow[:SECONDS], cut) as a rule; false when it is none.
bool ParseReplyFault(const std::string& text, ReplyFaultRule* out);
const char* FaultName(Fault f);

// How the device writes the numbers of its answers (configurations, the login reply, the file
// list, commands): devices write any number as a JSON number, a decimal text or a "0x" text.
enum class NumberForm {
  AsKept,   // as the store holds them (JSON numbers, "0x" words where devices commonly use them)
  Number,   // every number a JSON number
  Decimal,  // every number a decimal text ("25"), "Ret" too
  Hex,      // every number a "0x" text of eight upper-case digits ("0x00000019"); "Ret" stays a
            // number (no reader takes a "0x" Ret)
  Mix,      // each member in one of the three, chosen by `numberSeed` and the member's place
};
// "number", "decimal", "hex", "mix[:SEED]", "kept"; false for any other text.
bool ParseNumberForm(const std::string& text, NumberForm* form, uint32_t* seed);
const char* NumberFormName(NumberForm f);
// The answer object `answer` (a whole reply: "Name", "Ret", the values) with its numbers in the
// form asked. Texts that name something (serial numbers, names, keys, channel titles) and
// addresses ("0x" words that hold an IPv4 address) keep their form; so does "SessionID".
void WriteNumbers(void* answer /* cJSON* */, NumberForm form, uint32_t seed);

// Other spellings of a number that devices write and readers take, applied member by member
// after the form: the number n held as "+n", " n", "n ", "nab" (a tail after the digits),
// "0X%08X" (a capital X), or a switch's 0 and 1 as false and true. `Twice` gives the member
// twice, a value the device does not hold (n + 9000) before the one it holds.
enum class Spelling { Plus, BlankBefore, BlankAfter, Tail, UpperHex, Boolean, Twice };
struct SpellingRule {
  Spelling spelling = Spelling::Plus;
  std::string config;  // "X" (also "X.[n]"); empty: every configuration
  std::string member;  // a member's name anywhere in it; empty: every number
};
// "KIND[:CONFIG[/MEMBER]]" with KIND plus, blank-before, blank-after, tail, upper-hex, boolean or
// twice; false for anything else.
bool ParseSpelling(const std::string& text, SpellingRule* out);
const char* SpellingName(Spelling s);
// The answer object `answer` with the rules that match it applied (its "Name" names the
// configuration). "Ret" and the texts that keep their form (WriteNumbers) are left alone.
void WriteSpellings(void* answer /* cJSON* */, const std::vector<SpellingRule>& rules);

// Behaviour switches; all may be changed while the device runs.
struct Behaviour {
  int replyDelayMs = 0;       // every reply on the command link waits this long
  int delayOnlyMsgId = 0;     // non-zero: only replies to this request id wait
  int replySeqOffset = 0;     // added to the echoed sequence of command-link replies (-4..3 still match)
  int dropOnMsgId = 0;        // non-zero: a packet with this id closes its link unanswered
  int loginRefuseRet = 0;     // non-zero: every login is answered with this "Ret"
  int closeSessionAfterMs = 0;  // above 0: a session's links close this long after its login
  // Which of a closing session's links goes first: both at once (the command link, its media
  // links with it), the media links and closeSessionGapMs later the command link, or the command
  // link and the media links that long after it (any gap; EndSessions() and CloseLinks() choose
  // the moment).
  enum class CloseOrder { Together, MediaFirst, CommandFirst };
  CloseOrder closeSessionOrder = CloseOrder::Together;
  int closeSessionGapMs = 500;
  int loginPadBytes = 0;      // a successful login reply grows by secret members to this size
  // Shorthand of the switch (Fault::ShortList on the minute map): at or above 0 the minute-map
  // answer (1445) has this many bytes instead of its 728 (0: no body; cut, or padded with
  // zeros): an answer that holds no map, or one longer than any.
  int minuteMapBytes = -1;
  // Non-empty: the JSON value text of the login reply's "ChannelNum" / "ExtraChannel" (a
  // hostile device's: "9223372036854775808", "-1"), instead of the channel count and 0.
  std::string loginChannelNum;
  std::string loginExtraChannel;
  bool requireRsa = false;    // a login without RSA gets "Ret" 124
  bool refuseEncoding = false;  // every login, RSA or not, gets "Ret" 124
  int encryptInfoRet = 100;   // "Ret" of the 1011 reply
  bool badPublicKey = false;  // 1011 "PublicKey" without the comma
  bool answerKeepAlive = true;
  bool silent = false;        // read everything, answer nothing
  bool sleeping = false;      // close every new connection at once
  bool answerClaims = true;   // false: claims (1413/1424/1434) get no reply
  int claimRet = 100;
  int mediaStartRet = 100;    // "Ret" of 1411/1421/1431 for a start
  int ptzRet = 100;
  int upgradeRet = 100;       // "Ret" of 1521/2003/2019
  int upgradeRefuseChunk = -1;  // chunk index answered with "Ret" 503
  int upgradeStepMs = 20;     // pace of the device's own progress (phase 1)
  // Recorded media goes as fast as the link takes and the player's "Pause"/"Continue" allow, as
  // devices send it. Above 0: a playback is paced at this many times real time instead (for
  // tests that need a stream that lasts); downloads are never paced.
  double playbackSpeed = 0;
  // Above 0: every playback stops sending this long after it starts, its media link left open
  // (a device whose stream hangs); a stop or a new start of it is served as usual.
  int stallPlaybackAfterMs = 0;
  // Above 0: every playback's media link is closed this long after its first playback starts
  // (a seek's restart on it does not put it off), the command link kept (a device that drops its
  // media side alone). For mediaDownMs after that the
  // session's new media links get no answer to their claims (0: served at once), and
  // commandAfterMediaMs after it the session's command link closes too (0: it stays).
  int closeMediaAfterMs = 0;
  int mediaDownMs = 0;
  int commandAfterMediaMs = 0;
  // At or above 0: the first live media link of each session is closed this long after its
  // stream starts (0: as it starts, before its first frame), the command link kept; the live
  // streams the session asks for again on new links stay. mediaDownMs and commandAfterMediaMs
  // follow it as they follow a playback's. -1: never.
  int closeLiveMediaAfterMs = -1;
  // While set, started live streams and playbacks send nothing, their links open (a stream held
  // before its first frame, or stalled); cleared, they go on.
  bool mediaHeld = false;
  // At or above 0: mediaHeld holds only this channel's streams (one stream of several stalls).
  int mediaHeldChannel = -1;
  // Firmware the device knows of: the "OPVersionList" array of its 2001 answer, and the
  // "OPVersionRep" object of its 2017 answer (empty: the member is left out).
  std::string versionList = "[]";
  std::string versionRep;
  int pictureRet = 100;         // non-100: an "OPCompressPic" command is refused with this "Ret"
  // The reply-fault switch: each rule spoils the answers to its request kind and name (the
  // first rule of the name, then of the plain name of "X.[n]", then of every name).
  std::vector<ReplyFaultRule> replyFaults;
  // Sets the rule of a request kind and name (Fault::Off removes it).
  void SetReplyFault(ReplyKind request, const std::string& name, ReplyFault fault);
  // Shorthands of the switch, kept for their users: every configuration read answered "Ret" 100
  // without the values asked (Fault::Missing), and lists cut to this many entries
  // (Fault::ShortList; 0 or more).
  bool configWithoutValues = false;
  int configListLimit = -1;
  // How numbers are written (the default: as the store keeps them).
  NumberForm numberForm = NumberForm::AsKept;
  uint32_t numberSeed = 1;
  // Spellings of numbers beyond the form, member by member (after numberForm).
  std::vector<SpellingRule> spellings;
  // Every JSON answer's text in GB 18030 instead of UTF-8, as older devices write (what the
  // device is sent it reads in either).
  bool gb18030 = false;
  // Non-zero: a fisheye camera. Every live key frame follows a lens record (information frame
  // of kind 4: lens type, circle centre, radius, picture size); types 1 and 2 are 360-degree
  // lenses, others 180-degree ones.
  int fisheyeLens = 0;
};

struct Counters {
  int connections = 0;        // accepted TCP connections
  int openConnections = 0;
  int protocolErrors = 0;     // framing errors (bad head byte, oversized body)
  int logins = 0;             // successful logins
  int rsaLogins = 0;          // successful logins with RSA fields
  int loginsRefused = 0;
  int encryptInfoRequests = 0;  // 1010
  int keepAlives = 0;         // 1006 received
  int configGets = 0;
  int configSets = 0;
  int commands = 0;           // every JSON request on a command link after login
  int claims = 0;
  int mediaStarts = 0;
  int mediaStops = 0;
  int liveFramesSent = 0;     // video frames on live links
  int liveKeyFramesSent = 0;
  int liveFramesSkipped = 0;
  int audioFramesSent = 0;
  int64_t mediaBytesSent = 0;
  int playbackFramesSent = 0;
  int playbacksStalled = 0;   // playbacks that stopped sending with their link open
  int mediaClosedAlone = 0;   // live and playback media links closed with the command link kept
  int downloadsFinished = 0;
  int mediaHeartBeats = 0;    // 0x00 heart-beat bytes on claimed media links
  int talkPackets = 0;        // 1432 received
  int64_t talkBytes = 0;
  int ptzCommands = 0;
  int snapshots = 0;
  int alarmGuards = 0;
  int alarmUnguards = 0;
  int alarmsPushed = 0;
  int fileQueries = 0;
  int faultsServed = 0;       // answers spoiled (or links cut) by the reply-fault switch
  int upgradeRequests = 0;
  int upgradeChunks = 0;      // 1522 received, the final empty one included
  int64_t upgradeBytes = 0;
  int upgradesCompleted = 0;
  int versionQueries = 0;     // 2000 and 2016
  int pictures = 0;           // "OPCompressPic" commands answered with a picture
};

// One packet the device received (media and firmware bodies are not kept).
struct ReceivedPacket {
  uint16_t msgId = 0;
  uint32_t sessionId = 0;
  uint32_t seq = 0;
  uint8_t channel = 0;
  uint8_t endFlag = 0;
  uint32_t bodyLength = 0;
  std::string body;  // JSON text without its NUL; empty for raw bodies
};

struct Recording {
  std::string fileName;
  time_t begin = 0;
  time_t end = 0;
  size_t bytes = 0;   // the file's size; the record search lists it in KB, rounded up
  int frames = 0;
};

struct ClipInfo {
  int width = 0;
  int height = 0;
  int fps = 0;
  int gop = 0;
  int frames = 0;
  size_t h264Bytes = 0;
};

class SimDevice {
 public:
  explicit SimDevice(Options options = {});
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // Encodes the media (cached per process), makes the RSA key, binds and starts the
  // server thread. 0 on success, else a negative errno-style code.
  int Start();
  void Stop();
  uint16_t Port() const;

  void SetBehaviour(const Behaviour& b);
  Behaviour GetBehaviour() const;
  void UpdateBehaviour(const std::function<void(Behaviour&)>& change);
  void SetCredentials(const std::string& user, const std::string& password);

  // Closes every connection (command and media) at once.
  void DropLinks();
  // Ends every session now as closeSessionAfterMs would: its links in closeSessionOrder,
  // closeSessionGapMs apart.
  void EndSessions();
  // One kind of link of every session, closed now: the media links (the command link keeps the
  // session), or the command link (its media links stay open and keep streaming until they are
  // closed too). Two calls close a session's links at moments the caller chooses. A channel at
  // or above 0 closes only the media links claimed for that channel (one stream of several).
  enum class LinkKind { Media, Command };
  void CloseLinks(LinkKind kind, int channel = -1);
  // No request is on its way to the device, half read, or waiting for a reply held back by a
  // delay, no reply of its is half written and no connection waits to be accepted (media it
  // streams does not count). A test that moves a virtual clock moves it only while the device
  // is quiet, so a slow machine never lets virtual time run ahead of an exchange.
  bool Quiet() const;
  // Every running playback stops sending now, its media link left open (as stallPlaybackAfterMs
  // would); a stop or a new start of it is served as usual.
  void StallPlaybacks();
  // Sends a 1504 alarm report to every logged-in session (only guarded ones unless
  // toAll); an empty body sends a motion-detection report. Returns sessions reached.
  int PushAlarm(const std::string& jsonBody = "", bool toAll = false);

  Counters GetCounters() const;
  std::vector<ReceivedPacket> Received() const;
  std::vector<ReceivedPacket> Received(uint16_t msgId) const;
  void ClearReceived();
  // Waits until pred(counters) holds or the time runs out (raised under sanitizers and in CI, see
  // XsDeadline.h); true when it held.
  bool WaitFor(const std::function<bool(const Counters&)>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Configuration store ("Name" → JSON value text).
  std::string GetConfig(const std::string& name) const;
  void SetConfig(const std::string& name, const std::string& jsonValue);
  // A read of the configuration `name` ("X.[n]" or "X") is answered with exactly these body
  // bytes (and a NUL after them), whatever the store holds: the replies a device with broken
  // firmware or a hostile one may send (an escaped NUL, bytes that are not UTF-8, nesting
  // without end). An empty body ends it. The name "OPPTZControl" does the same for the
  // replies to PTZ commands.
  void SetRawConfigReply(const std::string& name, const std::string& body);

  // A write of the configuration `name` (exactly as the request names it) is answered with these
  // body bytes and a NUL ("ERROR 500", junk) and stores nothing. An empty body ends it.
  void SetRawWriteReply(const std::string& name, const std::string& body);

  std::string PublicKeyText() const;  // "modulus,exponent" in hex, as 1011 sends it
  ClipInfo Clip() const;
  std::vector<Recording> Recordings() const;
  std::vector<uint8_t> SnapshotJpeg() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Microseconds of CLOCK_MONOTONIC: the clock of the send stamps.
int64_t MonotonicUs();

// Every video frame sent carries its send time as an H.264 SEI message of type 5
// (user data unregistered) placed before the first slice of the payload: a 16-byte
// id followed by 24 ASCII hex digits, 16 of the CLOCK_MONOTONIC send time in
// microseconds and 8 of the device's running frame number. FindSendStamp scans an
// Annex B payload (or a whole media frame) for it.
bool FindSendStamp(const uint8_t* data, size_t len, int64_t* sendUs, uint32_t* frameNo = nullptr);

// Password hash used by the login: 8 characters from the MD5 of the password.
std::string LoginPasswordHash(const std::string& password);

// What a device with video analysis and/or 433 MHz wireless alarms announces in
// "SystemFunction"; with wireless, a door magnet ("Front") and a smoke detector ("Kitchen") are
// paired and the sensor alarm's linkage is set up. Call after Start().
void AnnounceCapabilities(SimDevice& dev, bool analysis, bool wireless);

// The device's own name, "MachineName" of "General.General" (any text, Chinese too). Call after
// Start().
void NameDevice(SimDevice& dev, const std::string& name);

}  // namespace simdevice
