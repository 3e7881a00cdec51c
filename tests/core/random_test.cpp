/*
 * Checks the random choices, the test for starred callsigns and the limit on running workers. The
 * random tests keep a second engine, m_reference, with the same seed as the thread's g_rng and
 * step it alongside, so an equal next output shows that both made the same number of draws. The
 * worker tests set the global counters directly: a starter waits for a slot, counts the task in
 * itself, and gf_workerDone counts it out.
 */
#include "core/random.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/case_name.h"

namespace orv {
namespace {

constexpr std::uint32_t kSeed = 20240101;

// Each test starts from a known engine and RANDOM at its default (on).
class RandomChoices : public ::testing::Test {
  protected:
    void SetUp() override { gf_seedRandomForTests(kSeed); }
    void TearDown() override { RANDOM.resetToDefault(); }
    std::mt19937 m_reference{kSeed};
};

TEST_F(RandomChoices, OffGivesTheFirstCandidateWithoutDrawing) {
    RANDOM.set(false);
    // Zero candidates also give 0, so a caller with an empty list must check for that itself
    // before using the index.
    for (std::uint64_t n : {0ULL, 1ULL, 2ULL, 3ULL, 1000000000000ULL}) {
        EXPECT_EQ(gf_randomIndex(n), 0U) << n;
    }
    std::vector<std::string> items{"a", "b", "c", "d"};
    gf_shuffleStrings(items);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(g_rng(), m_reference());  // nothing was drawn
}

TEST_F(RandomChoices, OnDrawsRawOutputModuloN) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 100; ++i) {
        const std::uint64_t index = gf_randomIndex(3);
        // The index is the plain remainder of one raw output. A std::uniform_int_distribution
        // could draw more than once and would break the step with m_reference.
        EXPECT_EQ(index, m_reference() % 3U);
        seen.insert(index);
    }
    EXPECT_EQ(seen, (std::set<std::uint64_t>{0, 1, 2}));
}

TEST_F(RandomChoices, OnWithFewerThanTwoCandidatesDoesNotDraw) {
    EXPECT_EQ(gf_randomIndex(1), 0U);
    EXPECT_EQ(gf_randomIndex(0), 0U);
    std::vector<std::string> one{"only"};
    gf_shuffleStrings(one);
    EXPECT_EQ(one, std::vector<std::string>{"only"});
    EXPECT_EQ(g_rng(), m_reference());
}

TEST_F(RandomChoices, OnShufflesWithTheThreadEngine) {
    std::vector<std::string> items{"a", "b", "c", "d", "e", "f", "g", "h"};
    std::vector<std::string> expected = items;
    // The standard leaves the way std::shuffle uses the engine to the library, so the expected
    // order is computed here and not written out.
    std::shuffle(expected.begin(), expected.end(), m_reference);
    gf_shuffleStrings(items);
    EXPECT_EQ(items, expected);
}

TEST_F(RandomChoices, JitterSignFollowsParityWhateverRandomSays) {
    for (bool on : {true, false}) {
        RANDOM.set(on);
        std::set<double> seen;
        for (int i = 0; i < 64; ++i) {
            const double jittered = gf_randomJitter(2.0, 10.0);
            // 10 percent of 2.0 is 0.2: an odd draw gives 2.0 - 0.2 = 1.8, an even one 2.2. The
            // engines are not seeded again for the second pass, so a call with RANDOM off must
            // draw once as well.
            EXPECT_DOUBLE_EQ(jittered, (m_reference() & 1U) != 0 ? 1.8 : 2.2);
            seen.insert(jittered);
        }
        EXPECT_EQ(seen.size(), 2U) << "RANDOM " << on;
    }
}

TEST_F(RandomChoices, JitterWithoutPercentKeepsTheValueButStillDraws) {
    EXPECT_EQ(gf_randomJitter(2.0, 0.0), 2.0);
    EXPECT_EQ(gf_randomJitter(2.0, -5.0), 2.0);
    // One draw for each of the two calls above, although a percentage of zero or less leaves the
    // value as it is.
    m_reference.discard(2);
    EXPECT_EQ(g_rng(), m_reference());
}

TEST_F(RandomChoices, EachThreadHasItsOwnEngine) {
    // Seeding and drawing on another thread must leave this thread's engine where SetUp put it.
    std::thread([] {
        gf_seedRandomForTests(1);
        for (int i = 0; i < 10; ++i) {
            g_rng();
        }
    }).join();
    EXPECT_EQ(g_rng(), m_reference());
}

struct StarredCase {
    const char* name;
    const char* callsign;
    const char* other;
    bool starred;
};

class IsStarredName : public ::testing::TestWithParam<StarredCase> {};

TEST_P(IsStarredName, IsTheNameWithOneStar) {
    EXPECT_EQ(gf_isStarredName(GetParam().callsign, GetParam().other), GetParam().starred);
}

// True only when the second name is the first plus a single star at its end, which also makes "*"
// the starred form of the empty name.
INSTANTIATE_TEST_SUITE_P(Cases, IsStarredName,
                         ::testing::Values(StarredCase{"starred", "DLH123", "DLH123*", true},
                                           StarredCase{"itself", "DLH123", "DLH123", false},
                                           StarredCase{"loneStar", "", "*", true},
                                           StarredCase{"bothEmpty", "", "", false},
                                           StarredCase{"twoStars", "DLH123", "DLH123**", false},
                                           StarredCase{"otherName", "DLH123", "DLH124*", false},
                                           StarredCase{"shorter", "DLH123", "DLH12*", false},
                                           StarredCase{"starElsewhere", "DLH123", "*DLH123", false}),
                         test::CaseName{});

class WorkerSlots : public ::testing::Test {
  protected:
    // The counters are global, so a full limit left behind would make the next wait hang.
    void TearDown() override {
        g_runningWorkers = 0;
        g_maxWorkers = 1;
    }
};

TEST_F(WorkerSlots, WaitReturnsAtOnceBelowTheLimit) {
    g_maxWorkers = 4;
    g_runningWorkers = 3;
    gf_waitForWorkerSlot();
    EXPECT_EQ(g_runningWorkers.load(), 3);  // the caller is not counted in
}

TEST_F(WorkerSlots, FullLimitWaitsForATaskToFinish) {
    g_maxWorkers = 4;
    g_runningWorkers = 4;
    std::atomic<bool> returned{false};
    std::thread waiter([&returned] {
        gf_waitForWorkerSlot();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    gf_workerDone();
    waiter.join();
    EXPECT_TRUE(returned.load());
    // The finished task took the count from 4 to 3, and the waiter did not add itself.
    EXPECT_EQ(g_runningWorkers.load(), 3);
}

TEST_F(WorkerSlots, ScanProtocolNeverRunsMoreThanTheLimit) {
    g_maxWorkers = 3;
    std::atomic<int> busy{0};
    std::atomic<int> peak{0};
    std::vector<std::future<void>> tasks;
    for (int i = 0; i < 24; ++i) {
        gf_waitForWorkerSlot();
        // Waiting and counting in are two steps. The limit holds because this loop is the only
        // starter, so nobody can take the slot in between.
        ++g_runningWorkers;
        tasks.push_back(std::async(std::launch::async, [&busy, &peak] {
            const int now = ++busy;
            int seen = peak.load();
            // A failed exchange loads the current peak into seen, so the loop ends as soon as the
            // peak is at least now.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Must come before gf_workerDone: otherwise the next task could start while this one
            // still counts as busy, and the peak could reach 4.
            --busy;
            gf_workerDone();
        }));
    }
    for (auto& task : tasks) {
        task.get();
    }
    EXPECT_LE(peak.load(), 3);
    EXPECT_GE(peak.load(), 1);
    EXPECT_EQ(g_runningWorkers.load(), 0);
}

}  // namespace
}  // namespace orv
