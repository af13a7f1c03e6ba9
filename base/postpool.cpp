#include "postpool.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#endif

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

// Where one thread waits until another lets it go on: one word for each
// thread that waits (each worker of a run, and the run's taker), so that a
// let-go wakes exactly the thread chosen for it. A let-go sent before the
// wait is kept in the word, so none is lost; each wait takes one. This is
// why no condition variable is used: the threads of a run check the run
// under its lock and park after letting the lock go, and a let-go is sent
// after the lock is let go too, so it can come between a thread's check and
// its wait. A condition variable keeps nothing: its notify reaches only a
// thread already waiting, so it would have to be waited on with the lock
// held from the check into the wait.
//
// On Linux the word is waited on and woken by the futex system call itself,
// which sleeps at once and wakes exactly the thread on the word. The
// library's std::atomic wait spins and yields the processor before it
// sleeps, and counts its waiters in a table that all addresses share: with
// a worker parked and let go for every few items, that made a run of five
// reports some 3% slower. Elsewhere std::atomic wait and notify serve.
class parker {
public:
    void park() {
        while (word_.exchange(0, std::memory_order_acquire) == 0) {
#ifdef __linux__
            ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
#else
            word_.wait(0, std::memory_order_acquire);
#endif
        }
    }
    void unpark() {
        word_.store(1, std::memory_order_release);
#ifdef __linux__
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
        word_.notify_one();
#endif
    }

private:
    std::atomic<uint32_t> word_{0};
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
                  "the futex waits on the word itself");
};

// One ordered run: the items taken by workers, the slots formed and not yet
// taken, the failures met, and who waits. A wake-up goes only to a thread
// that waits for what happened: a freed slot lets one waiting worker go on
// (one more item may be started), and a formed item lets the taker go on
// only when it waits for that item. So the cost of an item does not grow
// with the number of workers.
struct ordered_run {
    std::mutex lock;
    size_t window = 1;
    size_t next_item = 0;   // the next item a worker takes
    size_t taken = 0;       // items handed to the taker so far
    size_t stop_at = 0;     // no item at or beyond is started
    bool stopping = false;  // the workers leave as soon as they can
    size_t awaited = SIZE_MAX;  // the item the taker waits for
    parker taker;
    std::vector<parker> workers;     // one per worker of the run
    std::vector<unsigned> waiting;   // the workers waiting for a slot (room for all)
    std::vector<char> formed;   // per slot: its item is formed
    std::vector<std::optional<err_failure>> failures;  // per slot
};

bool (*idle_work)() = nullptr;  // see pool_set_idle_work

// The threads of the pool, started when a run first needs them and kept,
// parked between runs: a run then costs a wake-up instead of a thread start
// per worker. A run is posted as a job that up to `wanted` threads join; it
// is closed (no thread joins it any more) before its caller returns or a
// failure leaves it. The pool is never destroyed, so that threads still
// parked when the process ends wait on something that exists.
//
// The pool belongs to the process that started its threads. A child forked
// from it (the tests fork) has none of those threads, and the pool's lock
// may have been held by one of them: the child makes a pool of its own and
// leaves the inherited one untouched.
struct worker_pool {
    std::mutex lock;
    std::condition_variable job_posted;
    std::condition_variable job_left;
    std::vector<std::thread> threads;  // touched by the main thread alone
    unsigned long long job = 0; // the number of the job posted last
    unsigned wanted = 0;        // threads the job takes
    unsigned joined = 0;        // threads that joined it
    unsigned active = 0;        // of them, those still in it
    ordered_run* run = nullptr;
    const std::function<void(size_t, size_t)>* form = nullptr;
};

// The calling process's pool; called by the main thread alone (a thread of
// the pool is handed its pool when started).
worker_pool& pool() {
    static worker_pool* the_pool = nullptr;
    static pid_t owner = 0;
    const pid_t self = ::getpid();
    if (!the_pool || owner != self) {
        the_pool = new worker_pool;
        owner = self;
    }
    return *the_pool;
}

// Runs `work` and gives the failure it raised, if any; a std::bad_alloc
// (memory that operator new could not get without the program's handler)
// is out of memory. Takes no memory of its own: on a worker, a failure to
// get memory here could not be handed on.
template <typename Work>
std::optional<err_failure> catch_failure(const Work& work) {
    std::optional<err_failure> result;
    try {
        work();
    } catch (err_failure& failure) {
        result = std::move(failure);
    } catch (std::bad_alloc&) {
        result.emplace();
        result->code = ERR_OUT_OF_MEMORY;
    }
    return result;
}

void work_on(ordered_run& run, unsigned worker, const std::function<void(size_t, size_t)>& form) {
    for (;;) {
        size_t item;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            // An item is claimed once its slot is free (the item a window
            // before it was taken).
            while (!run.stopping && run.next_item < run.stop_at && !(run.next_item < run.taken + run.window)) {
                run.waiting.push_back(worker);  // has room: each worker waits once at a time
                guard.unlock();
                run.workers[worker].park();
                guard.lock();
            }
            if (run.stopping || run.next_item >= run.stop_at) return;
            item = run.next_item++;
        }
        size_t slot = item % run.window;
        std::optional<err_failure> failure = catch_failure([&] { form(item, slot); });
        bool wake_taker = false;
        {
            std::lock_guard<std::mutex> guard(run.lock);
            run.formed[slot] = 1;
            if (run.awaited == item) {
                run.awaited = SIZE_MAX;
                wake_taker = true;
            }
            if (failure) {
                run.failures[slot] = std::move(failure);
                // Nothing after a failed item is needed.
                if (item + 1 < run.stop_at) run.stop_at = item + 1;
            }
        }
        if (wake_taker) run.taker.unpark();
        if (failure) return;
    }
}

void pool_thread(worker_pool& p);

// Starts threads until the pool has `count`, as far as the system allows.
void start_threads(unsigned count) {
    worker_pool& p = pool();
    while (p.threads.size() < count) {
        try {
            p.threads.emplace_back(pool_thread, std::ref(p));
        } catch (const std::system_error&) {
            return;  // done without: the threads there are do the work
        }
    }
}

// Closes the job of `run` to threads that have not joined it yet and waits
// until those that did have left it.
void close_job(ordered_run& run) {
    worker_pool& p = pool();
    std::unique_lock<std::mutex> guard(p.lock);
    if (p.run != &run) return;
    p.wanted = p.joined;
    p.job_left.wait(guard, [&] { return p.active == 0; });
    p.run = nullptr;
    p.form = nullptr;
}

void stop_workers(ordered_run& run) {
    std::vector<unsigned> waiting;
    {
        std::lock_guard<std::mutex> guard(run.lock);
        run.stopping = true;
        waiting.swap(run.waiting);
    }
    for (unsigned worker : waiting) run.workers[worker].unpark();
    close_job(run);
}

// A thread of the pool: joins each job posted while it is open, then parks.
// Whatever fails on it is handed on with its item (see work_on).
void pool_thread(worker_pool& p) {
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> guard(p.lock);
    for (;;) {
        p.job_posted.wait(guard, [&] { return p.job != seen && p.joined < p.wanted; });
        seen = p.job;
        const unsigned worker = p.joined++;
        ++p.active;
        ordered_run* run = p.run;
        const std::function<void(size_t, size_t)>* form = p.form;
        guard.unlock();
        work_on(*run, worker, *form);
        guard.lock();
        if (--p.active == 0) p.job_left.notify_all();
    }
}

// The workers of a run leave it when the run ends, whether its taker is
// done or a failure leaves it: nothing that the workers use may go before.
class run_workers_scope {
public:
    explicit run_workers_scope(ordered_run& run) : run_(run) {}
    run_workers_scope(const run_workers_scope&) = delete;
    run_workers_scope& operator=(const run_workers_scope&) = delete;
    ~run_workers_scope() { stop_workers(run_); }

private:
    ordered_run& run_;
};

// A run's taker: true to go on with the next item.
using taker = std::function<bool(size_t item, size_t slot)>;

void run_on_this_thread(size_t count, const std::function<void(size_t, size_t)>& form, const taker& take) {
    for (size_t item = 0; item < count; ++item) {
        std::optional<err_failure> failure = catch_failure([&] { form(item, 0); });
        const bool more = take(item, 0);
        if (failure) throw std::move(*failure);
        if (!more) return;
    }
}

// Forms items 0..count-1 (count SIZE_MAX: until `take` says no more) on
// the workers and takes them in order on the calling thread.
void run_ordered(size_t count, unsigned workers, size_t window, const std::function<void(size_t, size_t)>& form,
                 const taker& take) {
    if (count == 0) return;
    if (window == 0) window = 1;
    if (workers < 2) {
        run_on_this_thread(count, form, take);
        return;
    }
    ordered_run run;
    run.window = window;
    run.stop_at = count;
    run.formed.assign(window, 0);
    run.failures.resize(window);
    // No more threads form at once than the process has CPUs: with more,
    // they would only share the CPUs, and the item the taker waits for
    // would be formed a time slice at a time among the others while the
    // formed ones pile up behind it.
    const unsigned cpus = cpus_of_process();
    const unsigned running = workers < cpus ? workers : cpus;
    // Made before any worker joins: a worker's parker and its place in the
    // waiting list are there already.
    run.workers = std::vector<parker>(running);
    run.waiting.reserve(running);
    // A thread that cannot be started (no memory for its stack, say) is
    // done without; with none, the calling thread forms every item.
    start_threads(running);
    worker_pool& p = pool();
    size_t wanted = 0;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // A run formed from within another one (none is) would find the
        // threads taken: it runs on its own thread.
        if (!p.run) {
            wanted = p.threads.size();
            if (wanted > running) wanted = running;
            if (wanted > count) wanted = count;
        }
        if (wanted > 0) {
            p.wanted = static_cast<unsigned>(wanted);
            p.joined = 0;
            p.run = &run;
            p.form = &form;
            ++p.job;
        }
    }
    if (wanted == 0) {
        run_on_this_thread(count, form, take);
        return;
    }
    run_workers_scope workers_in_run(run);
    p.job_posted.notify_all();
    for (size_t item = 0; item < count; ++item) {
        size_t slot = item % window;
        std::optional<err_failure> failure;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            while (!run.formed[slot] && idle_work) {
                guard.unlock();
                if (!idle_work()) idle_work = nullptr;
                guard.lock();
            }
            while (!run.formed[slot]) {
                run.awaited = item;
                guard.unlock();
                run.taker.park();
                guard.lock();
            }
            failure = std::move(run.failures[slot]);
            run.failures[slot].reset();
        }
        const bool more = take(item, slot);
        // Everything before the failed item is taken: the failure goes on
        // from here, and the workers leave the run on its way out.
        if (failure) throw std::move(*failure);
        if (!more) break;
        // The freed slot lets one more item start: one waiting worker goes on.
        unsigned wake = UINT_MAX;
        {
            std::lock_guard<std::mutex> guard(run.lock);
            run.formed[slot] = 0;
            run.taken = item + 1;
            if (!run.waiting.empty()) {
                wake = run.waiting.back();
                run.waiting.pop_back();
            }
        }
        if (wake != UINT_MAX) run.workers[wake].unpark();
    }
}

// The number that RUXPOST_WORKERS sets, or 0.
unsigned workers_set() {
    const char* text = std::getenv("RUXPOST_WORKERS");
    if (!text || !*text) return 0;
    // Digits alone; a larger count than the most is the most.
    unsigned long value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= MOST_WORKERS) value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (*p != '\0' || value == 0) return 0;
    return value > MOST_WORKERS ? MOST_WORKERS : static_cast<unsigned>(value);
}

}  // namespace

void pool_bound_thread_memory() {
#ifdef __GLIBC__
    // Every worker frame is small and no walk recurses: 1 MB of stack is
    // ample, also under the sanitizers.
    constexpr size_t THREAD_STACK = size_t(1) << 20;
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (pthread_attr_setstacksize(&attributes, THREAD_STACK) == 0) pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
#endif
}

unsigned pool_worker_count() {
    if (unsigned set = workers_set()) return set;
    unsigned count = cpus_of_process();
    return count > MOST_WORKERS ? MOST_WORKERS : count;
}

unsigned pool_workers_for(uint64_t work, uint64_t least_each) {
    if (unsigned set = workers_set()) return set;
    const unsigned cores = pool_worker_count();
    const uint64_t paid = least_each ? work / least_each : work;
    if (paid < 1) return 1;
    return paid < cores ? static_cast<unsigned>(paid) : cores;
}

std::optional<err_failure> pool_capture(const std::function<void()>& work) { return catch_failure(work); }

void pool_run_ordered(size_t count, unsigned workers, size_t window,
                      const std::function<void(size_t item, size_t slot)>& form,
                      const std::function<void(size_t item, size_t slot)>& take) {
    run_ordered(count, workers, window, form, [&](size_t item, size_t slot) {
        take(item, slot);
        return true;
    });
}

void pool_run_until(unsigned workers, size_t window, const std::function<void(size_t item, size_t slot)>& form,
                    const std::function<bool(size_t item, size_t slot)>& take) {
    run_ordered(SIZE_MAX, workers, window, form, take);
}

void pool_set_idle_work(bool (*step)()) { idle_work = step; }
