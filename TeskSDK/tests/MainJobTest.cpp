// The main job through the C entry points against the simulated device on loopback (real
// runtime and sockets; a few seconds).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "CaptureOutput.h"
#include "MainJob.h"
#include "TourFixture.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"
#include "XsDeadline.h"

namespace {

using tour::RunAgainst;
using tour::TourDevice;

TEST(MainJobTest, EveryStepIsAnsweredByTheSimulatedDevice) {
    simdevice::SimDevice dev(TourDevice());
    ASSERT_EQ(dev.Start(), 0);
    const std::string before = dev.GetConfig("General.General");
    int r = -1;
    const std::string out = RunAgainst(dev, "pw", &r);
    dev.Stop();
    EXPECT_NE(out.find("add device 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("local login: ok (1)"), std::string::npos) << out;
    EXPECT_NE(out.find("SystemInfo {"), std::string::npos) << out;
    EXPECT_NE(out.find("\"SerialNo\":\"0123456789abcdef\""), std::string::npos) << out;
    EXPECT_NE(out.find("PTZ move: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("PTZ stop: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("write General.General: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("record search: ok (3)"), std::string::npos) << out;
    EXPECT_NE(out.find("minute map: ok (0)"), std::string::npos) << out;
    EXPECT_NE(out.find("minute map: 3 minutes with recordings"), std::string::npos) << out;
    EXPECT_EQ(r, 0) << out;
    // The configuration was written back unchanged.
    EXPECT_EQ(dev.Received(1040).size(), 1u);
    EXPECT_EQ(dev.GetConfig("General.General").find("SimDevice") != std::string::npos,
              before.find("SimDevice") != std::string::npos);
}

// A reply the device sends but no reader can take as the answer (junk with a NUL, a plain text,
// JSON without "Ret") is no success: the tour says so in words for that step, the other steps go
// on, and the tour ends 1. A write answered so stored nothing, so it is no success either.
TEST(MainJobTest, HostileRepliesAreErrorsInWords) {
    const std::string junk("\x01\x02garbage{{{\0tail", 17);
    struct Case {
        const char* name;
        bool write;  // else the PTZ replies
        std::string body;
        const char* step;
    } cases[] = {
        {"PTZ: JSON without Ret", false, "{\"Name\":\"OPPTZControl\"}", "PTZ move"},
        {"PTZ: binary junk", false, junk, "PTZ move"},
        {"PTZ: plain text", false, "ERROR 500", "PTZ stop"},
        {"write: plain text", true, "ERROR 500", "write General.General"},
        {"write: binary junk", true, junk, "write General.General"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simdevice::SimDevice dev(TourDevice());
        ASSERT_EQ(dev.Start(), 0);
        if (c.write) dev.SetRawWriteReply("General.General", c.body);
        else dev.SetRawConfigReply("OPPTZControl", c.body);
        int r = -1;
        const std::string out = RunAgainst(dev, "pw", &r);
        dev.Stop();
        EXPECT_EQ(out.find(std::string(c.step) + ": ok"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(c.step) + ": the device's reply could not be read (-99974)"), std::string::npos)
            << out;
        EXPECT_NE(out.find("SystemInfo: ok"), std::string::npos) << "the other steps go on: " << out;
        EXPECT_NE(out.find(c.write ? "PTZ move: ok" : "read General.General: ok"), std::string::npos) << out;
        EXPECT_EQ(r, 1) << out;
    }
}

// A device that answers every configuration read with success but without the values asked:
// no read is reported "ok", each says why in words, nothing is written back, and the tour ends 1.
TEST(MainJobTest, ReadsWithoutTheirValuesAreErrorsInWords) {
    simdevice::SimDevice dev(TourDevice());
    ASSERT_EQ(dev.Start(), 0);
    dev.UpdateBehaviour([](simdevice::Behaviour& b) { b.configWithoutValues = true; });
    int r = -1;
    const std::string out = RunAgainst(dev, "pw", &r);
    dev.Stop();
    for (const char* step : {"SystemInfo", "read General.General"}) {
        EXPECT_EQ(out.find(std::string(step) + ": ok"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(step) + ": the device answered without the values asked (-99965)"), std::string::npos)
            << out;
    }
    EXPECT_EQ(out.find("write General.General"), std::string::npos) << out;
    EXPECT_EQ(dev.Received(1040).size(), 0u);
    EXPECT_NE(out.find("PTZ move: ok"), std::string::npos) << "the other steps go on: " << out;
    EXPECT_EQ(r, 1) << out;
}

// A device that gets the PTZ requests but answers none in time: the SDK gives up waiting
// (the network layer's result 1), which the tour says as such, not as the device's refusal.
TEST(MainJobTest, AnUnansweredPtzRequestIsSaidToHaveTimedOut) {
    simdevice::SimDevice dev(TourDevice());
    ASSERT_EQ(dev.Start(), 0);
    dev.UpdateBehaviour([](simdevice::Behaviour& b) {
        b.delayOnlyMsgId = 1400;
        b.replyDelayMs = 60000;
    });
    int r = -1;
    const std::string out = RunAgainst(dev, "pw", &r);
    const size_t asked = dev.Received(1400).size();
    dev.Stop();
    for (const char* step : {"PTZ move", "PTZ stop"}) {
        EXPECT_NE(out.find(std::string(step) + ": not answered by the device in time (result 1)"), std::string::npos)
            << out;
        EXPECT_EQ(out.find(std::string(step) + ": refused"), std::string::npos) << out;
    }
    EXPECT_EQ(asked, 2u) << "one request each";
    EXPECT_NE(out.find("SystemInfo: ok"), std::string::npos) << "the other steps go on: " << out;
    EXPECT_EQ(r, 1) << out;
}

TEST(MainJobTest, AWrongPasswordIsReportedAsAnErrorAnswer) {
    simdevice::SimDevice dev(TourDevice());
    ASSERT_EQ(dev.Start(), 0);
    int r = -1;
    const std::string out = RunAgainst(dev, "wrong", &r);
    dev.Stop();
    EXPECT_NE(out.find("SystemInfo: wrong password (-11301)"), std::string::npos) << out;
    EXPECT_EQ(r, 1);
}

// A device record keeps 16 bytes of a password: a device whose password has 16 characters is
// logged in with all of them, at every length up to the record's.
TEST(MainJobTest, PasswordsUpToTheRecordsSixteenBytesLogIn) {
    for (const char* pwd : {"p", "0123456789abcde", "0123456789abcdef"}) {
        SCOPED_TRACE(pwd);
        simdevice::Options o = TourDevice();
        o.password = pwd;
        simdevice::SimDevice dev(o);
        ASSERT_EQ(dev.Start(), 0);
        int r = -1;
        const std::string out = RunAgainst(dev, pwd, &r);
        dev.Stop();
        EXPECT_NE(out.find("local login: ok (1)"), std::string::npos) << out;
        EXPECT_NE(out.find("\"SerialNo\":\"0123456789abcdef\""), std::string::npos) << out;
        EXPECT_EQ(out.find("wrong password"), std::string::npos) << out;
        EXPECT_EQ(r, 0) << out;
    }
}

// The live-video program with --host: a user or password longer than the record's 16 bytes is
// refused where it is given, in words about its length, before anything reaches the device.
TEST(MainJobTest, AHostLoginLongerThanTheRecordIsRefusedInWords) {
    simdevice::Options o = TourDevice();
    o.password = "0123456789abcdefghij";
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    const struct {
        const char* user;
        const char* password;
        const char* words;
    } cases[] = {
        {"admin", "0123456789abcdefghij", "the password given has 20 bytes; a device record keeps at most 16"},
        {"admin", "0123456789abcdefg", "the password given has 17 bytes; a device record keeps at most 16"},
        {"a-16-byte-user-x", "", nullptr},  // 16 bytes: taken (the device then refuses its login)
        {"a-17-byte-user-xy", "pw", "the user name given has 17 bytes; a device record keeps at most 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + std::string(" / ") + c.password);
        const std::string cmd = std::string("TESK_DEVICE_PASSWORD='") + c.password + "' " + TESK_DEMO_BIN +
                                " --host 127.0.0.1 --port " + std::to_string(dev.Port()) + " --user " + c.user +
                                " --headless --seconds 1 2>&1";
        const int loginsBefore = dev.GetCounters().logins + dev.GetCounters().loginsRefused;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::string out;
        char line[512];
        while (std::fgets(line, sizeof line, p)) out += line;
        const int status = pclose(p);
        if (!c.words) {
            EXPECT_EQ(out.find("bytes; a device record keeps"), std::string::npos) << out;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << ": " << out;
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
        EXPECT_EQ(dev.GetCounters().logins + dev.GetCounters().loginsRefused, loginsBefore) << "nothing reached the device";
    }
    dev.Stop();
}

// The main job as a program: a snapshot run ends soon after its last line (no P2P start, no
// waits in shut-down). The bound is generous; bench/players prints the figure.
TEST(MainJobTest, ASnapshotRunEndsSoonAfterItsLastLine) {
    char dir[] = "/tmp/mainjob_exitXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string shot = std::string(dir) + "/shot.jpg";
    const std::string cmd = std::string(TESK_DEMO_BIN) + " --headless --snapshot " + shot + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char line[512];
    auto last = std::chrono::steady_clock::now();
    while (std::fgets(line, sizeof line, p)) {
        out += line;
        last = std::chrono::steady_clock::now();
    }
    const double tail = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
    const int status = pclose(p);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("snapshot saved: " + shot), std::string::npos) << out;
    EXPECT_LT(tail, 5.0 * xs::DeadlineScale()) << "seconds from the last line to the end; " << out;
}

// The password handed over in the environment is gone from the running program's
// /proc/<pid>/environ, which shows the original environment block for the whole run.
extern "C" char** environ;
TEST(MainJobTest, PasswordFromTheEnvironmentIsNotReadableWhileRunning) {
    simdevice::Options o;
    o.password = "environ-secret16";
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("TESK_DEVICE_PASSWORD=environ-secret16");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = TESK_DEMO_BIN, port = std::to_string(dev.Port());
    std::vector<std::string> args = {bin, "--host", "127.0.0.1", "--port", port, "--user", "admin", "--headless", "--seconds", "3"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    // Its first line: the program runs, past the take-over.
    FILE* out = fdopen(fds[0], "r");
    ASSERT_TRUE(out);
    char line[512];
    const bool said = std::fgets(line, sizeof line, out) != nullptr;
    std::string seen;
    {
        std::ifstream f("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        seen.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    while (std::fgets(line, sizeof line, out)) {}
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(said);
    EXPECT_FALSE(seen.empty()) << "read while running";
    EXPECT_EQ(seen.find("environ-secret16"), std::string::npos);
    EXPECT_NE(seen.find("PATH="), std::string::npos);
}

} // namespace
