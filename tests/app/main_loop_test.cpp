// The main loop's cycle, its deadlines and its once-a-second schedule, without a simulator: the test is the
// main-loop thread and plays the simulator's flags.
#include "app/main_loop.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "app/run_state.h"
#include "core/owner_queue.h"
#include "run_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The shell's state as at program start with the recorder of the program fixture: exit requests are only
// recorded. No engine request reaches a simulator: the simulator link counts as failed.
class LoopTest : public ProgramTest {
  protected:
    // The base set-up runs first and the base tear-down last, so everything reset here happens
    // within the base fixture's lifetime.
    void SetUp() override {
        ProgramTest::SetUp();
        resetShellState();
        gf_resetTrafficReaders();
        g_simConnectFailed = true;
    }
    void TearDown() override {
        // By now the test body has returned. The probes capture its locals by reference and the
        // clock is itself a local, so both must be taken out before another cycle could use them.
        gf_setMainLoopProbeForTests({});
        gf_setRunClockForTests(nullptr);
        gf_resetTraffic();
        // The flags and lists below are globals that outlive a test. A test that starts to set
        // another one has to have it reset here too, or the result of the next test depends on the
        // order of running.
        g_twinCheckKeys.clear();
        g_simRunning = false;
        g_secondTick = false;
        g_simConnectFailed = false;
        g_readerError = false;
        g_parkAirportLoaded = false;
        resetShellState();
        ProgramTest::TearDown();
    }

    // Copies the flag while holding g_reportMutex. The answer is a snapshot, good enough here
    // because the test thread itself runs the cycles that change it.
    static bool accepting() {
        const std::lock_guard lock(g_reportMutex);
        return g_acceptReports;
    }
    // Compares only the end of each line, so whatever stands before the text does not matter. The
    // callers pass a leading space, which keeps a longer word with the same ending from matching.
    static std::size_t logCountEnding(const std::string& end) {
        std::size_t n = 0;
        for (const std::string& line : logLines()) {
            n += line.ends_with(end) ? 1U : 0U;
        }
        return n;
    }

    // Appends an aircraft directly in the given state, without a creation request. The object id
    // is the key plus 100, so key 20001 turns up in the removal queue as 20101 and the two numbers
    // cannot be confused.
    static void addLive(AircraftKey key, const std::string& callsign, StaticState state) {
        LiveAircraft& a = g_liveAircraft.emplace_back();
        a.key = key;
        a.callsign = callsign;
        a.state = static_cast<std::int32_t>(state);
        a.objectId = key + 100;
    }
};

// One row of the schedule table: the second count n and the two conditions go in, the complete set
// of work flags is expected back.
struct ScheduleCase {
    std::string name;
    std::int32_t n;
    bool halfway;
    bool statics;
    ScheduledWork work;
};

// Needs none of the shell's state, because lf_scheduleFor gets everything it decides on as
// arguments.
class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

// Compares the whole struct, so work that is due but not expected fails a row just as missing work
// does.
TEST_P(ScheduleTest, TheCountDecidesTheWork) {
    const ScheduleCase& c = GetParam();
    EXPECT_EQ(lf_scheduleFor(c.n, c.halfway, c.statics), c.work);
}

// Fills ScheduledWork by position. All five values are bool, so a changed member order would still
// compile and silently shift the meaning of each row below.
ScheduledWork work(bool every15, bool every30, bool park, bool readers, bool twins) {
    return {every15, every30, park, readers, twins};
}

// The rows pin the precedence. 240 is 15 x 16, 885 is 15 x 59 and 915 is 15 x 61: each time the
// 15-second work wins and the other work is left out. 885 and 915 are odd multiples of 15, so
// every30 stays false. 976 is 16 x 61 and no multiple of 15, so park and twins are both due. A
// renewal that is halfway holds back the park work at 256, and 61 needs statics.
INSTANTIATE_TEST_SUITE_P(
    Counts, ScheduleTest,
    ::testing::Values(
        ScheduleCase{"Fifteen", 15, false, true, work(true, false, false, false, false)},
        ScheduleCase{"Thirty", 30, false, false, work(true, true, false, false, false)},
        ScheduleCase{"FifteenBeforeSixteen", 240, false, false, work(true, true, false, false, false)},
        ScheduleCase{"Sixteen", 256, false, false, work(false, false, true, false, false)},
        ScheduleCase{"SixteenWhileHalfway", 256, true, false, work(false, false, false, false, false)},
        ScheduleCase{"FiftyNine", 59, false, false, work(false, false, false, true, false)},
        ScheduleCase{"FifteenBeforeFiftyNine", 885, false, false, work(true, false, false, false, false)},
        ScheduleCase{"SixtyOneWithStatics", 61, false, true, work(false, false, false, false, true)},
        ScheduleCase{"SixtyOneWithoutStatics", 61, false, false, work(false, false, false, false, false)},
        ScheduleCase{"FifteenBeforeSixtyOne", 915, false, true, work(true, false, false, false, false)},
        ScheduleCase{"SixteenAndSixtyOne", 976, false, true, work(false, false, true, false, true)},
        ScheduleCase{"Other", 17, false, true, work(false, false, false, false, false)}),
    CaseName{});

// The expected minutes fit 20 less the elapsed minutes modulo 20: 60 s gives 19, 1200 s is a full
// round and gives 20 again, 1260 s gives 19. Only the full round raises the renewal request.
TEST_F(LoopTest, MinutesToTheRenewalAndTheTwentyMinuteRequest) {
    g_parkAirportLoaded = true;
    const std::vector<std::pair<std::int32_t, std::int32_t>> steps{{60, 19}, {1200, 20}, {1260, 19}};
    std::vector<std::int32_t> minutes;
    std::vector<bool> requested;
    for (const auto& [n, expected] : steps) {
        static_cast<void>(expected);
        // Cleared before each step, otherwise the request raised at 1200 would still be seen at
        // 1260.
        g_renewalRequest = false;
        g_secondCount = n;
        lf_every30Seconds();
        minutes.push_back(g_mainWindow.minutesToRenewal.load());
        requested.push_back(g_renewalRequest.load());
    }
    EXPECT_THAT(minutes, ElementsAre(19, 20, 19));
    EXPECT_THAT(requested, ElementsAre(false, true, false));

    // INITIAL_LOAD_ONLY, or a park airport without its file, asks for none.
    INITIAL_LOAD_ONLY.set(true);
    // 2400 is again a full round of 1200 and the park airport is still loaded, so the setting
    // alone holds the request back.
    g_secondCount = 2400;
    lf_every30Seconds();
    EXPECT_FALSE(g_renewalRequest.load());
    INITIAL_LOAD_ONLY.set(false);
    // The count still stands at a full round and the setting is off again, which leaves the absent
    // park airport as the only reason for no request.
    g_parkAirportLoaded = false;
    lf_every30Seconds();
    EXPECT_FALSE(g_renewalRequest.load());
}

// 86400 is 2880 x 30, so the half-minute work does meet this count exactly and can set it to 0.
// The next second then counts from there to 1.
TEST_F(LoopTest, OnceADayTheCountStartsAgain) {
    g_secondCount = 86400;
    lf_every30Seconds();
    EXPECT_EQ(g_secondCount.load(), 0);
    lf_everySecond();
    EXPECT_EQ(g_secondCount.load(), 1);
}

// 1215 and 1230 are neighbouring multiples of 15. The first run locks the parking controls and
// starts collecting callsigns but keeps the request up, since the second run still needs it; the
// second run takes the request and ends the halfway state.
TEST_F(LoopTest, ARenewalRunsInTwoStepsFifteenTicksApart) {
    g_renewalRequest = true;
    lf_runSchedule(1215);
    EXPECT_TRUE(g_renewalHalfway);
    EXPECT_TRUE(g_parkingControlsLocked.load());
    EXPECT_TRUE(g_renewalCallsigns.collecting());
    EXPECT_TRUE(g_renewalRequest.load());

    // Put up between the two steps so that the run at 1230 can be seen to clear it.
    gf_showError("an old error");
    lf_runSchedule(1230);
    EXPECT_FALSE(g_renewalHalfway);
    EXPECT_FALSE(g_renewalRequest.load());
    EXPECT_EQ(errorText(), "");
    // Without a park airport nothing takes the collected callsigns over: the collection ends.
    EXPECT_FALSE(g_renewalCallsigns.collecting());
}

TEST_F(LoopTest, AReaderErrorAtTheHalfMinuteEndsTheProgram) {
    g_readerError = true;
    g_secondCount = 30;
    lf_every30Seconds();
    EXPECT_EQ(errorText(), "1001: RT error");
    // The whole list is compared, so a second exit request would fail the test as well.
    EXPECT_EQ(m_shell.exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::SystemError, 0}}));
}

// The three aircraft differ in one respect each: the first matches callsign and state, the second
// only the callsign, the third only the state. KLM9 is also the beginning of KLM99, so a
// comparison of prefixes would wrongly catch it.
TEST_F(LoopTest, TheOnceASecondRequestsAreCarriedOutAndTaken) {
    addLive(20001, "KLM99", StaticState::InSim);
    addLive(20002, "KLM99", StaticState::CreationQueued);
    addLive(20003, "KLM9", StaticState::InSim);
    BLOCK_CALLSIGN.set("KLM99");
    g_blockRequest = true;
    g_flushStaticRequest = true;
    lf_everySecond();
    // The block removes its callsign's aircraft that is in the simulator, and no other.
    ASSERT_EQ(g_liveAircraft.size(), 3U);
    EXPECT_TRUE(g_liveAircraft[0].inState(StaticState::Removing));
    EXPECT_THAT(g_removalQueue, ElementsAre(20101U));
    EXPECT_TRUE(g_liveAircraft[1].inState(StaticState::CreationQueued));
    EXPECT_TRUE(g_liveAircraft[2].inState(StaticState::InSim));
    EXPECT_FALSE(g_blockRequest.load());
    EXPECT_FALSE(g_flushStaticRequest.load());
    // The flush switches INITIAL_LOAD_ONLY on for this run only.
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value());
    // If nothing was stored there may be no settings file. It then counts as empty text, which
    // satisfies the check below just as a file without the entry does.
    const std::string stored =
        std::filesystem::exists(g_parametersXmlPath) ? readFile(g_parametersXmlPath) : std::string();
    EXPECT_EQ(stored.find(R"(name="INITIAL_LOAD_ONLY" value="true")"), std::string::npos);
}

// The keys are used up one per second. Key 30001 has no aircraft and just disappears in the first
// call; 30002 is left for the second call, which marks its aircraft as searched.
TEST_F(LoopTest, ATwinCheckKeyWhoseAircraftHasGoneIsDropped) {
    addLive(30002, "DLH4", StaticState::InSim);
    g_twinCheckKeys = {30001, 30002};
    lf_everySecond();
    EXPECT_THAT(g_twinCheckKeys, ElementsAre(30002U));
    lf_everySecond();
    EXPECT_TRUE(g_twinCheckKeys.empty());
    ASSERT_EQ(g_liveAircraft.size(), 1U);
    EXPECT_TRUE(g_liveAircraft[0].coupledSearched);
}

TEST_F(LoopTest, ASpellWithoutAFlightIsLoggedOnceAndItsEveryHundredthCycleWorks) {
    // Starts from accepted reports, so that the refusal found after the cycles is the work of the
    // cycles.
    gf_setAcceptReports(true);
    g_rereadRequest = true;
    RE_READ.setEnabled(false);
    // The loop makes 99 cycles and stops one short of the hundredth, so the re-read request must
    // still be waiting afterwards. The assertion ends the test at the first cycle that reports the
    // end of the loop.
    for (int cycle = 1; cycle < 100; ++cycle) {
        ASSERT_TRUE(lf_mainLoopCycle());
    }
    EXPECT_EQ(logCountEnding(" Flight not running"), 1U);
    EXPECT_FALSE(accepting());
    EXPECT_TRUE(g_rereadRequest.load());
    ASSERT_TRUE(lf_mainLoopCycle());  // the 100th
    EXPECT_FALSE(g_rereadRequest.load());
    EXPECT_TRUE(RE_READ.isEnabled());

    // From here the flight runs. An engine tick alone advances g_tick but leaves reports refused;
    // the resumption is logged, and reports are accepted again, only in the cycle that also finds
    // g_secondTick set. That cycle takes the flag and counts its first second.
    const std::int64_t tick = g_tick.load();
    g_simRunning = true;
    ASSERT_TRUE(lf_mainLoopCycle());  // an engine tick, no once-a-second work yet
    EXPECT_EQ(g_tick.load(), tick + 1);
    EXPECT_FALSE(accepting());
    g_secondTick = true;
    ASSERT_TRUE(lf_mainLoopCycle());
    EXPECT_EQ(logCountEnding(" Flight resumed"), 1U);
    EXPECT_EQ(logCountEnding(" Flight not running"), 1U);
    EXPECT_TRUE(accepting());
    EXPECT_FALSE(g_secondTick.load());
    EXPECT_EQ(g_secondCount.load(), 1);
}

TEST_F(LoopTest, AnExitEndsTheCycleAfterItsOnceASecondWorkAndBeforeTheSchedule) {
    g_simRunning = true;
    g_secondTick = true;
    // One short of a multiple of 15: the once-a-second work raises it to 15, where the schedule
    // would begin the waiting renewal. That makes g_renewalHalfway the sign of whether the
    // schedule was reached.
    g_secondCount = 14;
    g_renewalRequest = true;
    g_exiting = true;
    EXPECT_FALSE(lf_mainLoopCycle());
    EXPECT_EQ(g_secondCount.load(), 15);  // the once-a-second work ran
    EXPECT_FALSE(g_renewalHalfway);       // the 15-second block did not
}

// Whether another thread finds the park-state lock taken.
bool lf_parkStateTakenElsewhere() {
    // A thread cannot ask this about a lock it may hold itself, so the attempt is made on another
    // one. std::launch::async forces that thread, and get() waits for it, so the caller's hold
    // cannot change in between.
    return std::async(std::launch::async,
                      [] {
                          // A lock that was obtained is given back at once, which leaves the mutex
                          // as it was found.
                          if (g_parkStateMutex.try_lock()) {
                              g_parkStateMutex.unlock();
                              return false;
                          }
                          return true;
                      })
        .get();
}

TEST_F(LoopTest, TheCycleAndTheParkWorkOfOtherThreadsHoldTheParkStateLock) {
    gf_beginOwnerRun();
    bool duringWork = false;
    bool duringCycle = false;
    // Posted from a thread that is not the owner and joined before the cycle, so the work is
    // already waiting when the cycle starts. The lambda captures a local by reference, which is
    // still alive when the cycle runs it.
    std::thread([&] { gf_postParkWork([&] { duringWork = lf_parkStateTakenElsewhere(); }); }).join();
    gf_setMainLoopProbeForTests([&] { duringCycle = lf_parkStateTakenElsewhere(); });
    EXPECT_TRUE(lf_mainLoopCycle());
    gf_endOwnerRun();
    EXPECT_TRUE(duringWork) << "posted park work runs under the lock, on the owner";
    EXPECT_TRUE(duringCycle);
    EXPECT_FALSE(lf_parkStateTakenElsewhere()) << "given back after the cycle";
}

// A request that meets locked controls is put off, not lost: it stays set and the next call after
// the unlocking carries it out.
TEST_F(LoopTest, AReReadWaitsWhileTheParkingControlsAreLocked) {
    g_rereadRequest = true;
    g_parkingControlsLocked = true;
    lf_handleRereadRequest();
    EXPECT_TRUE(g_rereadRequest.load());
    g_parkingControlsLocked = false;
    lf_handleRereadRequest();
    EXPECT_FALSE(g_rereadRequest.load());
}

// The deadlines: 10 ms apart and absolute, late cycles follow each other until the loop has caught up,
// less than a whole millisecond ahead is not slept for, and the simulator's tick starts them afresh.
struct DeadlineCase {
    std::string name;
    // How far the clock is moved on within the first cycle; the later cycles take no time at all.
    std::chrono::microseconds firstCycleTakes;
    bool secondTick;
    // The lengths that ManualClock records, cut to whole milliseconds. A gap without a sleep
    // leaves no entry.
    std::vector<std::chrono::milliseconds> sleeps;
};

// Takes the set-up of LoopTest and adds only the parameter interface, because TestWithParam would
// bring in a second ::testing::Test base.
class DeadlineTest : public LoopTest, public ::testing::WithParamInterface<DeadlineCase> {};

// Five cycles have four gaps between them, so at most four sleeps are recorded. The probe counts
// the cycles, makes the first one take its time and asks for the exit in the fifth, which ends
// mainLoop without another sleep.
TEST_P(DeadlineTest, SleepsUntilTheDeadlines) {
    const DeadlineCase& c = GetParam();
    ManualClock clock;
    gf_setRunClockForTests(&clock);
    int cycles = 0;
    gf_setMainLoopProbeForTests([&] {
        ++cycles;
        if (cycles == 1) {
            clock.advance(c.firstCycleTakes);
            g_secondTick = c.secondTick;  // no flight: nobody takes it
        } else if (cycles == 5) {
            g_exiting = true;
        }
    });
    mainLoop();
    EXPECT_EQ(cycles, 5);
    EXPECT_EQ(clock.lengths(), c.sleeps);
    EXPECT_FALSE(accepting());
}

// With deadlines at 10, 20, 30 and 40 ms, a first cycle of 2 ms sleeps 8. One of 25 ms has missed
// two deadlines, so two cycles follow at once, then it sleeps 5 up to 30 and 10 up to 40. After
// 9.6 ms the first 0.4 ms are skipped, and the 10.4 ms up to the next deadline are recorded as 10.
// With the second tick the delay is not made up: only one gap goes without a sleep.
INSTANTIATE_TEST_SUITE_P(
    Cycles, DeadlineTest,
    ::testing::Values(DeadlineCase{"OnTime", 2ms, false, {8ms, 10ms, 10ms, 10ms}},
                      DeadlineCase{"LateCatchesUp", 25ms, false, {5ms, 10ms}},
                      DeadlineCase{"LessThanAMillisecondAhead", 9600us, false, {10ms, 10ms, 10ms}},
                      DeadlineCase{"SecondTickStartsAfresh", 25ms, true, {10ms, 10ms, 10ms}}),
    CaseName{});

}  // namespace
}  // namespace orv::test
