// Until the spawn decision is built, a new aircraft is shown as soon as its first sample is nearly due and
// its queue neither holds a single sample nor mixes ground and air; the placement has no ghost, user,
// MAX_LIVE, callsign or stand-conflict rules yet.
#include <algorithm>

#include "airports/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {
constexpr double kParkAirportReachNm = 5.0;
constexpr double kGroundPitch = 0.010471975511965976;  // 0.6 degrees nose down
}  // namespace

// Will also apply the ghost, user-proximity, queue-length, MAX_LIVE, callsign and data-base rules.
void gf_considerNewLiveAircraft(LiveAircraft& aircraft) {
    if (aircraft.samples.empty()) {
        aircraft.drop = true;
        return;
    }
    const PositionSample& front = aircraft.samples.front();
    const std::int64_t lead = front.airborne || front.groundSpeed == 0.0 ? 100 : 300;
    if (g_tick.load() < std::int64_t{front.dueTick} - lead) {
        return;
    }
    if (aircraft.samples.size() == 1) {
        aircraft.drop = true;
        return;
    }
    const bool anyAirborne = std::any_of(aircraft.samples.begin(), aircraft.samples.end(),
                                         [](const PositionSample& s) { return s.airborne; });
    const bool anyOnGround = std::any_of(aircraft.samples.begin(), aircraft.samples.end(),
                                         [](const PositionSample& s) { return !s.airborne; });
    if (anyAirborne && anyOnGround) {
        aircraft.samples.pop_front();
        return;
    }
    aircraft.place();
}

// Will test the user's proximity in the air.
bool LiveAircraft::nearUserInAir() const {
    return false;
}

// Will also refuse the reserved stand and the user's, and settle conflicts with other live aircraft.
void LiveAircraft::place() {
    std::deque<PositionSample>& queue = samples;
    if (queue.size() >= 2 && queue[1].stationary) {
        queue[0].stationary = true;
        queue[0].groundSpeed = queue[1].groundSpeed = 0.0;
        if (queue.size() >= 3 && queue[2].stationary) {
            queue[2].groundSpeed = 0.0;
        }
    } else {
        queue[0].stationary = false;
    }

    if (phase == kPhaseNew) {
        if (!findLivery()) {
            g_unmatchedAircraft.insert(textWithReg());
            drop = true;
            return;
        }
        if (queue[0].airborne) {
            setPhase(kPhaseAirborne);
        } else {
            const ParkAirportData park = g_parkAirport.get();
            const PositionSample* parking = nullptr;
            if (g_parkAirportLoaded.load() && !g_stands.empty() && !park.icao.empty() &&
                gf_distanceNm(lf_positionOf(queue[0]), park.position) <= kParkAirportReachNm) {
                if (queue[0].stationary) {
                    parking = &queue[0];
                } else if (queue.size() >= 2 && queue[1].groundSpeed <= 5.0 &&
                           lf_distanceNm(queue.back(), queue[0]) <= kNm35m) {
                    parking = &queue.back();
                }
            }
            const auto stand = parking == nullptr ? g_stands.end()
                                                  : gf_findFreeStandNear(lf_positionOf(*parking), *this,
                                                                         kNm55m, queue[0].stationary);
            if (stand == g_stands.end()) {
                if (parking != nullptr && queue.size() >= 2 && queue[1].stationary) {
                    queue.pop_front();
                    return;
                }
                setPhase(kPhaseTaxi);
            } else {
                makeWayAtStand(*stand);
                standLat = stand->latitude;
                standLon = stand->longitude;
                standHeading = stand->heading;
                standId = stand->number;
                atCargoStand = stand->cargo;
                setPhase(kPhaseParked);
                stand->occupied = true;
                parkedSince = lf_nowHundredNs();
                standDistLast = 0.0;
                standApproachCount = 0;
                learnCargoStand();
                queue.erase(std::next(queue.begin()), queue.end());
                queue[0].stationary = true;
                queue[0].groundSpeed = 0.0;
                queue[0].lat = standLat;
                queue[0].lon = standLon;
                queue[0].track = standHeading * kRadiansToDegrees;
            }
        }
    }
    if (drop) {
        return;
    }
    g_twinCheckKeys.push_back(key);

    const PositionSample& front = queue[0];
    lat = front.lat;
    lon = front.lon;
    altitude = front.altitude;
    if (front.airborne) {
        const double v = front.verticalSpeed < 0.0 ? std::max(front.verticalSpeed / 2.0, -1500.0)
                                                   : std::min(front.verticalSpeed, 2400.0);
        pitch = -3.0 * kDegreesToRadians - v / 600.0 * 2.2 * kDegreesToRadians;
    } else {
        pitch = kGroundPitch;
    }
    bank = front.bank.value_or(0.0);
    verticalSpeed = front.verticalSpeed / 60.0;
    trueAirspeed = front.trueAirspeed;
    if (keptHeadingValid) {
        heading = keptHeading;
    } else if (phase == kPhaseParked) {
        heading = standHeading;
    } else if (queue.size() < 2 || queue[1].stationary) {
        heading = front.track * kDegreesToRadians;
    } else {
        heading = gf_initialBearing(lf_positionOf(front), lf_positionOf(queue[1]));
    }
    heading = lf_wrapTwoPi(heading);
    state = static_cast<std::int32_t>(StaticState::CreationQueued);
    nearUserSkipped = false;
    g_liveCreationKeys.push_back(key);
}

}  // namespace orv
