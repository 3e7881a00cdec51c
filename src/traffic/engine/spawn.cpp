// The spawn decision of a new live aircraft once its first sample is nearly due: shown now, later (the
// sample is skipped) or never (the record is dropped); then its first placement, airborne, parked at a free
// stand of the park airport, or taxiing, with its livery. A re-creation after a livery change is placed
// the same way, keeping its phase.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "traffic/engine/conflicts.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {
constexpr double kParkAirportReachNm = 5.0;
constexpr double kGroundPitch = 0.010471975511965976;  // 0.6 degrees nose down
constexpr double kNearUserNm = 6.0;
constexpr double kNearUserLevelFt = 3000.0;
constexpr double kNearUserLineFt = 4000.0;
// The user on the ground: a held-back aircraft waits while the user or it moves, or while it is close.
constexpr double kUserMovingKt = 8.0;
constexpr double kNm500m = 0.26997840172786175;
constexpr double kNm150m = 0.08099352051835854;
// The user low in the air: ground traffic on the user's line ahead or behind.
constexpr double kUserLowReachNm = 1.5;
constexpr double kUserLowAglFt = 1000.0;
constexpr double kUserLowLineFt = 500.0;
constexpr std::size_t kMaxQueuedLiveCreations = 10;
constexpr double kMaxLiveMarginNm = 0.1;

// Skips the front sample: the decision runs again next tick with the next one.
void lf_skip(LiveAircraft& aircraft) {
    aircraft.samples.pop_front();
}

GeoPosition lf_userPosition() {
    return {g_userAircraft.lat, g_userAircraft.lon};
}

// Held back because of the user aircraft (user-proximity rule); true when the sample is skipped.
bool lf_heldBackByUser(LiveAircraft& aircraft) {
    const PositionSample& front = aircraft.samples.front();
    const UserAircraftData& user = g_userAircraft;
    const GeoPosition userAt = lf_userPosition();
    if (g_userOnGround.load()) {
        if (aircraft.nearUserSkipped) {
            if (user.groundSpeed > kUserMovingKt) {
                return true;
            }
            if (!front.airborne && (front.groundSpeed > kUserMovingKt ||
                                    gf_distanceNm(userAt, lf_positionOf(front)) < kNm500m)) {
                return true;
            }
        }
        return !front.airborne && COLLISION_USER_GND.value() &&
               gf_distanceNm(userAt, lf_positionOf(front)) < kNm150m;
    }
    if (!COLLISION_USER_AIR.value()) {
        return false;
    }
    if (front.airborne) {
        if (aircraft.nearUserInAir()) {
            aircraft.nearUserSkipped = true;
            return true;
        }
        return false;
    }
    if (aircraft.nearUserSkipped) {
        return true;
    }
    // Ground traffic on the line of a user about to land or just lifted off. Measured at the front sample:
    // before its first placement the aircraft has no position of its own yet.
    const double d = gf_distanceNm(userAt, lf_positionOf(front));
    const double a = std::fabs(lf_wrapPi(gf_initialBearing(userAt, lf_positionOf(front)) - user.heading));
    if (d <= kUserLowReachNm && user.altAboveGround < kUserLowAglFt &&
        std::sin(a) * d * kFeetPerNm <= kUserLowLineFt) {
        aircraft.nearUserSkipped = true;
        return true;
    }
    return false;
}

// The registration's record of the aircraft data base gives airline (or operator), type and cargo, and
// the callsign of an aircraft without a usable one.
void lf_takeDbaseRecord(LiveAircraft& aircraft) {
    if (aircraft.registration.empty()) {
        return;
    }
    std::optional<DbaseRecord> record;
    for (const std::string& spelling : gf_regVariants(aircraft.registration)) {
        if (gf_findDbaseRecord(spelling, record)) {
            break;
        }
    }
    if (!record) {
        return;
    }
    aircraft.airline = record->operatorCode.empty() ? record->airline : record->operatorCode;
    aircraft.type = record->type;
    aircraft.cargo = record->cargo;
    if (!aircraft.hasCallsign()) {
        aircraft.callsign = aircraft.registration;
    }
}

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
    gf_enforceMaxPark(1);
}

// The first phase of a new aircraft; false when it was dropped or is to be placed again next tick.
bool lf_firstPhase(LiveAircraft& aircraft) {
    std::deque<PositionSample>& queue = aircraft.samples;
    if (!aircraft.findLivery()) {
        g_unmatchedAircraft.insert(aircraft.textWithReg());
        aircraft.drop = true;
        return false;
    }
    if (queue[0].airborne) {
        aircraft.setPhase(kPhaseAirborne);
        return true;
    }
    const ParkAirportData park = g_parkAirport.get();
    if (!g_parkAirportLoaded.load() || g_stands.empty() || park.icao.empty() ||
        gf_distanceNm(lf_positionOf(queue[0]), park.position) > kParkAirportReachNm) {
        aircraft.setPhase(kPhaseTaxi);
        return true;
    }
    // Where it stands: the front sample when it stands still, or the last sample of a moving one that
    // has about come to a halt.
    const PositionSample* parking = nullptr;
    if (queue[0].stationary) {
        parking = &queue[0];
    } else if (queue.size() >= 2 && queue[1].groundSpeed <= 5.0 &&
               lf_distanceNm(queue.back(), queue[0]) <= kNm35m) {
        parking = &queue.back();
    }
    const auto stand = parking == nullptr ? g_stands.end()
                                          : lf_findUnclaimedStandNear(lf_positionOf(*parking), aircraft,
                                                                      kNm55m, queue[0].stationary);
    if (stand == g_stands.end()) {
        if (queue.size() >= 2 && queue[1].stationary) {
            queue.pop_front();  // placed again at the next tick
            return false;
        }
        aircraft.setPhase(kPhaseTaxi);
        return true;
    }
    if (lf_isUserStand(*stand, g_userAircraft.lat, g_userAircraft.lon) || !lf_mayParkAt(*stand, aircraft)) {
        aircraft.drop = true;
        return false;
    }
    lf_parkAtFirstPlacement(aircraft, *stand);
    return true;
}

}  // namespace

// The margin holds against the given distance only: among aircraft less than the margin apart the
// farthest is still the one that goes.
bool lf_removeFarthestLive(double distanceNm) {
    const GeoPosition userAt = lf_userPosition();
    LiveAircraft* farthest = nullptr;
    double farthestNm = 0.0;
    for (LiveAircraft& aircraft : g_liveAircraft) {
        if (!aircraft.inState(StaticState::InSim)) {
            continue;
        }
        const double d = gf_distanceNm(userAt, {aircraft.lat, aircraft.lon});
        if (farthest == nullptr || d > farthestNm) {
            farthest = &aircraft;
            farthestNm = d;
        }
    }
    if (farthest == nullptr || farthestNm <= distanceNm + kMaxLiveMarginNm) {
        return true;
    }
    gf_removeAircraft(*farthest);
    return false;
}

std::int32_t lf_countShownLive() {
    return static_cast<std::int32_t>(
        std::count_if(g_liveAircraft.begin(), g_liveAircraft.end(), [](const LiveAircraft& a) {
            return a.inState(StaticState::CreationQueued) || a.inState(StaticState::InSim);
        }));
}

void gf_considerNewLiveAircraft(LiveAircraft& aircraft) {
    if (aircraft.samples.empty()) {
        aircraft.drop = true;
        return;
    }
    const PositionSample& front = aircraft.samples.front();
    const std::int64_t lead = front.airborne || front.groundSpeed == 0.0 ? 100 : 300;
    if (g_tick.load() < front.dueTick - lead) {
        return;
    }
    if (aircraft.samples.size() == 1) {  // its first report was also its last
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
        lf_skip(aircraft);  // a take-off or landing lies in the queue
        return;
    }
    if (lf_heldBackByUser(aircraft)) {
        lf_skip(aircraft);
        return;
    }
    if (g_liveCreateQueue.size() > kMaxQueuedLiveCreations && aircraft.phase == kPhaseNew) {
        lf_skip(aircraft);
        return;
    }
    const std::int32_t maxLive = MAX_LIVE.value();
    // Counted with those whose creation is under way: the limit is never overshot.
    if (maxLive >= 0 && lf_countShownLive() >= maxLive &&
        lf_removeFarthestLive(gf_distanceNm(lf_userPosition(), lf_positionOf(aircraft.samples.front())))) {
        aircraft.drop = true;
        return;
    }
    const std::string blocked = BLOCK_CALLSIGN.value();
    if (!blocked.empty() && blocked == aircraft.callsign) {
        aircraft.drop = true;
        return;
    }
    lf_takeDbaseRecord(aircraft);
    if (!aircraft.hasCallsign()) {
        aircraft.drop = true;
        return;
    }
    if (aircraft.airline.empty() && !aircraft.airlineFromCallsign()) {
        aircraft.airline = "PVT";
    }
    if (g_unmatchedAircraft.contains(aircraft.textWithReg())) {
        aircraft.drop = true;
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
    const GeoPosition user = lf_userPosition();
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
    if (phase == kPhaseNew && !lf_firstPhase(*this)) {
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
    creationSentTick = -1;
    nearUserSkipped = false;
    g_liveCreationKeys.push_back(key);
    if (!lf_endsWithUnderscore(callsign)) {
        removeGhost(callsign);
    }
}

void LiveAircraft::onLiveryChange() {
    if (samples.empty()) {
        gf_writeLogWarning("hurry up");
        return;
    }
    PositionSample copy = samples.front();
    PositionSample& front = samples.front();
    if (phase == kPhaseParked) {
        if (samples.size() > 1) {
            gf_writeLogLine(fmt::format("{:8}: {} {} livery change stream.size: {} !", gf_standLabel(standId),
                                        callsign, gf_utcClockText(), samples.size()));
            samples.erase(std::next(samples.begin()), samples.end());
        }
        front.stationary = true;
        copy.stationary = true;
        front.track = heading * kRadiansToDegrees;
    } else {
        copy.lat = lat;
        copy.lon = lon;
        copy.bank = bank;
        copy.altitude = altitude;
        front.stationary = front.lat == lat && front.lon == lon;
    }
    copy.dueTick = g_tick.load() + 1;
    samples.push_front(copy);
    state = static_cast<std::int32_t>(StaticState::LiveryChange);
}

}  // namespace orv
