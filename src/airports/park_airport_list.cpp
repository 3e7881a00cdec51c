// The park-airport list. Its file is not read or written yet: until it is, the list lives in memory only.
#include "airports/park_airport_list.h"

namespace orv {

std::list<ParkAirport> g_parkAirports;

void gf_saveMyParkAirports() {}

}  // namespace orv
