// The operations of this subsystem that the shell calls. The live-aircraft engine is not here yet: until
// it is, there are no live aircraft and nothing to change.
#include "traffic/services.h"

namespace orv {

std::atomic<bool> g_beforeFirstRtConnection{true};

void gf_applyMaxLive() {}

void gf_setNavLightsOfParked(bool /*on*/) {}

std::int32_t gf_countLiveInSim() {
    return 0;
}

}  // namespace orv
