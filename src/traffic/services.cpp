// The operations of this subsystem that the shell calls. The live-aircraft engine is not here yet: until
// it is, there are no live aircraft and nothing to change.
#include "traffic/services.h"

#include <mutex>

#include "airports/services.h"
#include "core/shell.h"
#include "traffic/engine/engine.h"

namespace orv {

std::atomic<bool> g_beforeFirstRtConnection{true};

void gf_resetTraffic() {
    gf_resetAirports();
    gf_resetFleet();
    gf_resetEngine();
    {
        const std::lock_guard lock(g_reportMutex);
        g_reportQueue.clear();
        g_acceptReports = false;
    }
    g_qnh = kStandardQnh;
    g_parkingControlsLocked = false;
    g_beforeFirstRtConnection = true;
    gf_resetRtLink();
}

void gf_applyMaxLive() {}

void gf_removeAllLiveAircraft() {}

void gf_setNavLightsOfParked(bool /*on*/) {}

std::int32_t gf_countLiveInSim() {
    return 0;
}

}  // namespace orv
