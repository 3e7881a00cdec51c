#pragma once
// What the window's handlers share with the start-up and the main loop: the main loop's request flags (set
// by the window with an exchange, taken by the main-loop thread), its count of once-a-second ticks and the
// main loop's own schedule state.
#include <atomic>
#include <cstdint>

namespace orv {

extern std::atomic<bool> g_rereadRequest;          // read the park-airport list again ("Re-read")
extern std::atomic<bool> g_flushStaticRequest;     // remove all static aircraft ("Flush static")
extern std::atomic<bool> g_renewalRequest;         // renew the static parking at the next 15th tick
extern std::atomic<bool> g_blockRequest;           // apply a changed BLOCK_CALLSIGN
extern std::atomic<bool> g_clearUnmatchedRequest;  // forget the unmatched aircraft (MATCHING_DEPTH raised)

// Once-a-second ticks since the main loop began (0 before); read by the window for the renewal notice.
extern std::atomic<std::int32_t> g_secondCount;

// The main-loop thread's own state (the restart's reset touches it only once the main loop has ended).
// A spell without a running flight has begun and was logged.
extern bool g_noFlightSpell;
// Count-down of the cycles without a flight: 100 when a spell begins and after every 100th cycle.
extern std::int32_t g_noFlightCycles;
// The first step of a renewal of the static parking has run; the second is due at the next 15th tick.
extern bool g_renewalHalfway;

// The shell's own run state back to its start (restart, tests): the request flags, the second count and
// the main loop's schedule state.
void gf_resetRunState();

}  // namespace orv
