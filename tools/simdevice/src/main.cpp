// Runs one simulated device until SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <cjson/cJSON.h>

#include "simdevice/SimDevice.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {
// The handlers do nothing but set these flags; the loop in main acts on them. Closing links or
// printing inside a handler would not be async-signal-safe.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_drop = 0;
volatile std::sig_atomic_t g_end = 0;
void OnSignal(int) { g_stop = 1; }

// Prints the help and returns, so the caller picks the exit code: 0 when help was asked for, 2 for
// a bad command line.
void Usage() {
  std::printf(
      "usage: simdevice [--port N] [--bind ADDR] [--user U] [--password P] [--channels N]\n"
      "                 [--size WxH | --1080p] [--require-rsa] [--no-keepalive]\n"
      "                 [--refuse-login RET] [--delay MS] [--alarm-every S] [--fisheye LENS]\n"
      "                 [--analysis] [--wireless] [--recording-seconds S] [--real-time | --playback-speed X]\n"
      "                 [--close-sessions-after S] [--media-first | --command-first [--close-gap MS]]\n"
      "                 [--stall-playback-after S] [--close-media-after S] [--close-live-media-after S]\n"
      "                 [--media-down S] [--command-after-media S]\n"
      "                 [--fault REQUEST[:NAME]=FAULT[:N]]... [--minute-map-bytes N]\n"
      "                 [--config-without-values] [--config-list-limit N]\n"
      "                 [--numbers number|decimal|hex|mix[:SEED]] [--spell KIND[:CONFIG[/MEMBER]]]...\n"
      "                 [--gb18030] [--device-name NAME] [--config NAME=JSON]...\n"
      "--analysis: announces video analysis (its rules are kept either way);\n"
      "--fault: the answers to REQUEST (read, write, ptz, file-query, minute-map; read and write of\n"
      "  the configuration NAME only, else of every name) spoiled with FAULT: not-json, missing, null,\n"
      "  empty-object, empty-list, empty-string, wrong-type, out-of-range, nan, short-list[:COUNT],\n"
      "  refused[:RET] (106), slow[:SECONDS] (30), cut (the link closes). Repeat for more rules, e.g.\n"
      "  --fault read:General.General=empty-object --fault file-query=not-json --fault read=out-of-range;\n"
      "--numbers: how the answers write every number: JSON numbers, decimal texts (\"25\"), \"0x\" texts\n"
      "  (\"0x00000019\"), or each member in one of the three by a seeded choice (mix, mix:SEED);\n"
      "  without it, as the device keeps them (numbers, and \"0x\" words where devices use them);\n"
      "--spell: other spellings of the numbers readers take, after --numbers: plus (\"+25\"),\n"
      "  blank-before (\" 25\"), blank-after (\"25 \"), tail (\"25ab\"), upper-hex (\"0X00000019\"), boolean (0\n"
      "  and 1 as false and true), twice (the member given twice, a value the device does not hold first),\n"
      "  in every configuration, in CONFIG, or in its member MEMBER only, e.g. --spell plus:Record\n"
      "  --spell tail:General.General/AutoLogout;\n"
      "--gb18030: every JSON answer in GB 18030, as older devices write; --device-name: the device's\n"
      "  own name (\"MachineName\" of General.General);\n"
      "--config-without-values: the same as --fault read=missing;\n"
      "--config-list-limit N: the same as --fault read=short-list:N;\n"
      "--wireless: announces 433 MHz wireless alarms, with a door magnet and a smoke detector paired;\n"
      "--recording-seconds: the length of each of the three recordings (1 to 600, default 4);\n"
      "--config NAME=JSON: the configuration NAME holds JSON instead of its default (a device whose\n"
      "  values contradict each other, e.g. --config 'StorageInfo=[{...\"RemainSpace\":\"0x9000\",\n"
      "  \"TotalSpace\":\"0x4000\"...}]'); repeat for more names;\n"
      "--real-time: recordings play back at real time, as a device that cannot send them faster\n"
      "  (--playback-speed X: at X times real time, 1/16 to 16); downloads still go at full speed.\n"
      "--close-sessions-after S: every session's links are closed S seconds after its login (1 to 3600);\n"
      "  --media-first: its media links, and half a second later its command link; --command-first: the\n"
      "  other way round (without either: the command link and its media links at once);\n"
      "  --close-gap MS: that many milliseconds between the two instead (0 to 600000).\n"
      "  kill -USR2 ends every session now, its links in that order and gap.\n"
      "--stall-playback-after S: every playback stops sending S seconds after it starts, its media link\n"
      "  left open (0.1 to 3600; a stop or a new start of it is served);\n"
      "--close-media-after S: every playback's media link is closed S seconds after it starts, the\n"
      "  command link kept (0.1 to 3600); --media-down S: for S seconds after that the session's new\n"
      "  media links get no answer to their claims; --command-after-media S: S seconds after it the\n"
      "  command link closes too (without it, it stays).\n"
      "--close-live-media-after S: the first live media link of each session is closed S seconds after\n"
      "  its stream starts (0 to 3600; 0: before its first frame), the command link kept; the stream\n"
      "  asked again on a new link stays. --media-down and --command-after-media follow it too.\n"
      "--minute-map-bytes N: the day's minute map is answered with N bytes (0 to 65536; 0: no body),\n"
      "  the same as --fault minute-map=short-list:N.\n"
      "Password may also come from SIMDEVICE_PASSWORD.\n");
}
}  // namespace

// Reads the command line into o (fixed when the device is built) and b (its behaviour), starts the
// device, then polls the signal flags and counters until told to stop. Returns 0 after a normal
// stop or a request for help, 1 when the device cannot start and 2 for bad arguments.
int main(int argc, char** argv) {
  simdevice::Options o;
  simdevice::Behaviour b;
  int alarmEvery = 0;
  bool analysis = false, wireless = false;
  // Held back until the device exists, since SetConfig is a call on it.
  std::vector<std::pair<std::string, std::string>> configs;
  std::string deviceName;
  // Read before the arguments, so that --password overrides the environment.
  if (const char* p = std::getenv("SIMDEVICE_PASSWORD")) o.password = p;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the value that follows an option. It moves the loop's own i, so the value is not read
    // as an option on the next turn; an option at the very end of the line has no value and ends
    // the program with 2. Call it once per option, as each call uses up an argument.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") o.port = uint16_t(std::atoi(next()));
    else if (a == "--bind") o.bindAddress = next();
    else if (a == "--user") o.user = next();
    else if (a == "--password") o.password = next();
    else if (a == "--channels") o.channels = std::atoi(next());
    else if (a == "--size") {
      // Both numbers must be read: "1280x720" gives 2 and passes, "1280" gives 1 and is refused.
      // The comma operator prints the help, then yields 2 as the result of main.
      if (std::sscanf(next(), "%dx%d", &o.width, &o.height) != 2) return Usage(), 2;
    } else if (a == "--1080p") {
      // Writes the same two fields as --size, so the later of the two options wins.
      o.width = 1920;
      o.height = 1080;
    } else if (a == "--require-rsa") b.requireRsa = true;
    else if (a == "--no-keepalive") b.answerKeepAlive = false;
    else if (a == "--config-without-values") b.configWithoutValues = true;
    else if (a == "--config-list-limit") {
      b.configListLimit = std::atoi(next());
      if (b.configListLimit < 0) return Usage(), 2;
    }
    else if (a == "--fault") {
      simdevice::ReplyFaultRule r;
      if (!simdevice::ParseReplyFault(next(), &r)) return Usage(), 2;
      b.SetReplyFault(r.request, r.name, r.fault);
    }
    else if (a == "--spell") {
      simdevice::SpellingRule r;
      if (!simdevice::ParseSpelling(next(), &r)) return Usage(), 2;
      // Rules pile up in command-line order, one for each --spell.
      b.spellings.push_back(r);
    }
    else if (a == "--gb18030") b.gb18030 = true;
    else if (a == "--device-name") deviceName = next();
    else if (a == "--numbers") {
      if (!simdevice::ParseNumberForm(next(), &b.numberForm, &b.numberSeed)) return Usage(), 2;
    }
    else if (a == "--refuse-login") b.loginRefuseRet = std::atoi(next());
    else if (a == "--delay") b.replyDelayMs = std::atoi(next());
    else if (a == "--alarm-every") alarmEvery = std::atoi(next());
    else if (a == "--fisheye") b.fisheyeLens = std::atoi(next());
    else if (a == "--analysis") analysis = true;
    else if (a == "--wireless") wireless = true;
    else if (a == "--real-time") b.playbackSpeed = 1;
    else if (a == "--close-sessions-after") {
      const int sec = std::atoi(next());
      // Text that is not a number becomes 0 in atoi and is refused here. The upper limit also
      // keeps the product small: 3600 s is 3600000 ms, well inside an int.
      if (sec < 1 || sec > 3600) return Usage(), 2;
      b.closeSessionAfterMs = sec * 1000;
    }
    else if (a == "--media-first") b.closeSessionOrder = simdevice::Behaviour::CloseOrder::MediaFirst;
    else if (a == "--command-first") b.closeSessionOrder = simdevice::Behaviour::CloseOrder::CommandFirst;
    else if (a == "--close-gap") {
      b.closeSessionGapMs = std::atoi(next());
      if (b.closeSessionGapMs < 0 || b.closeSessionGapMs > 600000) return Usage(), 2;
    }
    else if (a == "--stall-playback-after" || a == "--close-media-after" || a == "--media-down" ||
             a == "--command-after-media" || a == "--close-live-media-after") {
      // These five options share one reader because each takes seconds with a fraction. The name
      // in a is compared again below to choose the field.
      const double sec = std::atof(next());
      // The two playback options need at least 0.1 s; the other three may be 0, which for
      // --close-live-media-after means before the first frame.
      const bool after = a == "--stall-playback-after" || a == "--close-media-after";
      // Written as a negated range so that "nan", which atof accepts, is refused: each comparison
      // with it is false.
      if (!(sec >= (after ? 0.1 : 0) && sec <= 3600)) return Usage(), 2;
      // Fractions of a millisecond are cut off: 2.5 s gives 2500, 0.0004 s gives 0.
      const int ms = (int)(sec * 1000);
      if (a == "--stall-playback-after") b.stallPlaybackAfterMs = ms;
      else if (a == "--close-media-after") b.closeMediaAfterMs = ms;
      else if (a == "--close-live-media-after") b.closeLiveMediaAfterMs = ms;
      else if (a == "--media-down") b.mediaDownMs = ms;
      else b.commandAfterMediaMs = ms;
    }
    else if (a == "--minute-map-bytes") {
      b.minuteMapBytes = std::atoi(next());
      if (b.minuteMapBytes < 0 || b.minuteMapBytes > 65536) return Usage(), 2;
    }
    else if (a == "--playback-speed") {
      b.playbackSpeed = std::atof(next());
      // The same negated form as for the seconds above, to refuse "nan" as well.
      if (!(b.playbackSpeed >= 1.0 / 16 && b.playbackSpeed <= 16)) return Usage(), 2;
    } else if (a == "--config") {
      const std::string v = next();
      // Only the first '=' divides name from value, so the JSON may hold more of them. An empty
      // name is refused; an empty value gets past this test but fails to parse below.
      const size_t eq = v.find('=');
      if (eq == 0 || eq == std::string::npos) return Usage(), 2;
      // Parsed only to report bad JSON before the device starts. The tree is freed at once and the
      // text itself is what gets passed on.
      cJSON* json = cJSON_Parse(v.c_str() + eq + 1);
      if (!json) {
        std::fprintf(stderr, "simdevice: --config %s: not JSON\n", v.substr(0, eq).c_str());
        return 2;
      }
      cJSON_Delete(json);
      configs.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--recording-seconds") {
      o.recordingSeconds = std::atoi(next());
      if (o.recordingSeconds < 1 || o.recordingSeconds > 600) return Usage(), 2;
    }
    else {
      Usage();
      // Reached by an unknown option as well as by a request for help; only the latter counts as
      // success.
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  // Keeps libav's warnings and progress notes out of the output, leaving errors and worse.
  av_log_set_level(AV_LOG_ERROR);
  simdevice::SimDevice dev(o);
  // Set before Start, so the behaviour is in place before the device begins to serve.
  dev.SetBehaviour(b);
  int rc = dev.Start();
  // A negative result is an errno value with its sign turned, hence -rc for strerror.
  if (rc < 0) {
    std::fprintf(stderr, "simdevice: cannot start (%s)\n", std::strerror(-rc));
    return 1;
  }
  // Found without the namespace prefix through its argument dev, whose type lives in simdevice.
  AnnounceCapabilities(dev, analysis, wireless);
  if (!deviceName.empty()) simdevice::NameDevice(dev, deviceName);
  // Applied last, after the capabilities and the device name, and in command-line order.
  for (const auto& [name, json] : configs) dev.SetConfig(name, json);
  auto clip = dev.Clip();
  // The port is asked of the device and the frame size of its clip, rather than repeated from o.
  // The password is masked, as this line may end up in a log.
  std::printf("simdevice listening on %s:%u user %s password *** clip %dx%d %d frames\n",
              o.bindAddress.c_str(), dev.Port(), o.user.c_str(), clip.width, clip.height, clip.frames);
  // Into a pipe or a file stdout is buffered in blocks; without the flush, a script waiting for
  // this line would not see it until much later. The flushes in the loop serve the same end.
  std::fflush(stdout);
  // Until its handler is installed, each of these four signals keeps its default action, which
  // ends the process.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // SIGUSR1 drops every link, as a device that loses its network for a moment (the
  // application's walk shows the lost device this way).
  std::signal(SIGUSR1, [](int) { g_drop = 1; });
  // SIGUSR2 ends every session at the moment chosen from outside, as --close-sessions-after
  // would: its links in the order and gap set.
  std::signal(SIGUSR2, [](int) { g_end = 1; });
  // Counts turns of about 200 ms, five to a second; the alarm and the status line are timed by it.
  int tick = 0;
  // The counts seen on the previous turn, kept to notice a change.
  int closedAlone = 0, stalled = 0;
  // The flag is looked at once a turn, so a stop may take some 200 ms to be noticed, plus the work
  // of that turn.
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ++tick;
    // The live option is tested with >= 0 because 0 is a valid setting there; the other two are on
    // only above 0.
    if (b.closeMediaAfterMs > 0 || b.stallPlaybackAfterMs > 0 || b.closeLiveMediaAfterMs >= 0) {
      const auto c = dev.GetCounters();
      // One line per turn in which the count moved: two links closed within the same 200 ms give a
      // single message.
      if (c.mediaClosedAlone != closedAlone) std::printf("a media link closed, the command link kept\n");
      if (c.playbacksStalled != stalled) std::printf("a playback stopped sending, its link open\n");
      closedAlone = c.mediaClosedAlone;
      stalled = c.playbacksStalled;
      std::fflush(stdout);
    }
    if (g_drop) {
      // Cleared before the work, so a signal that arrives while links are being dropped is kept
      // for the next turn. Several that arrive before this point count as one.
      g_drop = 0;
      dev.DropLinks();
      std::printf("links dropped\n");
      std::fflush(stdout);
    }
    if (g_end) {
      // Cleared first for the same reason as g_drop.
      g_end = 0;
      dev.EndSessions();
      std::printf("sessions ended\n");
      std::fflush(stdout);
    }
    // With --alarm-every 3 this fires on ticks 15, 30 and so on, about every 3 seconds. The test
    // for > 0 comes first because a remainder by 0 is undefined.
    if (alarmEvery > 0 && tick % (alarmEvery * 5) == 0) dev.PushAlarm();
    // 50 turns of 200 ms: a status line about every 10 seconds.
    if (tick % 50 == 0) {
      auto c = dev.GetCounters();
      std::printf("logins %d keep-alives %d open links %d live frames %d playback frames %d\n", c.logins,
                  c.keepAlives, c.openConnections, c.liveFramesSent, c.playbackFramesSent);
      std::fflush(stdout);
    }
  }
  // The totals are taken while the device still runs, before Stop. The write requests are counted
  // from the list that Received returns, and printed beside the number stored so that the two can
  // be compared.
  const auto c = dev.GetCounters();
  std::printf("configuration reads %d, write requests %zu (stored %d), answers spoiled by --fault %d\n", c.configGets,
              dev.Received(1040).size(), c.configSets, c.faultsServed);
  std::fflush(stdout);
  dev.Stop();
  return 0;
}
