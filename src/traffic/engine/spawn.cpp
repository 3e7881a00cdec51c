// Until the spawn decision is built, a new aircraft is shown as soon as its first sample is nearly due and
// its queue neither holds a single sample nor mixes ground and air, unless it is a ghost; there are no
// user-proximity, queue-length, MAX_LIVE, callsign, data-base or unmatched-identity rules yet.
#include <algorithm>
#include <cmath>

#include "airports/services.h"
#include "traffic/engine/conflicts.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {
constexpr double kParkAirportReachNm = 5.0;
constexpr double kGroundPitch = 0.010471975511965976;  // 0.6 degrees nose down
constexpr double kNearUserNm = 6.0;
constexpr double kNearUserLevelFt = 3000.0;
constexpr double kNearUserLineFt = 4000.0;

// The new aircraft starts parked at the stand: static aircraft in the way make room, it stands still there
// with the stand's heading, and the stand learns it.
void lf_parkAtFirstPlacement(LiveAircraft& aircraft, Stand& stand) {
    aircraft.makeWayAtStand(stand);
    std::deque<PositionSample>& queue = aircraft.samples;
    queue[0].stationary = true;
    queue[0].groundSpeed = 0.0;
    const GeoPosition standAt = lf_positionOf(stand);
    aircraft.standLat = standAt.latitude;
    aircraft.standLon = standAt.longitude;
    aircraft.standHeading = stand.heading;
    aircraft.standId = stand.number;
    aircraft.atCargoStand = stand.cargo;
    aircraft.setPhase(kPhaseParked);
    stand.occupied = true;
    aircraft.parkedSince = lf_nowHundredNs();
    aircraft.standDistLast = 0.0;
    aircraft.standApproachCount = 0;
    aircraft.learnCargoStand();
    queue.erase(std::next(queue.begin()), queue.end());
    queue[0].lat = aircraft.standLat;
    queue[0].lon = aircraft.standLon;
    queue[0].track = aircraft.standHeading * kRadiansToDegrees;
    const DaySlot now = g_nowDaySlot.load();
    if (lf_addRealOption(aircraft.standId, aircraft, false, now, false)) {
        gf_noteParkedLive(aircraft.key, now.slot);
    }
    gf_enforceMaxPark(true);
}
}  // namespace

// Will also apply the user-proximity, queue-length, MAX_LIVE, callsign, data-base and unmatched-identity
// rules.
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
    if (lf_endsWithUnderscore(aircraft.callsign) && g_ghosts.contains(aircraft.callsign)) {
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
    if (lf_endsWithUnderscore(aircraft.callsign) && gf_ghostHasMainTrack(aircraft.callsign)) {
        aircraft.drop = true;
        return;
    }
    aircraft.place();
}

// Against the course of the current segment (north while the aircraft has not moved).
bool LiveAircraft::nearUserInAir() const {
    if (samples.empty()) {
        return false;
    }
    const PositionSample& front = samples.front();
    const GeoPosition user{g_userAircraft.lat, g_userAircraft.lon};
    const double d = gf_distanceNm(user, lf_positionOf(front));
    const double offCourse =
        std::fabs(lf_wrapPi(segmentCourse - gf_initialBearing(user, lf_positionOf(front))));
    return d <= kNearUserNm && std::fabs(front.altitude - g_userAircraft.altitude) < kNearUserLevelFt &&
           d * std::sin(offCourse) * kFeetPerNm <= kNearUserLineFt;
}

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
                                                  : lf_findUnclaimedStandNear(lf_positionOf(*parking), *this,
                                                                              kNm55m, queue[0].stationary);
            if (stand == g_stands.end()) {
                if (parking != nullptr && queue.size() >= 2 && queue[1].stationary) {
                    queue.pop_front();
                    return;
                }
                setPhase(kPhaseTaxi);
            } else if (lf_isUserStand(*stand, g_userAircraft.lat, g_userAircraft.lon) ||
                       !lf_mayParkAt(*stand, *this)) {
                drop = true;
            } else {
                lf_parkAtFirstPlacement(*this, *stand);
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
    if (!lf_endsWithUnderscore(callsign)) {
        removeGhost(callsign);
    }
}

}  // namespace orv
