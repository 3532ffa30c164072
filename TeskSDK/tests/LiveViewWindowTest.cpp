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
#include "LiveView.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"

extern char** environ;

namespace {

std::string FindXvfb() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (access(p, X_OK) == 0) return p;
    return "";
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
    for (int i = 0; i < 100 && stat(sock.c_str(), &st) != 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));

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
    opt.device.answerWaitSec = 10;
    opt.seconds = 2;
    FILE* f = std::tmpfile();
    const int r = RunLiveView(opt, f);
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
    EXPECT_NE(out.find("320x176  25 fps"), std::string::npos) << out;
}

} // namespace
