#pragma once
// What the other subsystems use of the application shell: the status and error lines of the main window,
// the window's panel values (g_mainWindow) and its parking controls, the traffic radius, the exit request
// and its flags, and the owner's command queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/main_window.h"

namespace orv {

// Shows a message on the status line (any thread). Ignored while an error is shown; logged as a plain line
// when `log` is set and the text is not empty. A status text expires 25 once-a-second ticks later.
void gf_showStatus(const std::string& text, bool log);
// Clears the status line (gf_showStatus with an empty text).
void gf_clearStatus();
// Shows an error on the (red) status strip and logs "Error <text>"; it stays until it is cleared.
void gf_showError(const std::string& text);

// The parking controls (parking_percentage, INITIAL_LOAD_ONLY, PARK_FAKE, PARK_SOFT, CUSTOM_MAX_PARK,
// MAX_FIT_FL, WEEK, "Flush static", "Re-read") are disabled while a static-parking calculation runs.
// Unlocking also clears the status line and sets the minutes to the next renewal to 19. Any thread.
void gf_lockParkingControls();
void gf_unlockParkingControls();
extern std::atomic<bool> g_parkingControlsLocked;

// The traffic radius becomes `nm` (and nm x 1852 m); LATERAL_RANGE becomes nm limited to its range.
void gf_setTrafficRadius(std::int32_t nm);
// Sets the traffic radius from the user aircraft's situation and keeps g_autoRangeTen.
void gf_autoRange();
// LATERAL_RANGE's value kept while AUTO_RANGE is on, given back when it is switched off.
extern std::atomic<std::int32_t> g_savedLateralRange;
extern std::atomic<std::int32_t>& g_manualRange;  // the same value
// MAX_LIVE as the user set it (settings or the MAX_LIVE field), so that a per-airport MAX_LIVE can be undone.
extern std::atomic<std::int32_t> g_userMaxLive;

enum class ExitReason : std::int32_t {
    NotYetSet = 0,
    SimWasClosed = 1,
    Restart = 2,
    RestartIpp = 3,
    UserClosedSim = 4,
    SystemError = 5,
};
// "NOT_YET_SET", "SIM WAS CLOSED", "RESTART", "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR".
const char* gf_exitReasonText(ExitReason reason);

// Asks for an exit (any thread); the first request starts the clean-up, later ones are void while it runs.
// `seconds` is the restart countdown.
void gf_exitProgram(ExitReason reason, int seconds);

extern std::atomic<bool> g_exiting;    // an exit is under way
extern std::atomic<bool> g_finalExit;  // the user closed the program

// Runs `command` on the thread that owns the traffic, livery, stand and park-list state: queued for the
// top of the next main-loop cycle while a run owns that state, else at once on the calling thread (or, when
// another thread is running such a command just then, by that thread right after it: never two at once).
void gf_postToOwner(std::function<void()> command);

}  // namespace orv
