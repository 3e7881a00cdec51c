#pragma once
// What the window's handlers share with the start-up and the main loop: the main loop's request flags (set
// by the window with an exchange, taken by the main-loop thread) and its count of once-a-second ticks.
#include <atomic>
#include <cstdint>

namespace orv {

extern std::atomic<bool> g_rereadRequest;          // read the park-airport list again ("Re-read")
extern std::atomic<bool> g_flushStaticRequest;     // remove all static aircraft ("Flush static")
extern std::atomic<bool> g_renewalRequest;         // renew the static parking at the next 15th tick
extern std::atomic<bool> g_blockRequest;           // apply a changed BLOCK_CALLSIGN
extern std::atomic<bool> g_clearUnmatchedRequest;  // forget the unmatched aircraft (MATCHING_DEPTH raised)

// Once-a-second ticks since the main loop began (0 before).
extern std::atomic<std::int32_t> g_secondCount;

// Sets the traffic radius from the user aircraft's situation and keeps g_autoRangeTen.
void gf_autoRange();

// The shell's own run state back to its start (restart, tests): the request flags and the second count.
void gf_resetRunState();

}  // namespace orv
