// Live aircraft on the ground between their reported samples: the taxi set-up with engine power and
// attitude, the roll-out after a landing, leaving a stand by push-back or by pulling out, what happens when
// the reports stop (dead reckoning, holding, parking for a long time), reaching a claimed stand, and
// clearing static aircraft out of the way of one that parks.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/log.h"
#include "core/panel_values.h"
#include "core/settings.h"
#include "core/traffic_radius.h"
#include "liveries/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"
#include "traffic/engine/sim_calls.h"

namespace orv {

namespace {

// At 10 ms a tick this is 30 seconds, the timing window that addStopSample sets once a real stop
// replaces extrapolated samples. A departing aircraft gets 50 seconds of delay instead.
constexpr std::int32_t kStandWindowTicks = 3000;
constexpr std::int32_t kDepartingDelayTicks = 5000;
constexpr std::int32_t kHoldStepTicks = 300;
// Degrees between heading and runway from which rollOut treats the landing roll as finished.
constexpr double kTurnedOffRunwayDeg = 15.0;

// Rotorcraft keep their rotor turning where the others idle.
std::int32_t lf_taxiThrottle(const LiveAircraft& aircraft) {
    return aircraft.category == kCategoryRotorcraft ? 4 : 0;
}

// A rotorcraft gets only the zeroed levers, a light aircraft only the event, and the other
// categories both.
void lf_spoilersIn(const LiveAircraft& aircraft) {
    if (aircraft.category != kCategoryRotorcraft) {
        gf_queueEvent(aircraft.objectId, kSpoilersSet, 0);
    }
    // Light aircraft have neither spoilers nor a second lever worth setting.
    if (aircraft.category != kCategoryLight) {
        lf_setSpoilersThrottles(aircraft.objectId, SpoilersThrottles{});
    }
}

// A slow ground sample the engine adds itself (leaving a stand): no bank, no true heading, on the ground.
PositionSample lf_slowSample(const GeoPosition& at, double slowKt, std::int64_t dueTick) {
    PositionSample sample;
    sample.lat = at.latitude;
    sample.lon = at.longitude;
    sample.groundSpeed = slowKt;
    sample.dueTick = dueTick;
    return sample;
}

// Keeps the front sample, the start of the running segment, and drops the planned rest. The queue
// must not be empty, since the iterator steps past the first element.
void lf_cutToFront(std::deque<PositionSample>& samples) {
    samples.erase(std::next(samples.begin()), samples.end());
}

bool lf_inSim(const StaticAircraft& aircraft) {
    return aircraft.state == static_cast<std::int32_t>(StaticState::InSim);
}

}  // namespace

// Prepares the segment from samples[0] to samples[1], so at least two samples must be queued.
// Phase and power come first, then attitude and speed, and last the check whether this segment is
// the take-off.
void LiveAircraft::setUpTaxiSegment() {
    {
        const PositionSample& front = samples[0];
        const PositionSample& next = samples[1];
        // An aircraft coming from the air or from its parked state only changes phase here. The
        // branches exclude each other, so its throttle is not touched until a later segment.
        if (phase == kPhaseAirborne || phase == kPhaseParked) {
            setPhase(kPhaseTaxi);
        } else if (!departing) {
            if (rollingOut) {
                rollOut();
            } else {
                setThrottle(lf_taxiThrottle(*this));
            }
        } else if (category == kCategoryRotorcraft) {
            setThrottle(4);
        } else {
            // The take-off run: power with the speed.
            const double f = front.groundSpeed;
            const double n = next.groundSpeed;
            // Either speed is enough, and the next sample's threshold lies 5 kt higher. With 18 kt
            // now and 26 kt next, the 25/30 test fails and the 20/25 test passes on the second
            // value, which gives throttle 2.
            if (f >= 25.0 || n >= 30.0) {
                setThrottle(4);
            } else if (f >= 20.0 || n >= 25.0) {
                setThrottle(2);
            } else if (f >= 15.0 || n >= 20.0) {
                setThrottle(1);
            } else {
                setThrottle(0);
            }
        }
    }
    // Read after rollOut(), which may just have cleared rollingOut, so an aircraft that has turned
    // off the runway gets the relaxed windows in the same segment.
    if (!rollingOut && !departing) {
        relaxTimingWindows();
    }
    // With a flare stage set, integrateTick is still working the pitch down to the ground
    // attitude, and in the take-off phase it drives the rotation. Resetting the attitude in either
    // case would make the nose jump.
    if (flareStage == 0 && phase != kPhaseTakeOff) {
        pitch = staticPitch;
        bank = 0.0;
        dPitch = dBank = 0.0;
    }
    // Spreads the whole curve parameter, 0 to 1, over the ticks of the segment: 400 ticks give
    // 0.0025 for each integrateTick call.
    if (hasCurve()) {
        curveStep = 1.0 / static_cast<double>(ticksToNext());
    }
    targetSpeed = phase == kPhasePushBack ? -samples[1].groundSpeed : samples[1].groundSpeed;

    // The take-off decision: the data shows the aircraft leaving the ground.
    if (departing && phase != kPhaseTakeOff && samples[0].groundSpeed >= 43.0) {
        bool allClimbing = true;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (samples[i].verticalSpeed <= 256.0) {
                allClimbing = false;
                // One sample without enough climb does not rule the take-off out, because position
                // and speed may show it as well. The break and the cleared allClimbing ensure that
                // onTookOff() runs at most once per call.
                if (laterSamplesAtRotationSpeed() && allLaterAirborne()) {
                    dAltitude = maxClimbPerTick;
                    onTookOff();
                }
                break;
            }
        }
        if (allClimbing) {
            if (allLaterAirborne()) {
                // Altitude gain per tick up to the next sample: 300 ft over 600 ticks gives 0.5.
                // The floor of 0.1 ft keeps the rate positive when the next sample is level with
                // the aircraft or below it.
                dAltitude =
                    std::max(samples[1].altitude - altitude, 0.1) / static_cast<double>(ticksToNext());
            } else {
                dAltitude = maxClimbPerTick;
            }
            onTookOff();
        }
    }
}

// Called for each segment while rollingOut is set. It cleans up the aircraft in two steps, by
// speed while on the runway and by heading once it turns off, and the second step ends the
// roll-out.
void LiveAircraft::rollOut() {
    // The wrap makes the difference right across north: heading 10 and runway 350 differ by 20
    // degrees, not 340, and so count as turned off.
    const double offRunwayDeg = std::fabs(lf_wrapPi(heading - runwayHeading)) * kRadiansToDegrees;
    if (offRunwayDeg >= kTurnedOffRunwayDeg) {
        setFlaps(0);
        rollingOut = false;
        runwayHeading = 0.0;
        setThrottle(lf_taxiThrottle(*this));
        lf_spoilersIn(*this);
        gf_setLights(objectId, LightSet{1, 1, 0, 1, 0, 1, 1});
        return;
    }
    // Repeated for each later segment until the turn-off, so the commands must bear being sent
    // more than once. The throttle stays as it was.
    if (samples[0].groundSpeed <= 90.0) {
        lf_spoilersIn(*this);
        setFlaps(1);
    }
}

// Leaves the stand forwards, with a path of just two samples: the present front and a point ahead
// of the stand. The front sample must exist.
void LiveAircraft::startPullOut() {
    pushBackPending = false;
    extrapolationSteps = 0;
    // Twice the half span is one full wingspan beyond the stand, along the stand's heading. The
    // span is kept in nautical miles and the distance is passed in feet.
    const GeoPosition target =
        gf_destinationPoint({standLat, standLon}, standHeading, 2.0 * halfSpanNm * kFeetPerNm);
    samples.front().groundSpeed = slowGroundKt;
    const std::int64_t ticks = lf_travelTicks(gf_distanceNm({lat, lon}, target), slowGroundKt);
    lf_cutToFront(samples);
    samples.push_back(lf_slowSample(target, slowGroundKt, g_tick.load() + ticks));
    setPhase(kPhaseTaxi);
    // integrateTick steers towards segmentCourse, so a course left from an earlier segment could
    // turn the aircraft before it has moved.
    segmentCourse = heading;
    gf_setLights(objectId, LightSet{1, 1, 0, 1, 0, 1, 0});
    gf_queueEvent(objectId, kEngineAutoStart, 0);
    setThrottle(lf_taxiThrottle(*this));
    setFlaps(1);
    if (LOG.value()) {
        gf_writeLogLine(fmt::format("{:8}: {:8} pulling out", gf_standLabel(standId), callsign));
    }
}

// Plans the whole push-back at once: the front sample, a midpoint, the end of the straight part,
// and a point to the side. The phase changes only at the end, so an unknown stand leaves the
// aircraft in its old phase with its samples untouched.
void LiveAircraft::startPushBack() {
    extrapolationSteps = 0;
    const double backwards = lf_wrapTwoPi(standHeading + kPi);
    const Stand* stand = gf_standByNumber(standId);
    if (stand == nullptr) {
        return;
    }
    // Straight back over 2.5 stand radii, through a midpoint, then on to one side or straight on.
    const GeoPosition p1 = gf_destinationPoint({lat, lon}, backwards, 2.5 * stand->radius * kFeetPerNm);
    samples.front().groundSpeed = slowGroundKt;
    segmentCourse = heading;
    const std::int64_t now = g_tick.load();
    const std::int64_t t1 = lf_travelTicks(gf_distanceNm({lat, lon}, p1), slowGroundKt);
    lf_cutToFront(samples);
    samples.push_back(lf_slowSample(p1, slowGroundKt, now + t1));
    // Puts the midpoint between the front and p1. The timing below relies on it being samples[1].
    insertMidpoint();

    const double sideFt = halfSpanNm * kFeetPerNm;
    const GeoPosition p2 = gf_destinationPoint(p1, lf_wrapTwoPi(backwards + kPi / 2.0), sideFt);  // left
    const GeoPosition p3 = gf_destinationPoint(p1, lf_wrapTwoPi(backwards - kPi / 2.0), sideFt);  // right
    // Timed from the midpoint, reached at about t1 / 2, straight to the side point. With 0.02 nm
    // back, 0.01 nm sideways and 9 kt, t1 is 800 ticks and this is now + 400 + 566. The slant is
    // longer than the rest of the straight part, so the tick falls after that of p1. The
    // right-hand point mirrors the left and shares it.
    const std::int64_t sideDue =
        now + t1 / 2 + lf_travelTicks(gf_distanceNm(lf_positionOf(samples[1]), p2), slowGroundKt);
    // The left-hand point is kept aside while the right-hand one is queued, so that either can
    // serve as the last point.
    pushBackAltSample = lf_slowSample(p2, slowGroundKt, sideDue);
    samples.push_back(lf_slowSample(p3, slowGroundKt, sideDue));

    gf_setLights(objectId, LightSet{1, 1, 0, 1, 0, 1, 0});
    setPhase(kPhasePushBack);
    pushBackStep = 2;
}

// Called when the reports have run out. True means that a sample was queued and the aircraft goes
// on; false means that nothing was added. An aircraft bound for a stand is first parked or put
// back to taxiing, then handled by the step counter below.
bool LiveAircraft::extrapolateOrHold() {
    if (phase == kPhaseToStand) {
        checkArrivalAtStand();
    } else if ((phase == kPhaseTaxi && !departing && !rollingOut) || phase == kPhaseLeavingStand) {
        // Without data a taxiing aircraft stands where it is, unless it stands in another's way.
        for (const LiveAircraft& other : g_liveAircraft) {
            if (&other == this || !other.inState(StaticState::InSim) || other.objectId == objectId ||
                !other.onGround || other.phase != kPhaseTaxi) {
                continue;
            }
            // Too close means within 1.2 times the sum of both half spans: two aircraft of 0.01 nm
            // each must be more than 0.024 nm apart. Otherwise the hold is dropped and no sample
            // is added.
            if (gf_distanceNm(other.lat, other.lon, lat, lon) <= 1.2 * (halfSpanNm + other.halfSpanNm)) {
                holding = false;
                holdStartTick = 0;
                return false;
            }
        }
        const std::int64_t now = g_tick.load();
        // holdStartTick is set only when a hold begins, so all its 3-second extensions count
        // towards one limit.
        if (holding && (now - holdStartTick) / kTicksPerMinute > MAX_HOLDING_MINUTES.value()) {
            return false;
        }
        if (!holding) {
            holdStartTick = now;
        }
        holding = true;
        // Marks the queue as made by the engine, which addStopSample checks. Should the aircraft
        // no longer qualify for holding, a count of 1 also makes the next call give up.
        extrapolationSteps = 1;
        PositionSample hold = samples.front();
        hold.dueTick = hold.dueTick + kHoldStepTicks;
        hold.groundSpeed = 0.0;
        hold.stationary = true;
        samples.push_back(hold);
        return true;
    }

    // The counter is 0 before any extrapolation, then the steps left including the current one,
    // and -1 once they are used up. Starting at 8 yields eight samples: one at the start, seven
    // while counting down to 1, then a refusal.
    const std::int32_t steps = extrapolationSteps;
    if (steps < 0) {
        return false;
    }
    if (steps == 1) {
        extrapolationSteps = -1;
        return false;
    }
    if (steps > 1) {
        addExtrapolatedSample(steps - 1);
        return true;
    }
    // Airliners and business jets always qualify. The other three categories do so only while
    // their setting is on; otherwise n stays 0 and the aircraft is not carried on.
    const bool shown = (category >= kCategoryBuzjets && category <= kCategoryHeavy) ||
                       (category == kCategoryLight && LIGHT_AIRCRAFT.value()) ||
                       (category == kCategoryRotorcraft && HELICOPTERS.value()) ||
                       (category == kCategoryHighPerf && HIGH_PERF_AIRCRAFT.value());
    std::int32_t n = 0;
    if (shown) {
        if (onGround) {
            // Ten ground steps of 3 seconds bridge half a minute. A parked aircraft needs one
            // step, because that sample lasts a week.
            n = phase == kPhaseParked ? 1 : 10;
        } else if (g_autoRangeTen.load()) {
            n = 0;
        } else if (gf_inNoFlightBox(g_userAircraft.lat, g_userAircraft.lon)) {
            n = 8;
        } else {
            // Near the edge of the traffic radius the reports may simply have left it.
            const double fromUserNm = gf_distanceNm(g_userAircraft.lat, g_userAircraft.lon, lat, lon);
            // With a radius of 40 nm, an aircraft 39.4 nm away is carried on for eight steps of 8
            // seconds, and one at 39.6 nm is not.
            n = fromUserNm < g_trafficRadiusNm.load() - 0.5 ? 8 : 0;
        }
    }
    if (n > 0) {
        addExtrapolatedSample(n);
        return true;
    }
    return false;
}

// Builds the next sample from the front one: first a speed for the situation, then the position
// along the present heading, then the altitude. Place and due tick both count from the front, so
// the front is expected to be the latest sample.
void LiveAircraft::addExtrapolatedSample(std::int32_t steps) {
    extrapolationSteps = steps;
    const double stepSeconds = onGround ? 3.0 : 8.0;
    const PositionSample& front = samples.front();
    PositionSample sample = front;
    const double g = front.groundSpeed;
    if (front.stationary || phase == kPhaseParked) {
        sample.groundSpeed = 0.0;
        sample.stationary = true;
    } else if (onGround && rollingOut) {
        // Brakes in steps over successive calls: 130 kt becomes 80, then 60, 30 and 20, where it
        // stays until the roll-out ends or the steps run out.
        sample.groundSpeed = g >= 140.0   ? 100.0
                             : g >= 100.0 ? 80.0
                             : g >= 80.0  ? 60.0
                             : g >= 60.0  ? 30.0
                                          : 20.0;
        sample.verticalSpeed = 0.0;
    } else if (onGround && departing) {
        // Accelerates in steps: 50 kt becomes 80, 110, then 150 with a climb of 600 ft/min. That
        // exceeds the 256 that setUpTaxiSegment asks for, so a take-off can complete without
        // further reports.
        if (g <= 30.0) {
            sample.groundSpeed = 40.0;
        } else if (g <= 60.0) {
            sample.groundSpeed = 80.0;
        } else if (g <= 100.0) {
            sample.groundSpeed = 110.0;
        } else if (g <= 140.0) {
            sample.groundSpeed = 150.0;
            sample.verticalSpeed = 600.0;
        } else if (g <= 160.0) {
            sample.groundSpeed = 170.0;
            sample.verticalSpeed = 1200.0;
        } else {
            sample.groundSpeed = 180.0;
            sample.verticalSpeed = 2400.0;
        }
    } else if (onGround) {
        sample.groundSpeed = 0.0;
        sample.stationary = true;
    } else {
        // The floor of 1 kt keeps the aircraft moving, as the position is only advanced for a
        // speed above zero.
        sample.groundSpeed = std::max(1.0, g * 0.95);
        if (approaching) {
            // The steps count down from 8, so an approach loses a tenth of its speed in each of
            // the first five samples and holds it in the last three.
            sample.groundSpeed = steps >= 4 ? std::max(1.0, g * 0.90) : g;
        }
    }

    if (sample.groundSpeed > 0.0 && !sample.stationary) {
        // Ticks times knots over ticks per hour gives nautical miles: 8 seconds at 180 kt is 800 *
        // 180 / 360000 = 0.4 nm, then converted to feet.
        const double distanceFt = stepSeconds * 100.0 * sample.groundSpeed * kFeetPerNm / kTicksPerHour;
        const GeoPosition moved = gf_destinationPoint(lf_positionOf(front), heading, distanceFt);
        sample.lat = moved.latitude;
        sample.lon = moved.longitude;
        sample.stationary = lf_samePosition(sample, front);
        bool vertical = false;
        if (approaching && flareStage == 0) {
            sample.verticalSpeed = -667.0;
            sample.altitude = front.altitude - stepSeconds * 10.005;
            vertical = true;
        } else if (phase == kPhaseTakeOff) {
            sample.verticalSpeed = 1500.0;
            sample.altitude = front.altitude + stepSeconds * 25.0;
            vertical = true;
        }
        if (vertical) {
            // A descent must not go below zero: from 60 ft, an 8-second approach step would end at
            // -20.04 ft, so the sample is put at 0 and marked as on the ground.
            sample.airborne = sample.altitude > 0.0;
            if (!sample.airborne) {
                sample.altitude = 0.0;
            }
        }
    }

    const std::int64_t stepTicks =
        phase == kPhaseParked ? kWeekTicks : static_cast<std::int64_t>(stepSeconds * 100.0);
    sample.dueTick = front.dueTick + stepTicks;
    if (phase == kPhaseParked) {
        atStand = false;
        if (Stand* stand = gf_standByNumber(standId)) {
            stand->occupied = false;
        }
    }
    samples.push_back(sample);
}

// Decides whether an aircraft bound for a stand has reached it. If not, it goes back to plain
// taxiing; if so, all the parking bookkeeping is done here, once.
void LiveAircraft::checkArrivalAtStand() {
    if (gf_distanceNm({lat, lon}, {standLat, standLon}) > kNm2m) {
        setPhase(kPhaseTaxi);
        return;
    }
    setPhase(kPhaseParked);
    if (Stand* stand = gf_standByNumber(standId)) {
        stand->occupied = true;
    }
    // Set before the calls below, which pass the arrival on.
    arrival = g_nowDaySlot.load();
    if (towed && LOG.value()) {
        gf_writeLogLine(fmt::format("          towed aircraft {} parks", lineText()));
    }
    samples.front().stationary = true;
    parkedSince = lf_nowHundredNs();
    standDistLast = 0.0;
    standApproachCount = 0;
    learnCargoStand();
    setParkedConfiguration();
    if (LOG.value()) {
        gf_writeLogLine(fmt::format("{:8}: {:8} arrived at stand", gf_standLabel(standId), callsign));
    }
    g_twinCheckKeys.push_back(key);
    // The order matters: lf_addRealOption has an effect of its own and runs only for an aircraft
    // with an airline whose cargo flag matches the stand. The parked list is updated only if it
    // accepts.
    if (!airline.empty() && cargo == atCargoStand &&
        lf_addRealOption(standId, *this, false, arrival, false)) {
        gf_noteParkedLive(key, arrival.slot);
        gf_enforceMaxPark(0);
    }
}

// Ends the path at a given point with two samples: one that arrives at slow speed and one at the
// same place, half a second later, that stands still.
void LiveAircraft::addStopSample(const GeoPosition& position, double headingRad) {
    PositionSample& last = samples.back();
    const bool alreadyThere = last.lat == position.latitude && last.lon == position.longitude;
    // An aircraft already at the point would need 0 ticks; the floor of 100 keeps the segment a
    // full second long.
    const std::int64_t t = std::max<std::int64_t>(
        100, lf_travelTicks(gf_distanceNm(lf_positionOf(last), position), slowGroundKt));
    last.groundSpeed = slowGroundKt;
    const std::int64_t frontDue = samples.front().dueTick;

    PositionSample stop;
    stop.lat = position.latitude;
    stop.lon = position.longitude;
    stop.bank = bank;
    stop.altitude = altitude;
    stop.groundSpeed = slowGroundKt;
    stop.trueAirspeed = slowGroundKt;
    stop.track = headingRad * kRadiansToDegrees;
    stop.stationary = alreadyThere;
    stop.hasTrueHeading = samples.front().hasTrueHeading;
    stop.dueTick = frontDue + t;
    samples.push_back(stop);

    PositionSample halt = stop;
    halt.groundSpeed = 0.0;
    halt.trueAirspeed = 0.0;
    halt.stationary = true;
    halt.dueTick = frontDue + t + 50;
    samples.push_back(halt);

    segmentCourse = headingRad;
    // A known stop replaces the guessed movement, so the step counter starts afresh and the timing
    // windows are set for it.
    if (extrapolationSteps > 0) {
        extrapolationSteps = 0;
        maxAdvanceTicks = kStandWindowTicks;
        maxDelayTicks = departing ? kDepartingDelayTicks : kStandWindowTicks;
    }
}

// Clears the aircraft's own stand first, whether the static one there is in the simulator or still
// queued, and then the neighbouring stands where the wings would overlap.
void LiveAircraft::makeWayAtStand(const Stand& stand) {
    const bool log = LOG.value();
    const auto first = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                    [&](const StaticAircraft& s) { return s.standId == stand.number; });
    if (first != g_staticAircraft.end()) {
        const std::string sameVersion = first->coupledCs1 == callsign || first->registration == registration
                                            ? " the same live version"
                                            : "";
        const std::string line = fmt::format("{:8}: {:8} {} makes way for{} {} {}", stand.id, first->callsign,
                                             first->registration, sameVersion, callsign, registration);
        if (lf_inSim(*first)) {
            if (log) {
                gf_writeLogLine(line);
            }
            gf_removeAircraft(*first);
        } else if (first->state == static_cast<std::int32_t>(StaticState::CreationQueued)) {
            // The cancel erases the record; what is needed of it is copied above.
            const std::string staticCallsign = first->callsign;
            if (!gf_cancelQueuedStaticCreation(staticCallsign)) {
                // A failed cancel leaves the record in place, so it can still be marked for
                // removal after its creation.
                first->removeWhenCreated = true;
            } else if (log) {
                gf_writeLogLine("queued " + line);
            }
        }
    }

    const GeoPosition here = lf_positionOf(stand);
    for (const std::int32_t neighbour : stand.neighbours) {
        const double apartNm = gf_distanceNm(lf_standPosition(neighbour), here);
        const double liveHalfSpanNm = gf_halfWingspanNm(type);
        // Only aircraft already in the simulator count here. Half spans of 0.01 and 0.008 nm need
        // more than 1.1 * 0.018 = 0.0198 nm between the stands; at that distance or less the
        // static one goes.
        const auto inWay =
            std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(), [&](const StaticAircraft& s) {
                return lf_inSim(s) && s.standId == neighbour &&
                       apartNm <= 1.1 * (gf_halfWingspanNm(s.type) + liveHalfSpanNm);
            });
        if (inWay == g_staticAircraft.end()) {
            continue;
        }
        if (log) {
            gf_writeLogLine(fmt::format("{:8}: {:8} removed by {} parking at adjacent stand {}",
                                        gf_standLabel(neighbour), inWay->callsign, callsign, stand.id));
        }
        gf_removeAircraft(*inWay);
    }
}

// A cargo aircraft parked at a stand not known for cargo teaches the engine that the stand takes
// cargo. Passenger aircraft never change the attribute.
void LiveAircraft::learnCargoStand() {
    if (!cargo || atCargoStand) {
        return;
    }
    Stand* stand = gf_standByNumber(standId);
    if (stand == nullptr) {
        return;
    }
    stand->cargo = true;
    stand->cargoChange = true;
    gf_countLearningStep();
    gf_writeLogWarning(fmt::format("{} stand: {}, cargo attribute set to true, {} parked here",
                                   g_parkAirport.get().icao, stand->id, lineText()));
}

}  // namespace orv
