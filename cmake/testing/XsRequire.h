#pragma once
#include <gtest/gtest.h>
#include <cstdlib>

// A suite whose peer is missing (nginx, network namespaces, ...) skips on a developer's
// machine. In CI (the environment variable CI set and not empty) the acceptance it guards
// must not pass unseen, so the same condition fails the test. Returns from the caller.
inline bool XsInCI() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}
#define XS_REQUIRE_PEER(reason)                                    \
    do {                                                           \
        if (XsInCI()) GTEST_FAIL() << "required in CI: " << reason; \
        GTEST_SKIP() << reason;                                    \
    } while (0)
