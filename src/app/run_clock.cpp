/*
 * Gives the run its time and its pauses through one replaceable clock: gf_runSleep looks the clock
 * up on each call, and gf_runClock prefers an installed test clock to the steady one.
 */
#include "app/run_clock.h"

#include <atomic>
#include <thread>

namespace orv {

RunClock::~RunClock() = default;

namespace {

class SteadyRunClock final : public RunClock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

SteadyRunClock g_steadyClock;
std::atomic<RunClock*> g_testClock{nullptr};

}  // namespace

RunClock& gf_runClock() {
    RunClock* clock = g_testClock.load();
    return clock != nullptr ? *clock : g_steadyClock;
}

void gf_setRunClockForTests(RunClock* clock) {
    g_testClock.store(clock);
}

void gf_runSleep(std::chrono::nanoseconds duration) {
    // One reference serves both calls, so a swap in between cannot mix two clocks.
    RunClock& clock = gf_runClock();
    clock.sleepUntil(clock.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration));
}

}  // namespace orv
