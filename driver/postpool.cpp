#include "postpool.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "postutil.h"

namespace {

constexpr unsigned MOST_WORKERS = 256;

unsigned cpus_of_process() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    unsigned count = std::thread::hardware_concurrency();
    return count ? count : 1;
}

// One ordered run: the items taken by workers, the slots formed and not yet
// taken, the failures met.
struct ordered_run {
    std::mutex lock;
    std::condition_variable slot_freed;   // a worker may go on
    std::condition_variable item_formed;  // the taker may go on
    size_t count = 0;
    size_t window = 1;
    size_t next_item = 0;   // the next item a worker takes
    size_t taken = 0;       // items handed to the taker so far
    size_t stop_at = 0;     // no item at or beyond is started
    bool stopping = false;  // the workers leave as soon as they can
    std::vector<char> formed;  // per slot: its item is formed
    std::vector<std::optional<err_failure>> failures;  // per slot
    std::vector<std::thread> threads;
};

ordered_run* active_run = nullptr;

void work_on(ordered_run& run, const std::function<void(size_t, size_t)>& form) {
    for (;;) {
        size_t item;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            if (run.stopping || run.next_item >= run.stop_at) return;
            item = run.next_item++;
            // The slot is free once the item a window before was taken.
            run.slot_freed.wait(guard, [&] { return run.stopping || item < run.taken + run.window; });
            if (run.stopping) return;
        }
        size_t slot = item % run.window;
        std::optional<err_failure> failure = pool_capture([&] { form(item, slot); });
        std::lock_guard<std::mutex> guard(run.lock);
        run.formed[slot] = 1;
        if (failure) {
            run.failures[slot] = std::move(failure);
            // Nothing after a failed item is needed; this thread's own
            // analysis state is left as the failure left it.
            if (item + 1 < run.stop_at) run.stop_at = item + 1;
            run.item_formed.notify_all();
            return;
        }
        run.item_formed.notify_all();
    }
}

void stop_workers(ordered_run& run) {
    {
        std::lock_guard<std::mutex> guard(run.lock);
        run.stopping = true;
    }
    run.slot_freed.notify_all();
    for (std::thread& thread : run.threads)
        if (thread.joinable()) thread.join();
    run.threads.clear();
}

// The main thread is about to end the process: the workers go first.
void stop_active_run() {
    if (active_run) stop_workers(*active_run);
}

void run_on_this_thread(size_t count, const std::function<void(size_t, size_t)>& form,
                        const std::function<void(size_t, size_t)>& take) {
    for (size_t item = 0; item < count; ++item) {
        std::optional<err_failure> failure = pool_capture([&] { form(item, 0); });
        take(item, 0);
        if (failure) pool_fail(*failure);
    }
}

}  // namespace

unsigned pool_worker_count() {
    const char* text = std::getenv("RUXPOST_WORKERS");
    if (text && *text) {
        // Digits alone; a larger count than the most is the most.
        unsigned long value = 0;
        const char* p = text;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (value <= MOST_WORKERS) value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (*p == '\0' && value > 0) return value > MOST_WORKERS ? MOST_WORKERS : static_cast<unsigned>(value);
    }
    unsigned count = cpus_of_process();
    return count > MOST_WORKERS ? MOST_WORKERS : count;
}

std::optional<err_failure> pool_capture(const std::function<void()>& work) {
    const bool was_deferred = err_failures_deferred();
    err_defer_failures(true);
    std::optional<err_failure> result;
    try {
        work();
    } catch (err_failure& failure) {
        result = std::move(failure);
    } catch (std::bad_alloc&) {
        result = err_failure();
        result->code = ERR_OUT_OF_MEMORY;
    }
    err_defer_failures(was_deferred);
    return result;
}

void pool_fail(const err_failure& failure) {
    if (failure.code == ERR_OUT_OF_MEMORY && !failure.internal_module) util_out_of_memory();
    err_fail_as_deferred(failure);
}

void pool_run_ordered(size_t count, unsigned workers, size_t window,
                      const std::function<void(size_t item, size_t slot)>& form,
                      const std::function<void(size_t item, size_t slot)>& take) {
    if (count == 0) return;
    if (window == 0) window = 1;
    if (workers < 2) {
        run_on_this_thread(count, form, take);
        return;
    }
    ordered_run run;
    run.count = count;
    run.window = window;
    run.stop_at = count;
    run.formed.assign(window, 0);
    run.failures.resize(window);
    active_run = &run;
    err_set_before_exit(stop_active_run);
    // A thread that cannot be started (no memory for its stack, say) is
    // done without; with none, the calling thread forms every item.
    for (unsigned i = 0; i < workers && i < count; ++i) {
        try {
            run.threads.emplace_back(work_on, std::ref(run), std::cref(form));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (run.threads.empty()) {
        active_run = nullptr;
        run_on_this_thread(count, form, take);
        return;
    }
    for (size_t item = 0; item < count; ++item) {
        size_t slot = item % window;
        std::optional<err_failure> failure;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.item_formed.wait(guard, [&] { return run.formed[slot] != 0; });
            failure = std::move(run.failures[slot]);
            run.failures[slot].reset();
        }
        take(item, slot);
        if (failure) {
            stop_workers(run);
            active_run = nullptr;
            pool_fail(*failure);
        }
        {
            std::lock_guard<std::mutex> guard(run.lock);
            run.formed[slot] = 0;
            run.taken = item + 1;
        }
        run.slot_freed.notify_all();
    }
    stop_workers(run);
    active_run = nullptr;
}
