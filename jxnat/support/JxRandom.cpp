/*
 * Asks the kernel for four bytes by getrandom(), then through /dev/urandom, and as a last resort
 * mixes a shared counter with the monotonic clock and the process id.
 */
#include "support/JxRandom.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace jxnat {

uint32_t JxRandom32() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) == (ssize_t)sizeof v) return v;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n = read(fd, &v, sizeof v);
    close(fd);
    if (n == (ssize_t)sizeof v) return v;
  }
  // No random source at all: still differ between calls and processes.
  static std::atomic<uint32_t> mix{0x9E3779B9u};
  uint64_t t = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
  // The step is odd, so the counter passes through 2^32 values before repeating.
  return mix.fetch_add(0x9E3779B9u) ^ (uint32_t)t ^ (uint32_t)(t >> 32) ^ (uint32_t)getpid();
}

}  // namespace jxnat
