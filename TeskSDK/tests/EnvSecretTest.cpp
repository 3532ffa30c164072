// Secrets taken from the environment leave no byte in the original environment block, which the
// kernel keeps showing as /proc/<pid>/environ. Each case runs in a child process started with
// the variables in its original block (a test's own setenv never reaches that block).
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "TeskSDK/TeskEnvSecret.h"

extern char** environ;

namespace {

const char* const kChildMark = "XS_ENVSECRET_CHILD";

std::string OwnEnviron() {
    std::ifstream f("/proc/self/environ", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the child case of this name with extra variables in its start-up environment; its exit
// status (0 when every expectation held).
int RunChild(const char* caseName, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildMark) + "=1");
    for (const auto& x : extra) env.push_back(x);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=EnvSecretChild.") + caseName;
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the child case with the secret written to a pipe whose reading end the child inherits,
// its number in XS_TEST_SECRET_FD (the writing end closed before the child starts).
int RunChildWithPipe(const char* caseName, const std::string& secret, std::vector<std::string> extra = {}) {
    int p[2];
    if (::pipe(p) != 0) return -1;
    const bool written = ::write(p[1], secret.data(), secret.size()) == (ssize_t)secret.size();
    ::close(p[1]);
    extra.push_back("XS_TEST_SECRET_FD=" + std::to_string(p[0]));
    extra.push_back("XS_TEST_PIPE_FD=" + std::to_string(p[0]));
    const int r = written ? RunChild(caseName, extra) : -1;
    ::close(p[0]);
    return r;
}

#define CHILD_ONLY() \
    if (!std::getenv(kChildMark)) GTEST_SKIP() << "runs as a child of EnvSecret.*"

struct Case {
    const char* child;
    std::vector<std::string> env;
};

TEST(EnvSecret, NothingOfTheValueStaysReadable) {
    const Case cases[] = {
        {"TakenValueLeavesTheBlock", {"XS_TEST_SECRET=hunter2-original-bytes", "XS_TEST_NEIGHBOUR=still-here"}},
        {"ValueSetAgainAfterStart", {"XS_TEST_SECRET=first-secret-bytes"}},
        {"EveryCopyOfTheNameIsWiped", {"XS_TEST_SECRET=copy-one-bytes", "XS_TEST_SECRET=copy-two-bytes"}},
        {"UnsetAndBadNames", {"XS_TEST_SECRETLONGER=similar-name-kept"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunChild(c.child, c.env), 0) << c.child;
}

// A launcher hands the secret over in a descriptor: nothing of it in any environment.
TEST(EnvSecret, SecretFromAnInheritedDescriptor) {
    EXPECT_EQ(RunChildWithPipe("TakenFromThePipe", "pipe-secret-bytes"), 0);
    EXPECT_EQ(RunChildWithPipe("TakenFromThePipe", "pipe-secret-bytes\n"), 0) << "one newline dropped";
    EXPECT_EQ(RunChildWithPipe("VariableWinsOverThePipe", "pipe-secret-bytes", {"XS_TEST_SECRET=env-secret-bytes"}), 0);
    EXPECT_EQ(RunChildWithPipe("RefusedFromThePipe", std::string("nul\0inside", 10)), 0);
    EXPECT_EQ(RunChildWithPipe("RefusedFromThePipe", std::string(5000, 'x')), 0) << "too long";
    EXPECT_EQ(RunChild("BadDescriptorNumbers", {"XS_TEST_SECRET_FD=1"}), 0);
    EXPECT_EQ(RunChild("BadDescriptorNumbers", {"XS_TEST_SECRET_FD=3x"}), 0);
    EXPECT_EQ(RunChild("BadDescriptorNumbers", {"XS_TEST_SECRET_FD=987"}), 0) << "not open";
}

int PipeFd() { return std::atoi(std::getenv("XS_TEST_PIPE_FD")); }

TEST(EnvSecretChild, TakenFromThePipe) {
    CHILD_ONLY();
    const int fd = PipeFd();
    ASSERT_GE(::fcntl(fd, F_GETFD), 0) << "the child starts with the descriptor";
    char* v = TESK_TakeEnvSecret("XS_TEST_SECRET");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "pipe-secret-bytes");
    TESK_FreeEnvSecret(v);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed once read";
    EXPECT_EQ(std::getenv("XS_TEST_SECRET_FD"), nullptr);
    EXPECT_EQ(TESK_TakeEnvSecret("XS_TEST_SECRET"), nullptr) << "taken once";
}

TEST(EnvSecretChild, VariableWinsOverThePipe) {
    CHILD_ONLY();
    char* v = TESK_TakeEnvSecret("XS_TEST_SECRET");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "env-secret-bytes");
    TESK_FreeEnvSecret(v);
    EXPECT_EQ(::fcntl(PipeFd(), F_GETFD), -1) << "the descriptor is closed all the same";
    EXPECT_EQ(OwnEnviron().find("env-secret-bytes"), std::string::npos);
}

TEST(EnvSecretChild, RefusedFromThePipe) {
    CHILD_ONLY();
    EXPECT_EQ(TESK_TakeEnvSecret("XS_TEST_SECRET"), nullptr);
    EXPECT_EQ(::fcntl(PipeFd(), F_GETFD), -1);
}

TEST(EnvSecretChild, BadDescriptorNumbers) {
    CHILD_ONLY();
    EXPECT_EQ(TESK_TakeEnvSecret("XS_TEST_SECRET"), nullptr);
    EXPECT_GE(::fcntl(1, F_GETFD), 0) << "standard output is never taken as the secret's descriptor";
    EXPECT_EQ(std::getenv("XS_TEST_SECRET_FD"), nullptr);
}

TEST(EnvSecretChild, TakenValueLeavesTheBlock) {
    CHILD_ONLY();
    ASSERT_NE(OwnEnviron().find("hunter2-original-bytes"), std::string::npos) << "the child starts with it";
    char* v = TESK_TakeEnvSecret("XS_TEST_SECRET");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "hunter2-original-bytes");
    TESK_FreeEnvSecret(v);
    EXPECT_EQ(std::getenv("XS_TEST_SECRET"), nullptr);
    const std::string seen = OwnEnviron();
    EXPECT_EQ(seen.find("hunter2"), std::string::npos);
    EXPECT_EQ(seen.find("original-bytes"), std::string::npos);
    // The neighbours stay, in the block and in the environment.
    EXPECT_NE(seen.find("XS_TEST_NEIGHBOUR=still-here"), std::string::npos);
    ASSERT_NE(std::getenv("XS_TEST_NEIGHBOUR"), nullptr);
    EXPECT_STREQ(std::getenv("XS_TEST_NEIGHBOUR"), "still-here");
    // Taken once: a second take finds nothing.
    EXPECT_EQ(TESK_TakeEnvSecret("XS_TEST_SECRET"), nullptr);
}

TEST(EnvSecretChild, ValueSetAgainAfterStart) {
    CHILD_ONLY();
    // setenv replaces the pointer only; the first value stays in the original block.
    ::setenv("XS_TEST_SECRET", "second-secret", 1);
    char* v = TESK_TakeEnvSecret("XS_TEST_SECRET");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "second-secret");
    TESK_FreeEnvSecret(v);
    EXPECT_EQ(OwnEnviron().find("first-secret-bytes"), std::string::npos);
    EXPECT_EQ(std::getenv("XS_TEST_SECRET"), nullptr);
}

TEST(EnvSecretChild, EveryCopyOfTheNameIsWiped) {
    CHILD_ONLY();
    char* v = TESK_TakeEnvSecret("XS_TEST_SECRET");
    ASSERT_NE(v, nullptr);
    TESK_FreeEnvSecret(v);
    const std::string seen = OwnEnviron();
    EXPECT_EQ(seen.find("copy-one-bytes"), std::string::npos);
    EXPECT_EQ(seen.find("copy-two-bytes"), std::string::npos);
    EXPECT_EQ(std::getenv("XS_TEST_SECRET"), nullptr);
}

TEST(EnvSecretChild, UnsetAndBadNames) {
    CHILD_ONLY();
    EXPECT_EQ(TESK_TakeEnvSecret("XS_TEST_SECRET"), nullptr) << "not set";
    EXPECT_EQ(TESK_TakeEnvSecret(nullptr), nullptr);
    EXPECT_EQ(TESK_TakeEnvSecret(""), nullptr);
    EXPECT_EQ(TESK_TakeEnvSecret("XS_TEST_SECRETLONGER=similar"), nullptr);
    TESK_FreeEnvSecret(nullptr);
    // A longer name that starts with the taken one is someone else's.
    EXPECT_NE(OwnEnviron().find("XS_TEST_SECRETLONGER=similar-name-kept"), std::string::npos);
    ASSERT_NE(std::getenv("XS_TEST_SECRETLONGER"), nullptr);
}

} // namespace
