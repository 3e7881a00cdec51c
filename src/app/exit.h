#pragma once
// The exit request's own thread (gf_exitProgram is in core/shell.h).
#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/shell.h"

namespace orv {

// The current start is a restart.
extern std::atomic<bool> g_restarting;

// Starts FinalExit on a detached thread of its own (the shell's side of gf_exitProgram).
void gf_startExitThread(int seconds);
// The exit's thread body: ends the program through 0x8002 or, for a restart, counts the seconds down and
// starts again through 0x8001.
int FinalExit(int seconds);
// "Restarting after {} second{}" on the status line, once a second, while no exit is asked for.
void lf_restartCountdown(int seconds);

// Waits until no exit thread runs any more (the end of the program and tests); false on time-out.
bool gf_waitForExitThreads(std::chrono::milliseconds timeout);

}  // namespace orv
