// The operations of this subsystem that the shell calls and that are not the engine's own steps: the reset
// of the traffic state, the parked aircraft's navigation lights and the count of live aircraft shown.
#include "traffic/services.h"

#include <algorithm>
#include <mutex>

#include "airports/services.h"
#include "core/panel_values.h"
#include "core/shell.h"
#include "traffic/engine/engine.h"
#include "traffic/udp_readers.h"

namespace orv {

std::atomic<bool> g_beforeFirstRtConnection{true};

namespace {

// The park strip's values of the park airport back to 0; true when one was set.
bool lf_clearParkPanelValues() {
    MainWindow& w = g_mainWindow;
    bool changed = !w.parkAirportName.get().empty() || !w.parkAirportPublisher.get().empty() ||
                   !w.parkAirportQuality.get().empty();
    w.parkAirportName.clear();
    w.parkAirportPublisher.clear();
    w.parkAirportQuality.clear();
    for (std::atomic<std::int32_t>* value :
         {&w.standUpdates, &w.maxPark, &w.maxParkPercent, &w.parkedLive, &w.parkedStatic, &w.standCount}) {
        changed = value->exchange(0) != 0 || changed;
    }
    for (std::atomic<bool>* flag : {&w.standsLoaded, &w.reservedStandFound, &w.softStandsMark}) {
        changed = flag->exchange(false) || changed;
    }
    return changed;
}

}  // namespace

void gf_resetTraffic() {
    gf_resetAirports();
    if (lf_clearParkPanelValues()) {
        gf_repaintStrip(PanelStrip::park);
    }
    gf_resetFleet();
    gf_resetEngine();
    {
        const std::lock_guard lock(g_reportMutex);
        g_reportQueue.clear();
        g_acceptReports = false;
    }
    g_qnh = kStandardQnh;
    // Not in the readers' reset: a lost RealTraffic link resets them and must not swallow a reader's error.
    g_readerError.store(false);
    if (g_parkingControlsLocked.exchange(false)) {
        gf_repaintStrip(PanelStrip::controls);
    }
    g_beforeFirstRtConnection = true;
    gf_resetRtLink();
}

void gf_setNavLightsOfParked(bool on) {
    const std::uint32_t value = on ? 1 : 0;
    for (const StaticAircraft& parked : g_staticAircraft) {
        if (parked.state == static_cast<std::int32_t>(StaticState::InSim)) {
            gf_setNavLights(parked.objectId, value);
        }
    }
    for (const LiveAircraft& aircraft : g_liveAircraft) {
        if (aircraft.inState(StaticState::InSim) && aircraft.phase == kPhaseParked) {
            gf_setNavLights(aircraft.objectId, value);
        }
    }
}

std::int32_t gf_countLiveInSim() {
    return static_cast<std::int32_t>(std::count_if(
        g_liveAircraft.begin(), g_liveAircraft.end(),
        [](const LiveAircraft& a) { return a.inState(StaticState::InSim) && a.phase != kPhaseParked; }));
}

}  // namespace orv
