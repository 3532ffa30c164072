// The main job's live view in a window: an X server of the test's own (Xvfb, no TCP) and the
// simulated device. A process of its own: the EGL display is bound to X once per process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "LiveView.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"

extern char** environ;

namespace {

std::string FindXvfb() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

// What a screenshot of the live view's status bar shows.
struct BarShot {
    bool found = false;
    std::string title;
    int lit = 0, total = 0;  // light pixels in the bar, all pixels of the bar
};

// Finds the live view's top window once its title carries a status line and counts the
// light pixels of its bottom bar.
BarShot ShootStatusBar(const std::string& disp, std::chrono::seconds wait) {
    BarShot shot;
    Display* dpy = nullptr;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!dpy && std::chrono::steady_clock::now() < end) {
        dpy = XOpenDisplay(disp.c_str());
        if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!dpy) return shot;
    constexpr int kBar = 22;
    while (!shot.found && std::chrono::steady_clock::now() < end) {
        ::Window root = DefaultRootWindow(dpy), parent, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(dpy, root, &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n && !shot.found; i++) {
                char* name = nullptr;
                if (!XFetchName(dpy, kids[i], &name) || !name) continue;
                const std::string title = name;
                XFree(name);
                if (title.rfind("live view  ", 0) != 0) continue;
                XWindowAttributes at;
                if (!XGetWindowAttributes(dpy, kids[i], &at) || at.height <= kBar) continue;
                XImage* img = XGetImage(dpy, kids[i], 0, at.height - kBar, (unsigned)at.width, kBar, AllPlanes, ZPixmap);
                if (!img) continue;
                for (int y = 0; y < kBar; y++)
                    for (int x = 0; x < at.width; x++) {
                        const unsigned long px = XGetPixel(img, x, y);
                        if ((px & 0xff) > 0x80 && ((px >> 8) & 0xff) > 0x80) shot.lit++;
                    }
                shot.total = kBar * at.width;
                XDestroyImage(img);
                shot.title = title;
                shot.found = shot.lit > 0;
            }
            if (kids) XFree(kids);
        }
        if (!shot.found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(dpy);
    return shot;
}

TEST(LiveViewWindowTest, PlaysInAWindowOfTheDisplay) {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        if (std::getenv("CI")) FAIL() << "Xvfb is missing (scripts/setup.sh installs it)";
        GTEST_SKIP() << "no Xvfb here";
    }
    // A display number nobody uses.
    int n = 0;
    std::string sock;
    for (n = 90 + (int)(getpid() % 100); n < 400; n++) {
        sock = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat st;
        if (stat(sock.c_str(), &st) != 0 && stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) != 0) break;
    }
    const std::string disp = ":" + std::to_string(n);
    std::vector<std::string> args = {xvfb, disp, "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    struct stat st;
    xs::WaitUntil([&] { return stat(sock.c_str(), &st) == 0; }, std::chrono::seconds(5), std::chrono::milliseconds(50));

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    setenv("DISPLAY", disp.c_str(), 1);
    LiveViewOptions opt;
    opt.device.host = "127.0.0.1";
    opt.device.port = dev.Port();
    opt.device.password = "pw";
    opt.device.answerWaitSec = xs::DeadlineMs(10000) / 1000;
    opt.seconds = 3;
    FILE* f = std::tmpfile();
    int r = -1;
    std::thread view([&] { r = RunLiveView(opt, f); });
    // While it plays: the status line is drawn in the bar under the picture, so it shows
    // without a window manager's title bar.
    const BarShot shot = ShootStatusBar(disp, std::chrono::seconds(20));
    view.join();
    std::string out;
    std::rewind(f);
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    std::fclose(f);
    dev.Stop();
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("channel 0 (window)"), std::string::npos) << out;
    EXPECT_NE(out.find("320x176  "), std::string::npos) << out;
    EXPECT_NE(out.find(" fps  "), std::string::npos) << out;
    ASSERT_TRUE(shot.found) << "no window with a status line";
    EXPECT_EQ(shot.title.rfind("live view  320x176  ", 0), 0u) << shot.title;
    // Text pixels in the bar: a line of glyphs, not an empty strip or a filled one.
    EXPECT_GT(shot.lit, 40) << shot.lit;
    EXPECT_LT(shot.lit, shot.total / 2) << shot.lit;
}

} // namespace
