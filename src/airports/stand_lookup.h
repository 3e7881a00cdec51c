#pragma once
// The stand under a position: what the SimClient thread and the traffic engine ask of the park airport's
// stands.
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "fleet/services.h"

namespace orv {

// The id of the stand of g_stands nearest to the position among those within 55 m; "" when none lies that
// close, when there are no stands, or when the user aircraft is not on the ground. Owner thread.
std::string gf_standNameAt(double lat, double lon);

// The free stand of g_stands nearest to the position within the radius that fits the aircraft; the end of
// g_stands when none qualifies. `stationary`: the aircraft stands still at the position. Owner thread.
std::vector<Stand>::iterator gf_findFreeStandNear(const GeoPosition& position, const StaticAircraft& aircraft,
                                                  double radiusNm, bool stationary);

}  // namespace orv
