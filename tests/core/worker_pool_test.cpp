// The scans' workers: never more tasks at once than workers, and every task handed over ended when the pool
// goes.
#include "core/worker_pool.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(WorkerPool, RunsNoMoreTasksAtOnceThanItHasWorkersAndEndsThemAll) {
    std::atomic<int> busy{0};
    std::atomic<int> peak{0};
    std::atomic<int> done{0};
    {
        WorkerPool pool(3);
        EXPECT_EQ(pool.workers(), 3U);
        for (int i = 0; i < 24; ++i) {
            pool.run([&] {
                const int now = ++busy;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                // The first tasks wait a while for each other: all three workers do run at once.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (peak.load() < 3 && done.load() == 0 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                }
                --busy;
                ++done;
            });
            EXPECT_LE(busy.load(), 3);
        }
    }
    EXPECT_EQ(done.load(), 24);
    EXPECT_EQ(peak.load(), 3);
}

TEST(WorkerPool, ATaskThatThrowsCostsOnlyItself) {
    std::atomic<int> done{0};
    {
        WorkerPool pool(0);  // at least one worker
        EXPECT_EQ(pool.workers(), 1U);
        pool.run([] { throw std::runtime_error("boom"); });
        pool.run([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace orv
