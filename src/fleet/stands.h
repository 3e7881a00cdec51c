#pragma once
// The stands of the park airport: where the traffic engine parks live aircraft and the static parking puts
// its aircraft. Both sides work on the same list, so it lives below both.
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// One stand of the park airport.
struct Stand {
    std::string id;           // the stand's name
    std::int32_t number = 0;  // 1..n; 0 stands for none in an aircraft's standId
    double latitude = 0.0;
    double longitude = 0.0;
    double heading = 0.0;   // radians
    double radiusNm = 0.0;  // nautical miles
    std::vector<std::int32_t> neighbours;
    bool occupied = false;
    bool cargo = false;
    bool cargoChanged = false;
};

// The stands of the park airport in file order; empty when none is loaded. Main-loop thread only.
extern std::vector<Stand> g_stands;

}  // namespace orv
