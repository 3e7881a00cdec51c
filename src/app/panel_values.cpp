// The panel values the shell itself keeps up to date: the aircraft counters and the parking controls.
#include <array>

#include "airports/services.h"
#include "app/panel.h"
#include "app/services.h"
#include "core/settings.h"
#include "traffic/services.h"

namespace orv {

namespace {

constexpr std::int32_t kMinutesAfterUnlock = 19;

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

void lf_updateCounters() {
    const std::int32_t parkedLive = gf_countParkedLive(true);
    const std::int32_t liveInSim = gf_countLiveInSim();
    if (liveInSim != g_mainWindow.liveInSim.load()) {
        g_mainWindow.liveInSim.store(liveInSim);
        gf_repaintStrip(PanelStrip::connection);
    }
    const std::int32_t parkedStatic = gf_countParkedStatic(true);
    if (parkedStatic != g_mainWindow.parkedStatic.load() || parkedLive != g_mainWindow.parkedLive.load()) {
        g_mainWindow.parkedStatic.store(parkedStatic);
        g_mainWindow.parkedLive.store(parkedLive);
        gf_repaintStrip(PanelStrip::park);
    }
}

void gf_lockParkingControls() {
    g_parkingControlsLocked.exchange(true);
    lf_enableParkingControls(false);
    gf_clearStatus();
    gf_repaintStrip(PanelStrip::controls);
}

void gf_unlockParkingControls() {
    g_parkingControlsLocked.exchange(false);
    g_mainWindow.minutesToRenewal.store(kMinutesAfterUnlock);
    gf_repaintStrip(PanelStrip::controls);
    lf_enableParkingControls(true);
    gf_clearStatus();
    gf_repaintStrip(PanelStrip::controls);
}

}  // namespace orv
