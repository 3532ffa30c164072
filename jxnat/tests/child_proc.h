// A child process of a test whose standard output is collected line by line.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XsDeadline.h"

extern char** environ;

class ChildProc {
 public:
  ~ChildProc() { Stop(); }
  bool Start(const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy that dup2 makes on descriptor
    // 1 does not carry the flag, so standard output stays open there.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or the reader would never see end of file after the
    // child exits.
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = -1;
      return false;
    }
    fd_ = fds[0];
    reader_ = std::thread([this] { Read(); });
    return true;
  }
  // Waits until a line starting with prefix appears (the deadline raised under sanitizers and
  // in CI); returns it or "".
  std::string WaitLine(const std::string& prefix, int timeoutMs, size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(timeoutMs));
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard<std::mutex> g(lock_);
        // Lines are searched before eof_ is looked at, so one printed just before the child exited
        // is still found.
        for (size_t i = from; i < lines_.size(); ++i)
          if (lines_[i].rfind(prefix, 0) == 0) return lines_[i];
        if (eof_) return "";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
  // The last lines the child printed, for a failed wait's message.
  std::string Tail(size_t n = 8) {
    std::lock_guard<std::mutex> g(lock_);
    std::string out;
    // With 20 lines and n = 8 this starts at index 12; with fewer than n it starts at 0.
    for (size_t i = lines_.size() > n ? lines_.size() - n : 0; i < lines_.size(); ++i) out += "\n  " + lines_[i];
    return out.empty() ? " (nothing)" : out;
  }
  size_t LineCount() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_.size();
  }
  // Ends the child by its own pid and reaps it; returns its exit status or -1.
  int Stop(int waitMs = 3000) {
    int status = -1;
    if (pid_ > 0) {
      auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(waitMs));
      int st = 0;
      bool done = false;
      while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
          done = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!done) {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200 && !done; ++i) {
          if (waitpid(pid_, &st, WNOHANG) == pid_) done = true;
          else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &st, 0);
        }
      }
      // A child ended by a signal has no exit status and gives -1.
      status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      pid_ = -1;
    }
    // Joined after the child is reaped, since the reader stops at end of file, and before fd_ is
    // closed, so that it never reads a descriptor already closed.
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return status;
  }
  // Asks the child to end now (SIGTERM) and reaps it.
  int Terminate() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Stop(3000);
  }

 private:
  // Body of the reader thread. A line split over two reads is gathered in cur and stored at its
  // newline; trailing text without one is not stored.
  void Read() {
    std::string cur;
    char buf[512];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == '\n') {
          std::lock_guard<std::mutex> g(lock_);
          lines_.push_back(cur);
          cur.clear();
        } else {
          cur += buf[i];
        }
      }
    }
    std::lock_guard<std::mutex> g(lock_);
    eof_ = true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::vector<std::string> lines_;
  bool eof_ = false;
};
