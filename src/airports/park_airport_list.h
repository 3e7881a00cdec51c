#pragma once
// The park-airport list: the airports that may become the park airport, each with the stand where the user
// last parked there. Owner thread (other threads reach it through gf_postToOwner).
#include <list>
#include <string>

namespace orv {

struct ParkAirport {
    std::string icao;
    std::string stand;  // the user's stand at this airport; may be empty
    double lat = 0.0;   // degrees
    double lon = 0.0;
    double distance = 0.0;  // to the user, nautical miles
};

// Sorted by distance to the user while the user flies without a DESTINATION; the first entry is the one
// that may become the park airport and the only one ever written back.
extern std::list<ParkAirport> g_parkAirports;

// Writes the first entry's code and stand to "my_park_airports.txt". The list must not be empty.
void gf_saveMyParkAirports();

}  // namespace orv
