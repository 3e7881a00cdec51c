// Until the stand claims are built, a taxiing aircraft that comes to a halt takes the nearest free stand
// without settling conflicts with other live aircraft or the user.
#include "airports/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

// Will also refuse the reserved stand and the user's, and remove live aircraft parked in the way.
bool LiveAircraft::claimStand(bool wide) {
    const PositionSample& back = samples.back();
    if (back.lat == lastClaimLat && back.lon == lastClaimLon) {
        return false;
    }
    lastClaimLat = back.lat;
    lastClaimLon = back.lon;
    const auto stand = gf_findFreeStandNear(lf_positionOf(back), *this, wide ? kNm55m : kNm20m, wide);
    if (stand == g_stands.end()) {
        return false;
    }
    makeWayAtStand(*stand);
    standLat = stand->latitude;
    standLon = stand->longitude;
    standHeading = stand->heading;
    standId = stand->number;
    atCargoStand = stand->cargo;
    samples.erase(std::next(samples.begin()), samples.end());
    setPhase(kPhaseToStand);
    addStopSample({stand->latitude, stand->longitude}, stand->heading);
    return true;
}

}  // namespace orv
