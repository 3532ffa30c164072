#pragma once
#include <cstdint>

// Deterministic driving of the runtime for tests: with a manual clock installed and the
// runtime started with 0 workers, messages and timers run on the test thread.
namespace XBASIC {

// Runs passes (and periodic-timer examinations) until nothing more is handled.
// Returns the number of messages handled.
uint64_t RunUntilIdle(int maxPasses = 100000);
// Advances the manual clock by ms in steps to each due timer, running until idle at each.
uint64_t RunFor(uint64_t ms);

} // namespace XBASIC
