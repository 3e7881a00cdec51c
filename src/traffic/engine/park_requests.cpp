// The static parking as the engine's creation tick and its parked live aircraft see it.
#include <algorithm>

#include "airports/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"

namespace orv {

void lf_prepareNextStatic() {
    gf_createNextStatic();
}

void lf_dropParkRequestsOfStand(std::int32_t standNumber) {
    std::erase_if(g_parkRequests,
                  [standNumber](const ParkRequest& r) { return r.standNumber == standNumber; });
}

}  // namespace orv
