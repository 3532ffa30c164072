// Linked into suites that draw or wait a long time (xs_add_gtest(... WATCH)): they say which
// case they were in when they run out of time.
//
// The suites run with --gtest_brief=1, which prints nothing for a case until it fails; CTest
// ends a suite at its time-out with a kill, so a suite stuck or slow in a case used to leave
// no line at all. Here each case's name is printed and flushed as it starts, and, where CTest
// passes the suite's time-out in XS_TEST_TIMEOUT (seconds), a watchdog ends the suite a little
// before CTest would, naming the case it is in, how long that case has run and the slowest
// cases done so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class CaseWatch : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    start_ = Clock::now();
    const char* v = std::getenv("XS_TEST_TIMEOUT");
    const long limit = v ? std::strtol(v, nullptr, 10) : 0;
    if (limit <= 0) return;
    // CTest's kill must not come first: a twentieth of the time, at least 10 s, is kept back.
    const long margin = std::max(10L, limit / 20);
    const long after = std::max(1L, limit - margin);
    watchdog_ = std::thread([this, after, limit] { Watch(std::chrono::seconds(after), limit); });
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    {
      std::lock_guard<std::mutex> g(lock_);
      current_ = name;
      caseStart_ = Clock::now();
    }
    if (GTEST_FLAG_GET(brief)) {  // the full output prints it already
      std::printf("[ RUN      ] %s\n", name.c_str());
      std::fflush(stdout);
    }
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> g(lock_);
    done_.emplace_back(info.result()->elapsed_time(), current_);
    current_.clear();
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> g(lock_);
      finished_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
  }

 private:
  void Watch(std::chrono::seconds after, long limit) {
    std::unique_lock<std::mutex> g(lock_);
    if (wake_.wait_until(g, start_ + after, [this] { return finished_; })) return;
    const auto now = Clock::now();
    const auto secs = [&](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::seconds>(now - t).count();
    };
    std::fflush(stdout);
    if (current_.empty())
      std::fprintf(stderr, "Timeout: between cases, after %lld s of the suite's %ld s\n",
                   static_cast<long long>(secs(start_)), limit);
    else
      std::fprintf(stderr, "Timeout: in case %s, running for %lld s (%lld s of the suite's %ld s)\n",
                   current_.c_str(), static_cast<long long>(secs(caseStart_)),
                   static_cast<long long>(secs(start_)), limit);
    std::sort(done_.begin(), done_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fprintf(stderr, "Timeout: %zu cases done before it; the slowest:\n", done_.size());
    for (size_t i = 0; i < done_.size() && i < 5; ++i)
      std::fprintf(stderr, "  %s %lld ms\n", done_[i].second.c_str(), static_cast<long long>(done_[i].first));
    std::fflush(stderr);
    std::abort();
  }

  Clock::time_point start_ = Clock::now(), caseStart_ = Clock::now();
  std::mutex lock_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::string current_;
  std::vector<std::pair<long long, std::string>> done_;  // elapsed ms, name
  std::thread watchdog_;
};

// Before main: gtest's own main parses the flags later and keeps the listeners added here.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatch);
  return true;
}();

}  // namespace
