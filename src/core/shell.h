#pragma once
// What every subsystem uses of the application shell: the status and error lines of the main window, the
// lock of its parking controls and the exit request with its flags. The shell installs its window and its
// exit thread behind ShellHooks at start; tests install a recorder. Without hooks repaints go nowhere and
// an exit request only sets the flags.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/panel_values.h"

namespace orv {

enum class ExitReason : std::int32_t {
    NotYetSet = 0,
    SimWasClosed = 1,
    Restart = 2,
    RestartIpp = 3,
    UserClosedSim = 4,
    SystemError = 5,
};

// What the shell does for the lower subsystems. Called from any thread, never with a lock held.
class ShellHooks {
  public:
    ShellHooks() = default;
    ShellHooks(const ShellHooks&) = delete;
    ShellHooks& operator=(const ShellHooks&) = delete;
    virtual ~ShellHooks();

    // Asks the window for a repaint of the strip.
    virtual void repaintStrip(PanelStrip strip) = 0;
    // Starts the clean-up of the exit asked for (g_exitReason is set); `seconds` is the restart countdown.
    virtual void startExit(int seconds) = 0;
};

// Installs the hooks (null removes them). The hooks object must outlive its installation.
void gf_installShellHooks(ShellHooks* hooks);
ShellHooks* gf_shellHooks();

// Shows a message on the status line (any thread). Ignored while an error is shown; logged as a plain line
// when `log` is set and the text is not empty. A status text expires 25 once-a-second ticks later.
void gf_showStatus(const std::string& text, bool log);
// Clears the status line (gf_showStatus with an empty text).
void gf_clearStatus();
// Shows an error on the (red) status strip and logs "Error <text>"; it stays until it is cleared.
void gf_showError(const std::string& text);
// Empties the error line (under the status mutex) and repaints the status strip.
void gf_clearError();

// The parking controls (parking_percentage, INITIAL_LOAD_ONLY, PARK_FAKE, PARK_SOFT, CUSTOM_MAX_PARK,
// MAX_FIT_FL, WEEK, "Flush static", "Re-read") are disabled while a static-parking calculation runs.
// Unlocking also clears the status line and sets the minutes to the next renewal to 19. Any thread.
void gf_lockParkingControls();
void gf_unlockParkingControls();
extern std::atomic<bool> g_parkingControlsLocked;

// "NOT_YET_SET", "SIM WAS CLOSED", "RESTART", "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR".
const char* gf_exitReasonText(ExitReason reason);

// Asks for an exit (any thread); the first request starts the clean-up, later ones are void while it runs.
// `seconds` is the restart countdown.
void gf_exitProgram(ExitReason reason, int seconds);

extern std::atomic<bool> g_exiting;    // an exit is under way
extern std::atomic<bool> g_finalExit;  // the user closed the program
// The reason of the exit under way; NotYetSet when none.
extern std::atomic<ExitReason> g_exitReason;

// The run state of the core services back to its start (the restart's reset, and tests): every panel
// value, the status and error lines, the parking lock, the exit flags, the traffic radius from LATERAL_RANGE
// (AUTO_RANGE's 10-nm mark cleared) and the time exchange with RealTraffic off. The hooks stay installed.
void gf_resetCoreState();

}  // namespace orv
