#pragma once
#include <cstddef>
#include <functional>

// The main run loop: blocks queued from any thread run, in order, on the thread that
// pumps it (the application's event loop, or a test).
namespace XMainLoop {

using Block = std::function<void()>;
using Wakeup = std::function<void()>;

// Queues a block; wakes the loop's owner when the queue was empty.
void Post(Block b);
// Runs every block queued so far (and those they queue), on the calling thread.
// Returns how many ran.
size_t RunPending();
// Waits up to timeoutMs (real time) for a block, then runs what is queued.
size_t WaitAndRun(int timeoutMs);
size_t Pending();
// Called (on the posting thread) when a block arrives in an empty queue.
void SetWakeup(Wakeup w);

} // namespace XMainLoop
