#pragma once
// The exit request's own thread (gf_exitProgram is in core/shell.h) and the one reporter of the exceptions
// that reach the start-up thread, the main loop and the exit.
//
// FinalExit, in order: "Exiting: {}"; the readers stopped and the RealTraffic listening socket closed (so
// that a run blocked in them wakes); 0.5 s; then it waits (at most 10 s, logged when it runs out) until the
// run's thread has left its run, joins the reader threads and takes the run's state over as its owner; the
// live and static aircraft and the engine's removal queue go to the simulator link, which sends them during
// the next second (and at most 3 s more until it has); the RealTraffic link closed; 5 s more for SYSTEM
// ERROR; the SimClient thread stopped and joined; the livery cache, the flight-plan folder and, for a final
// exit, DESTINATION and BLOCK_CALLSIGN; the park airport left. A final exit then posts 0x8002. A restart
// resets the run state, gives the state back, counts down and posts 0x8001; a request made during the
// countdown ends it and is carried out by its own FinalExit instead (a close there is the final exit).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/shell.h"

namespace orv {

// The current start is a restart.
extern std::atomic<bool> g_restarting;

// Starts FinalExit on a detached thread of its own (the shell's side of gf_exitProgram).
void gf_startExitThread(int seconds);
// The exit's thread body: ends the program through 0x8002 or, for a restart, counts the seconds down and
// starts again through 0x8001. When it fails, its failure is reported, the exit flag cleared and, for a
// final reason, the program still saves and quits through 0x8002.
int FinalExit(int seconds);
// "Restarting after {} second{}" on the status line, once a second, while no exit is asked for.
void lf_restartCountdown(int seconds);

// Waits until no exit thread runs any more (the end of the program and tests); false on time-out.
bool gf_waitForExitThreads(std::chrono::milliseconds timeout);

// Inside a catch-all handler: rethrows what is in flight and reports it by its kind. A user error and a
// formatting error are shown; "Unknown exception" for one of no standard type; any other standard
// exception is shown as "<name>: <text>" and asks for an exit with SYSTEM ERROR.
void lf_handleException(std::string_view threadName);

}  // namespace orv
