// The worker pool: the worker count, items handed over in order from any
// number of workers, and a failure of a worker thread raised again by the
// main thread after everything before it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "posterr.h"
#include "postpool.h"

namespace {

struct WorkerCount : ::testing::Test {
    void TearDown() override { unsetenv("RUXPOST_WORKERS"); }
};

TEST_F(WorkerCount, TheEnvironmentSetsIt) {
    setenv("RUXPOST_WORKERS", "3", 1);
    EXPECT_EQ(3u, pool_worker_count());
}

TEST_F(WorkerCount, AnythingButAPositiveNumberLeavesTheCoresOfTheProcess) {
    unsetenv("RUXPOST_WORKERS");
    const unsigned cores = pool_worker_count();
    EXPECT_GE(cores, 1u);
    for (const char* text : {"0", "-2", "x", "3x", ""}) {
        setenv("RUXPOST_WORKERS", text, 1);
        EXPECT_EQ(cores, pool_worker_count()) << text;
    }
}

// Items formed into their slots are taken in item order whatever the number
// of workers and however long each item takes.
TEST(OrderedRun, ItemsAreTakenInOrder) {
    for (unsigned workers : {1u, 2u, 3u, 8u}) {
        const size_t window = 4;
        std::vector<size_t> slots(window);
        std::vector<size_t> taken;
        pool_run_ordered(
            100, workers, window,
            [&](size_t item, size_t slot) {
                if (item % 7 == 0) std::this_thread::yield();
                slots[slot] = item * 3;
            },
            [&](size_t item, size_t slot) {
                EXPECT_EQ(item * 3, slots[slot]);
                taken.push_back(item);
            });
        ASSERT_EQ(100u, taken.size()) << workers;
        for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(i, taken[i]);
    }
}

// A failure of a worker is raised again on the main thread once it has
// taken every item up to the failed one (with what it formed).
std::vector<std::string> taken_before_failing_at(size_t failing, unsigned workers, err_failure* failure) {
    std::vector<std::string> slots(4);
    std::vector<std::string> taken;
    *failure = failure_of([&] {
        pool_run_ordered(
            50, workers, 4,
            [&](size_t item, size_t slot) {
                slots[slot] = "item " + std::to_string(item);
                if (item == failing) err_fail(ERR_SYMBOL_FILE, "src/bad.c", "");
            },
            [&](size_t, size_t slot) { taken.push_back(slots[slot]); });
    });
    return taken;
}

TEST(OrderedRun, AFailureIsRaisedAfterTheItemsBeforeIt) {
    for (unsigned workers : {1u, 3u, 8u}) {
        for (size_t failing : {size_t{0}, size_t{20}, size_t{49}}) {
            err_failure failure;
            std::vector<std::string> taken = taken_before_failing_at(failing, workers, &failure);
            ASSERT_EQ(failing + 1, taken.size()) << workers << " workers, failing at " << failing;
            for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ("item " + std::to_string(i), taken[i]);
            EXPECT_EQ(ERR_SYMBOL_FILE, failure.code);
            EXPECT_EQ("RUXPost error 5: Error in symbol file src/bad.c\n", message_of(failure));
        }
    }
}

TEST(OrderedRun, AnInternalErrorOfAWorkerIsRaisedAsTheMainThreadWould) {
    size_t taken = 0;
    err_failure failure = failure_of([&] {
        pool_run_ordered(
            10, 4, 2, [](size_t item, size_t) { if (item == 5) err_internal("postlist", 42); },
            [&](size_t, size_t) { ++taken; });
    });
    EXPECT_EQ(6u, taken);
    EXPECT_EQ("line 42, module postlist", internal_place_of(failure));
}

// A failure that the taker raises leaves the run with the workers gone from
// it: the pool serves the next run as before.
TEST(OrderedRun, AFailureOfTheTakerEndsTheRun) {
    for (unsigned workers : {1u, 2u, 8u}) {
        std::atomic<size_t> formed_after{0};
        err_failure failure = failure_of([&] {
            pool_run_ordered(
                1000, workers, 8,
                [&](size_t item, size_t) {
                    if (item > 100) ++formed_after;
                },
                [](size_t item, size_t) {
                    if (item == 3) err_fail(ERR_WRITE_FILE, "r.txt", "No space left on device");
                });
        });
        EXPECT_EQ("RUXPost error 17: Cannot write file r.txt: No space left on device\n", message_of(failure));
        EXPECT_EQ(0u, formed_after.load()) << workers;
        std::vector<size_t> slots(4);
        size_t sum = 0;
        pool_run_ordered(
            100, workers, 4, [&](size_t item, size_t slot) { slots[slot] = item; },
            [&](size_t, size_t slot) { sum += slots[slot]; });
        EXPECT_EQ(4950u, sum) << workers;
    }
}

// Out of memory met by a worker through operator new (without the program's
// handler: std::bad_alloc) is handed back as the failure out of memory.
TEST(OrderedRun, MemoryThatAWorkerCannotGetIsOutOfMemory) {
    err_failure failure = failure_of([&] {
        pool_run_ordered(
            10, 4, 2, [](size_t item, size_t) { if (item == 2) throw std::bad_alloc(); }, [](size_t, size_t) {});
    });
    EXPECT_EQ("RUXPost error 15: Out of memory\n", message_of(failure));
}

}  // namespace
