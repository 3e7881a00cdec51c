#pragma once
// The run: the last step of the start-up thread, which turns it into the main-loop thread. It starts the
// SimClient thread, waits for a running flight and the user position, connects RealTraffic when it runs on
// this PC, starts the two reader threads, gives the first traffic a moment and enters the main loop.
//
// Threads: one run at a time. The start-up thread is marked as running (the run latch) before it starts and
// unmarks itself as the last thing it does; FinalExit waits for that before it removes aircraft or resets
// state. The reader threads are the run's; FinalExit joins them once their sockets are closed.
#include <chrono>
#include <cstdint>

namespace orv {

// The run's last step; returns when the main loop ends or a wait ends because an exit is under way.
void lf_run();
// True when a flight runs and the user position is known; false when an exit is under way.
bool lf_waitForSimulator();

// ---- The run latch

// A start-up thread is about to start (the window's thread, before it starts it). False when a run is
// still active: no second one may start.
bool gf_noteRunStarting();
// The start-up / main-loop thread has finished its work (its last act).
void gf_noteRunEnded();
// Waits until no run is active; false when one still is after `limit` (real time).
bool gf_waitForRunEnd(std::chrono::milliseconds limit);

// ---- The reader threads

// Joins the reader threads of the run once their sockets are closed (FinalExit, after the run ended).
void gf_joinReaderThreads();
// How many reader threads were started and not yet joined (tests).
int gf_readerThreadCount();

// The ports the readers bind: 49004 and 49005 unless a test chose others.
struct RunPorts {
    std::uint16_t weather = 49004;
    std::uint16_t traffic = 49005;
};
void gf_setRunPortsForTests(const RunPorts& ports);

}  // namespace orv
