/*
 * Checks where a posted command runs: at once on the posting thread when there is no run,
 * otherwise on the owner's thread, at a drain or at the end of the run. Promises hold the threads
 * at known points, so that commands are posted while the run is in the state under test.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/owner_queue.h"

namespace orv::test {
namespace {

TEST(OwnerQueue, WithoutARunACommandRunsAtOnceOnThePostingThread) {
    std::thread::id ranOn;
    gf_postToOwner([&ranOn] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(OwnerQueue, DuringARunCommandsWaitForTheOwnerInTheOrderPosted) {
    std::vector<int> ran;
    std::promise<void> begun;
    std::promise<void> posted;
    std::thread owner([&] {
        gf_beginOwnerRun();
        begun.set_value();
        // Holds the drain back until both commands are queued. The vector needs no lock, since the
        // main thread reads it only after the join.
        posted.get_future().wait();
        gf_runOwnerCommands();
        ran.push_back(0);  // the owner's own work after the drain
        gf_postToOwner([&ran] { ran.push_back(3); });
        gf_endOwnerRun();  // what is still queued runs before the state is given back
    });
    begun.get_future().wait();
    gf_postToOwner([&ran] { ran.push_back(1); });
    gf_postToOwner([&ran] { ran.push_back(2); });
    posted.set_value();
    owner.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 0, 3}));

    // With the run ended, posting runs the command at once again.
    bool atOnce = false;
    gf_postToOwner([&atOnce] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

TEST(OwnerQueue, ARunDoesNotBeginInTheMiddleOfACommandRunningAtOnce) {
    std::promise<void> inside;
    std::promise<void> release;
    std::atomic<bool> commandDone{false};
    std::thread poster([&] {
        gf_postToOwner([&] {
            inside.set_value();
            release.get_future().wait();
            commandDone = true;
        });
    });
    inside.get_future().wait();
    std::atomic<bool> runBegun{false};
    std::thread owner([&] {
        gf_beginOwnerRun();
        runBegun = true;
        // gf_beginOwnerRun must have waited for the command, so the flag is set by the time it
        // returns.
        EXPECT_TRUE(commandDone.load());
        gf_endOwnerRun();
    });
    // Time for the owner to get past the begin if it did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(runBegun.load());
    release.set_value();
    poster.join();
    owner.join();
    EXPECT_TRUE(runBegun.load());
}

}  // namespace
}  // namespace orv::test
