#pragma once
// The stand under a position: what the SimClient thread and the traffic engine ask of the park airport's
// stands.
#include <string>

namespace orv {

// The id of the stand of g_stands nearest to the position among those within 55 m; "" when none lies that
// close, when there are no stands, or when the user aircraft is not on the ground. Owner thread.
std::string gf_standNameAt(double lat, double lon);

}  // namespace orv
