#pragma once
// The main loop: one cycle every 10 ms against absolute deadlines, one engine tick per cycle while a
// flight runs, and the slower work that the simulator's once-a-second answer clocks. Main-loop thread
// only; other threads reach its state through the request flags (run_state.h) and gf_postToOwner, whose
// commands run at the top of every cycle.
#include <cstdint>
#include <functional>

namespace orv {

// The loop; returns at the first cycle that finds an exit under way, or after an exception that left a
// cycle (reported as "mainLoop"). Traffic reports are no longer accepted once it has returned.
void mainLoop();
// One cycle; false when the loop is to end.
bool lf_mainLoopCycle();
// The cycle while no flight runs.
void lf_flightNotRunning();
// The once-a-second work.
void lf_everySecond();
// The half-minute work.
void lf_every30Seconds();
// A pending re-read request, unless the parking controls are locked.
void lf_handleRereadRequest();

// What the schedule runs on a once-a-second count n.
struct ScheduledWork {
    bool every15 = false;  // the 15-second block: radius centre, time, reserved stand, renewal, ...
    bool every30 = false;  // the half-minute work
    bool parkAirportTick = false;
    bool checkReaders = false;  // the 59-second reader check
    bool staticTwins = false;   // the 61-second removal of static twins of live aircraft
    friend bool operator==(const ScheduledWork&, const ScheduledWork&) = default;
};
ScheduledWork lf_scheduleFor(std::int32_t n, bool renewalHalfway, bool staticAircraftExist);
// Runs the work scheduled for the count (the cycle that took a once-a-second tick).
void lf_runSchedule(std::int32_t n);

// Tests: runs at the start of every cycle (a test may make it throw); an empty function removes it.
void gf_setMainLoopProbeForTests(std::function<void()> probe);

}  // namespace orv
