#pragma once
// The clock of the start-up, the run, the main loop and the exit: the main loop's deadlines and every
// fixed pause of theirs (the waits for the simulator, the pause between the readers, the wait for the
// first traffic, the pauses of the exit and the restart countdown) go through it, so that tests can let
// that time pass faster or at their command. The safety limits on waits for other threads are real time
// and never go through it.
#include <chrono>

namespace orv {

class RunClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    RunClock() = default;
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;
    virtual ~RunClock();

    virtual TimePoint now() = 0;
    // Returns at `when` (at once when it has passed).
    virtual void sleepUntil(TimePoint when) = 0;
};

// The clock in force: the steady clock unless a test installed another.
RunClock& gf_runClock();
// Tests: the clock to use from now on; null gives the steady clock back. The clock must outlive its use.
void gf_setRunClockForTests(RunClock* clock);

// Sleeps for the duration on the clock in force.
void gf_runSleep(std::chrono::nanoseconds duration);

}  // namespace orv
