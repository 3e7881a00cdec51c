#pragma once
// One timed position of a live aircraft: built from a traffic line, queued per live aircraft and flown
// through by the movement model.
#include <cstdint>
#include <optional>

namespace orv {

// One timed position of a live aircraft. Angles in radians, altitude in feet (exactly 0 = on the ground),
// speeds in knots, vertical speed in feet per minute, dueTick in engine ticks.
struct PositionSample {
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> bank;         // minus the reported roll
    std::optional<double> trueHeading;  // (0, 2 pi]
    double altitude = 0.0;
    double groundSpeed = 0.0;
    double track = 0.0;  // degrees
    double verticalSpeed = 0.0;
    double trueAirspeed = 0.0;
    std::int64_t dueTick = 0;
    bool airborne = false;
    bool stationary = false;
    bool hasTrueHeading = false;
};

}  // namespace orv
