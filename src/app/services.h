#pragma once
// What the other subsystems use of the application shell: the status and error lines of the main window,
// the exit request and its flags, and the owner's command queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace orv {

// Shows a message on the status line (any thread). Ignored while an error is shown; logged as a plain line
// when `log` is set and the text is not empty. A status text expires 25 once-a-second ticks later.
void gf_showStatus(const std::string& text, bool log);
// Clears the status line (gf_showStatus with an empty text).
void gf_clearStatus();
// Shows an error on the (red) status strip and logs "Error <text>"; it stays until it is cleared.
void gf_showError(const std::string& text);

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
// top of the next main-loop cycle while a run owns that state, else at once on the calling thread.
void gf_postToOwner(std::function<void()> command);

}  // namespace orv
