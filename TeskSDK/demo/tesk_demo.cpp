// The main job: live video of one device through the C entry points, in a window (or off
// screen without a display) with a status line; --snapshot/--record save a picture or a
// recording and end; --tour runs the tour of device requests instead. Without --host it starts
// the simulated device on loopback; --host/--port/--user talk to a real device, with the
// password from TESK_DEVICE_PASSWORD or typed at a prompt that does not echo.
#include <fcntl.h>
#include <netdb.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include "LiveView.h"
#include "MainJob.h"
#include "TeskSDK/TeskEnvSecret.h"
#include "TeskSDK/TeskRecords.h"
#include "simdevice/SimDevice.h"

namespace {

// A whole number within [low, high] from an option's text; false for anything else (a word, a
// fraction, a number out of range), where atoi would read 0 or a part.
bool NumberIn(const char* text, long low, long high, int* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = (int)v;
    return true;
}

const char* kUsage =
    "usage: tesk_demo [--host ADDRESS --port N --user NAME] [--channel N] [--stream 0|1]\n"
    "                 [--snapshot FILE | --record FILE] [--seconds N] [--headless]\n"
    "                 [--tour] [--1080p] [--verbose] [--help]\n"
    "  Shows live video of the device in a window with a status line (resolution, frame rate,\n"
    "  bit rate); without a display (or with --headless) it plays off screen and prints the\n"
    "  status line. --snapshot FILE saves one picture (.jpg), --record FILE records --seconds\n"
    "  (default 5; .mp4 or raw .h264) and ends. --seconds N ends the view after N seconds.\n"
    "  A stream that goes away (its video link closes, no pictures, the device lost) is said\n"
    "  and asked for again; the run ends 1 when the picture did not come back.\n"
    "  --tour runs the tour of device requests (SystemInfo, PTZ, configuration, search).\n"
    "  Without --host a simulated device is started on 127.0.0.1 and used (--1080p: full HD).\n"
    "  With --host the password is read from TESK_DEVICE_PASSWORD, else asked for\n"
    "  (never echoed; it is not accepted on the command line).\n"
    "  --verbose   let the library's own output through\n";

// Reads a line from the terminal with echo off; false without a terminal.
bool AskPassword(std::string* out) {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct termios old;
    if (tcgetattr(fd, &old) != 0) {
        close(fd);
        return false;
    }
    struct termios quiet = old;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    const char prompt[] = "device password: ";
    if (write(fd, prompt, sizeof(prompt) - 1) < 0) {}
    tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    tcsetattr(fd, TCSAFLUSH, &old);
    if (write(fd, "\n", 1) < 0) {}
    close(fd);
    *out = line;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A password handed over in the environment is taken before anything else runs: gone from
    // the environment and from /proc/<pid>/environ whichever way the program goes on.
    char* envPassword = TESK_TakeEnvSecret("TESK_DEVICE_PASSWORD");
    struct EnvPasswordGuard {
        char*& p;
        ~EnvPasswordGuard() { TESK_FreeEnvSecret(p); }
    } envPasswordGuard{envPassword};
    MainJobOptions opt;
    LiveViewOptions live;
    bool verbose = false, real = false, tour = false, fullHd = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", name, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        // A number option: checked where it enters, so a mistyped one ends the run with words.
        auto number = [&](const char* name, long low, long high, const char* what) {
            const char* v = value(name);
            int n = 0;
            if (!NumberIn(v, low, high, &n)) {
                std::fprintf(stderr, "%s \"%s\" is not %s: give a number from %ld to %ld\n", name, v, what, low, high);
                std::exit(2);
            }
            return n;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--host") {
            opt.host = value("--host");
            real = true;
        } else if (a == "--port") {
            opt.port = number("--port", 1, 65535, "a port");
        } else if (a == "--user") {
            opt.user = value("--user");
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--tour") {
            tour = true;
        } else if (a == "--1080p") {
            fullHd = true;
        } else if (a == "--headless") {
            live.headless = true;
        } else if (a == "--channel") {
            live.channel = number("--channel", 0, 255, "a channel");
        } else if (a == "--stream") {
            live.stream = number("--stream", 0, 1, "a stream");
        } else if (a == "--seconds") {
            live.seconds = number("--seconds", 0, 86400, "a number of seconds");
        } else if (a == "--snapshot") {
            live.snapshot = value("--snapshot");
        } else if (a == "--record") {
            live.record = value("--record");
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (opt.port <= 0 || opt.port > 65535) {
        std::fprintf(stderr, "bad port\n");
        return 2;
    }
    if (real) {
        // A device address that does not resolve is said now, not after the SDK's wait.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int r = opt.host.empty() ? EAI_NONAME : getaddrinfo(opt.host.c_str(), nullptr, &hints, &found);
        if (found) freeaddrinfo(found);
        if (r != 0) {
            std::fprintf(stderr, "--host \"%s\" cannot be used: %s\n", opt.host.c_str(), gai_strerror(r));
            return 2;
        }
    }
    if (real) {
        if (envPassword) {
            opt.password = envPassword;
        } else if (!AskPassword(&opt.password)) {
            std::fprintf(stderr, "no password: set TESK_DEVICE_PASSWORD or run on a terminal\n");
            return 2;
        }
        // The device record keeps 16 bytes of each: a longer one is refused here, never cut
        // (cut, it would be another password and the device would refuse it).
        const size_t room = sizeof(SDBDeviceInfo{}.loginPsw);
        const bool userLong = opt.user.size() > room;
        if (userLong || opt.password.size() > room) {
            std::fprintf(stderr, "the %s given has %zu bytes; a device record keeps at most %zu, so it was not used\n",
                         userLong ? "user name" : "password", userLong ? opt.user.size() : opt.password.size(), room);
            std::fill(opt.password.begin(), opt.password.end(), '\0');
            return 2;
        }
    }

    // The job's own lines go to the original standard output; without --verbose everything
    // else the process prints (the SDK's traces, the encoder's statistics) is dropped.
    FILE* out = stdout;
    if (!verbose) {
        std::fflush(stdout);
        std::fflush(stderr);
        const int keep = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (keep >= 0 && null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
            out = fdopen(keep, "w");
            if (!out) out = stdout;
        }
    }

    std::unique_ptr<simdevice::SimDevice> device;
    if (!real) {
        simdevice::Options so;
        so.password = "demo";
        if (fullHd) {
            so.width = 1920;
            so.height = 1080;
        }
        device = std::make_unique<simdevice::SimDevice>(so);
        if (device->Start() != 0) {
            std::fprintf(out, "the simulated device did not start\n");
            return 1;
        }
        opt.host = "127.0.0.1";
        opt.port = device->Port();
        opt.user = so.user;
        opt.password = so.password;
        std::fprintf(out, "simulated device on 127.0.0.1:%d\n", opt.port);
    }
    int r;
    if (tour) {
        r = RunMainJob(opt, out);
    } else {
        live.device = opt;
        r = RunLiveView(live, out);
    }
    if (device) device->Stop();
    std::fflush(out);
    return r;
}
