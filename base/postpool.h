// The worker threads of the report run. Owns the worker count and the runs
// of work that is independent per item (a source file): the items are formed
// by worker threads, each into a slot of its own, and handed to the calling
// (main) thread in item order, with only a window of items formed ahead of
// it. A failure raised while an item is formed travels back with its item:
// the main thread takes everything before it (and what was formed of the
// failed item), then raises it again, as the one-threaded run would have
// raised it there. A run's workers leave it when the run ends, also when a
// failure leaves it (raised by the taker or handed back), before anything
// the run's callers own is let go. The threads are started when a run first
// needs them and parked between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "posterr.h"

// Bounds what each thread the program starts takes of the address space:
// one heap shared by every thread (a heap of its own takes 64 MB of address
// space from each) and small thread stacks. Called once at start-up, before
// any thread is started, so that the default number of workers runs within
// the same limit of address space (ulimit -v) as one.
void pool_bound_thread_memory();

// The number of workers: the CPUs the process may run on (its affinity
// mask), or the environment variable RUXPOST_WORKERS when it holds a
// positive number (read for the tests and the benchmark). At least 1.
unsigned pool_worker_count();

// The workers for a run of `work` units, of which each worker should have
// at least `least_each` to pay for itself: with RUXPOST_WORKERS set, that
// number whatever the work (the tests take every path on small inputs);
// else the cores, but no more than the work pays for, and at least 1.
unsigned pool_workers_for(uint64_t work, uint64_t least_each);

// Runs `work` and gives the failure it raised, if any (a std::bad_alloc as
// out of memory): for work whose failure is raised again later, where the
// one-threaded run would have met it.
std::optional<err_failure> pool_capture(const std::function<void()>& work);

// Forms items 0..count-1 on `workers` threads (no more than the CPUs the
// process may run on: more would only share them) and hands each to `take`
// on the calling thread, in order. `form(item, slot)` forms an item into slot
// `slot` (0..window-1; no two items in progress share a slot) and
// `take(item, slot)` uses the slot; a slot is formed again only after it was
// taken. When forming an item failed, `take` still gets the item (with what
// was formed of it), then the failure is raised again on the calling thread.
// A failure that `take` raises leaves the run the same way.
// With fewer than two workers the caller should run its one-threaded path
// instead; this still works, forming each item on the calling thread.
void pool_run_ordered(size_t count, unsigned workers, size_t window,
                      const std::function<void(size_t item, size_t slot)>& form,
                      const std::function<void(size_t item, size_t slot)>& take);

// Like pool_run_ordered for a run whose number of items is found as it goes:
// items 0, 1, 2, ... until `take` returns false. `form` is also called for
// items beyond the last one (up to a window ahead of the taker) and must then
// form nothing that needs giving back, or leave it for its caller to give
// back after the run.
void pool_run_until(unsigned workers, size_t window, const std::function<void(size_t item, size_t slot)>& form,
                    const std::function<bool(size_t item, size_t slot)>& take);

// Work that the calling thread of a run does while it waits for the next
// item, instead of waiting: `step` does a little of it and returns whether
// more is left (none: no such work). The work must keep its own failures
// (pool_capture) for later: none may leave a step.
void pool_set_idle_work(bool (*step)());
