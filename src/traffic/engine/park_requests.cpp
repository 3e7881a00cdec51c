// Until the static parking is built there are no park requests: a creation tick prepares no static aircraft
// and a live aircraft parked in the simulator has no requests of its stand to take away.
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"

namespace orv {

// Will turn the last park request into a static aircraft whose creation joins g_staticCreateQueue
// (gf_createNextStatic of the static parking, when it has requests).
void lf_prepareNextStatic() {}

// Will take every park request of the stand off the static parking's list, the others in their order.
void lf_dropParkRequestsOfStand(std::int32_t /*standNumber*/) {}

}  // namespace orv
