// The small estimates on an aircraft's sample queue that the movement shares.
#include <algorithm>
#include <cmath>

#include "traffic/engine/movement.h"
#include "traffic/udp_readers.h"

namespace orv {

namespace {
inline constexpr double kMinSegmentSpeedKt = 1.0;
}  // namespace

// Needs at least one sample, since the search starts one past the front. With only the front
// sample the range is empty and the result is true.
bool LiveAircraft::allLaterAirborne() const {
    return std::all_of(std::next(samples.begin()), samples.end(),
                       [](const PositionSample& s) { return s.airborne; });
}

bool LiveAircraft::laterSamplesAtRotationSpeed() const {
    const double rotationKt = gf_rotationSpeedKt(category);
    return std::all_of(std::next(samples.begin()), samples.end(),
                       [&](const PositionSample& s) { return s.groundSpeed >= rotationKt; });
}

// Positive or negative change from the current heading to the course between the second and third
// samples. The wrap keeps it the short way round: in degrees, heading 350 and course 10 give +20,
// not -340.
double LiveAircraft::turnToFollowingSegment() const {
    if (samples.size() < 3) {
        return 0.0;
    }
    const double course = gf_initialBearing(lf_positionOf(samples[1]), lf_positionOf(samples[2]));
    return lf_wrapPi(course - heading);
}

double LiveAircraft::segmentSpeedKt() const {
    if (samples.size() < 2) {
        return kMinSegmentSpeedKt;
    }
    const PositionSample& front = samples[0];
    const PositionSample& next = samples[1];
    double speedKt = 0.0;
    // Speed comes from distance over time only when both samples report exactly zero; 0.1 nm in
    // 1,000 ticks (10 s) gives 36 kt. A single zero still enters the mean: 0 and 20 give 10 kt.
    if (front.groundSpeed == 0.0 && next.groundSpeed == 0.0) {
        // The lower bound covers samples due at the same tick or out of order.
        const std::int64_t ticks = std::max<std::int64_t>(kMinSegmentTicks, next.dueTick - front.dueTick);
        speedKt = lf_distanceNm(front, next) * kTicksPerHour / static_cast<double>(ticks);
    } else {
        speedKt = (front.groundSpeed + next.groundSpeed) / 2.0;
    }
    // Every caller divides a distance by it: never below 1 kt, never NaN or infinite.
    if (!std::isfinite(speedKt) || speedKt < kMinSegmentSpeedKt) {
        return kMinSegmentSpeedKt;
    }
    return speedKt;
}

double LiveAircraft::approachDescentRate() const {
    if (agl <= 100.0) {
        return -600.0;
    }
    const double frontVs = samples.empty() ? 0.0 : samples[0].verticalSpeed;
    const double nextVs = samples.size() < 2 ? frontVs : samples[1].verticalSpeed;
    // Each hPa above 1013 steepens the descent by 6: -700 and -900 at 1023 give -860.
    const double rate = (frontVs + nextVs) / 2.0 - (static_cast<double>(g_qnh.load()) - 1013.0) * 6.0;
    // Level or climbing samples still yield a descent, at least 601 down.
    return std::min(rate, -601.0);
}

}  // namespace orv
