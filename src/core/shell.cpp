// The shell's services of the lower subsystems: the status and error lines (written by every thread,
// painted by the window thread), the parking lock and the exit request.
#include "core/shell.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/traffic_radius.h"

namespace orv {

std::atomic<bool> g_exiting{false};
std::atomic<bool> g_finalExit{false};
std::atomic<ExitReason> g_exitReason{ExitReason::NotYetSet};
std::atomic<bool> g_parkingControlsLocked{false};

namespace {

// Null until hooks are installed. The pointer is atomic because any thread may read it while it is
// exchanged, and it owns nothing.
std::atomic<ShellHooks*> g_shellHooks{nullptr};

constexpr std::int32_t kMinutesAfterUnlock = 19;

constexpr std::array<std::pair<ExitReason, const char*>, 6> kReasonTexts{{
    {ExitReason::NotYetSet, "NOT_YET_SET"},
    {ExitReason::SimWasClosed, "SIM WAS CLOSED"},
    {ExitReason::Restart, "RESTART"},
    {ExitReason::RestartIpp, "RESTART_IPP"},
    {ExitReason::UserClosedSim, "USER CLOSED SIM"},
    {ExitReason::SystemError, "SYSTEM ERROR"},
}};

// The one list behind both locking and unlocking, so a control added here is disabled and enabled
// alike.
const std::array<ParameterControl*, 9>& lf_parkingControls() {
    static const std::array<ParameterControl*, 9> controls{&parking_percentage,
                                                           &INITIAL_LOAD_ONLY,
                                                           &PARK_FAKE,
                                                           &PARK_SOFT,
                                                           &CUSTOM_MAX_PARK,
                                                           &MAX_FIT_FL,
                                                           &WEEK,
                                                           &FLUSH_STATIC,
                                                           &RE_READ};
    return controls;
}

void lf_enableParkingControls(bool enabled) {
    for (ParameterControl* control : lf_parkingControls()) {
        control->setEnabled(enabled);
    }
}

}  // namespace

ShellHooks::~ShellHooks() = default;

void gf_installShellHooks(ShellHooks* hooks) {
    g_shellHooks.store(hooks);
}

// May return null; callers keep the result in a local, so that the test and the call use the same
// pointer.
ShellHooks* gf_shellHooks() {
    return g_shellHooks.load();
}

// The log is written and the strip repainted after the status mutex is released: the window thread takes
// that mutex while it paints, and a repaint may wait for the window thread.
void gf_showStatus(const std::string& text, bool log) {
    {
        std::lock_guard lock(g_mainWindow.statusMutex);
        // An error outranks a status text. Returning here also skips the log and the repaint, and
        // a clearing call with an empty text is ignored in the same way.
        if (!g_mainWindow.errorText.empty()) {
            return;
        }
        g_mainWindow.statusText = text;
        // Zero stands for no text, so a message set while the counter is still 0 is stamped 1; at
        // 42 it is stamped 42.
        g_mainWindow.statusSetAt = text.empty() ? 0 : std::max(1, g_mainWindow.secondsCounter.load());
    }
    if (log && !text.empty()) {
        gf_writeLogString(text);
    }
    gf_repaintStrip(PanelStrip::status);
}

// The log flag has no effect here, as an empty text is never logged.
void gf_clearStatus() {
    gf_showStatus({}, true);
}

void gf_showError(const std::string& text) {
    {
        // Both lines change under one lock, so the painter never finds the old status beside the
        // new error. From here on gf_showStatus is ignored until gf_clearError.
        std::lock_guard lock(g_mainWindow.statusMutex);
        g_mainWindow.statusText.clear();
        g_mainWindow.statusSetAt = 0;
        g_mainWindow.errorText = text;
    }
    gf_writeLogString(fmt::format("Error {}", text));
    gf_repaintStrip(PanelStrip::status);
}

void gf_clearError() {
    {
        // The status text from before the error does not come back: gf_showError emptied it.
        std::lock_guard lock(g_mainWindow.statusMutex);
        g_mainWindow.errorText.clear();
    }
    gf_repaintStrip(PanelStrip::status);
}

void gf_lockParkingControls() {
    // The flag is set before the strip is repainted, so a painter that reads it finds the lock in
    // place.
    g_parkingControlsLocked.exchange(true);
    lf_enableParkingControls(false);
    gf_clearStatus();
    gf_repaintStrip(PanelStrip::controls);
}

void gf_unlockParkingControls() {
    g_parkingControlsLocked.exchange(false);
    g_mainWindow.minutesToRenewal.store(kMinutesAfterUnlock);
    // The strip is repainted twice: here with the flag already cleared, and again below once the
    // controls themselves are enabled.
    gf_repaintStrip(PanelStrip::controls);
    lf_enableParkingControls(true);
    gf_clearStatus();
    gf_repaintStrip(PanelStrip::controls);
}

const char* gf_exitReasonText(ExitReason reason) {
    for (const auto& [value, text] : kReasonTexts) {
        if (value == reason) {
            return text;
        }
    }
    // Reached only by a value outside the enumeration, such as a cast from 6, as each enumerator
    // has its entry in kReasonTexts.
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

void gf_exitProgram(ExitReason reason, int seconds) {
    // The exchange sets the flag and reads its old value in one step, so of two threads asking
    // together just one gets past this line.
    if (g_exiting.exchange(true)) {
        return;  // the first request wins
    }
    // Stored before startExit is called, because the hook relies on the reason being set.
    g_exitReason.store(reason);
    if (ShellHooks* shell = gf_shellHooks()) {
        shell->startExit(seconds);
    }
}

void gf_resetCoreState() {
    gf_resetPanelValues();
    g_parkingControlsLocked = false;
    // Clearing this flag makes gf_exitProgram accept a request again.
    g_exiting = false;
    g_finalExit = false;
    g_exitReason = ExitReason::NotYetSet;
    gf_trafficRadiusFromSetting();
    g_autoRangeTen = false;
    g_rtTimeExchange = false;
}

}  // namespace orv
