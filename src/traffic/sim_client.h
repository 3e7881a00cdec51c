#pragma once
// The SimClient thread: it owns the SimConnect connection, waits for the simulator, opens the connection
// as "Velmora_P3D", defines the program's ids on it (sim_link.h) and then dispatches every millisecond. The
// handlers of what the simulator sends keep the user aircraft's data, clock the once-a-second work, send
// the queued commands on every frame and report created, refused and removed objects to the engine
// (engine_messages.h).
//
// Threads: the values below are written here and read by the main-loop thread; they are atomics or guard
// themselves. What this thread needs of the state of the main-loop thread (the stand list, the park-airport
// list, the engine's user block) it reaches through gf_postToOwner.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/panel_values.h"
#include "fleet/user_aircraft.h"
#include "platform/simconnect/simconnect.h"

namespace orv {

// A flight runs in the simulator (system event "Sim"); cleared by the simulator's QUIT.
extern std::atomic<bool> g_simRunning;
// Set on every answer of the once-a-second on-ground request; the main loop takes it with an exchange.
extern std::atomic<bool> g_secondTick;
// The simulator's UTC date and time, seconds since 1970; kept while the time exchange with RealTraffic is
// allowed.
extern std::atomic<std::int64_t> g_simTime;
// The user aircraft's title, at most 48 characters.
extern SharedText g_userTitle;
// The user aircraft's half wingspan in nautical miles; NaN while unknown (gf_userHalfSpanNm).
extern std::atomic<double> g_userHalfSpanNm;
std::optional<double> gf_userHalfSpanNm();

// Seconds since 1970 of the simulator's zulu year, day of year (1 on 1 January) and seconds of the day.
std::int64_t gf_simTimeFromZulu(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay);

// The thread body; ends on a stop request, on an exit before it is connected, or when a handler throws.
void SimClient(std::stop_token stop);
// The procedure handed to SimConnect_CallDispatch.
void lf_dispatchProc(const platform::simconnect::Recv& message, void* context);
// Tests: runs before every message the procedure handles, so that a test can make a handler throw; an empty
// function removes it.
void gf_setDispatchProbeForTests(std::function<void()> probe);
// Clears the definitions and closes the connection; unless an exit is under way, asks for one (SIM WAS
// CLOSED). SimClient thread, outside the dispatch.
void lf_closeSimConnect();
// Stores the stand under the parked user aircraft as the reserved stand of the first park airport.
void lf_storeReservedStand();

// The run's start of a new SimClient thread: the previous one is asked to stop and joined, and the
// connection it left open (after a stop request or a user error) is closed, before the new one starts.
void gf_startSimClient();
// A stop request to the running SimClient thread (the exit); it is joined later.
void gf_stopSimClient();
// The restart reset of the simulator link: the thread joined and its connection closed, then the state of
// the connection, the queues and the user aircraft back to their start values.
void gf_resetSimClient();

}  // namespace orv
