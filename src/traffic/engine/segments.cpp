// Segment stepping: when the next sample of an aircraft falls due, the segment ends and the following one
// is set up: retimed to a plausible speed, planned on the ground (push-back steps, curves, midpoints, the
// stand claim) and turned into per-tick increments. Everything costly happens here, once per segment, so
// that the per-tick integrator only adds.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/log.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {

// A tick is a hundredth of a second (360000 an hour), so these are windows of 30, 50 and 20
// seconds and a step of one second.
constexpr std::int32_t kParkedWindowTicks = 3000;
constexpr std::int32_t kDepartingDelayTicks = 5000;
constexpr std::int32_t kWideTurnWindowTicks = 2000;
constexpr std::int32_t kRelaxStepTicks = 100;

// The aircraft has run out of data: it learns the stand it left and is removed (a parked one keeps its
// stand unlearned).
void lf_endOfData(LiveAircraft& aircraft) {
    if (aircraft.phase != kPhaseParked) {
        lf_learnDepartureStand(aircraft, aircraft.phase != kPhaseAirborne);
    }
    gf_removeAircraft(aircraft);
}

// Ticks of the 90-degree push-back curve at the current turn rate; at least one tick, so that the step
// never divides by zero whatever the rate.
double lf_pushBackCurveTicks(double turnRate) {
    double ticks = std::round(90.0 / turnRate / 100.0);
    if (!(ticks >= 1.0)) {  // also NaN
        ticks = 1.0;
    }
    // A turn rate of 0 gives an infinite count, which ends here at the largest one, so the step 1
    // / ticks stays above zero.
    return std::min(ticks, static_cast<double>(kMaxComputedTicks));
}

}  // namespace

void nextPosMain(LiveAircraft& aircraft) {
    try {
        // Each round either ends the call or changes the queue first: a dropped stop can leave
        // fewer than two samples, which sends the next round to the extrapolation. A segment needs
        // two samples, the one just reached and its target.
        for (;;) {
            if (aircraft.samples.empty()) {
                lf_endOfData(aircraft);
                return;
            }
            if (aircraft.samples.size() < 2) {
                if (aircraft.extrapolateOrHold()) {
                    continue;
                }
                lf_endOfData(aircraft);
                return;
            }
            // An aircraft in the air does not stop.
            if (!aircraft.onGround && aircraft.category != kCategoryRotorcraft &&
                aircraft.samples[1].stationary) {
                aircraft.samples.erase(std::next(aircraft.samples.begin()));
                continue;
            }
            aircraft.nextSegment();
            return;
        }
    } catch (const std::exception& e) {
        // An exception costs only this aircraft: it is logged and the aircraft removed, and the
        // caller does not see it.
        gf_writeLogWarning(fmt::format("nextPosMain: {}", e.what()));
        lf_endOfData(aircraft);
    }
}

// NaN marks the absence of a curve; the origin and end values are left stale and mean nothing
// until setUpCurve writes them again.
void LiveAircraft::clearCurve() {
    curve.tStart = kQuietNaN;
    curve.tEnd = kQuietNaN;
    curve.controlEast = kQuietNaN;
    curve.controlNorth = kQuietNaN;
}

// Needs two samples. The lower bound gives an overdue sample 25 ticks, so nextSegment never
// divides by zero; the upper bound fits 32 bits.
std::int32_t LiveAircraft::ticksToNext() const {
    const std::int64_t ticks = samples[1].dueTick - g_tick.load();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ticks, kMinSegmentTicks, kMaxComputedTicks));
}

// Brings windows widened by a departure or a wide turn back by one second per standing segment.
// The outer max stops the last step at the normal window when less than a full step is left.
void LiveAircraft::relaxTimingWindows() {
    maxAdvanceTicks =
        std::max(kTimingWindowTicks,
                 maxAdvanceTicks > kTimingWindowTicks ? maxAdvanceTicks - kRelaxStepTicks : maxAdvanceTicks);
    maxDelayTicks =
        std::max(kTimingWindowTicks,
                 maxDelayTicks > kTimingWindowTicks ? maxDelayTicks - kRelaxStepTicks : maxDelayTicks);
}

// Needs two samples: samples[0] is the one just reached, samples[1] the target. Planning and
// retiming come first because they may replace the target and move its due tick, and the
// increments depend on both.
void LiveAircraft::nextSegment() {
    clearCurve();
    curveParam = 0.0;
    {
        PositionSample& next = samples[1];
        // A repeated position counts as a stop. No bearing is taken between equal points, so
        // segmentCourse keeps its last value.
        if (!next.stationary && lf_samePosition(samples[0], next)) {
            next.stationary = true;
        }
        if (!next.stationary) {
            segmentCourse = gf_initialBearing(lf_positionOf(samples[0]), lf_positionOf(next));
        }
    }
    if (onGround) {
        planGroundSegment();
    } else {
        retimeAirSegment();
    }
    if (samples.size() < 2) {
        // The planning left nothing to fly to: stand still; the next tick ends the data.
        dLat = dLon = 0.0;
        return;
    }
    // Fetched again, since planning may have inserted or erased samples and so ended the life of
    // earlier references.
    const PositionSample& next = samples[1];
    if (next.stationary) {
        dLat = dLon = 0.0;
        if (!rollingOut && !departing) {
            relaxTimingWindows();
        }
    } else {
        const double n = ticksToNext();
        // Measured from where the aircraft really is, not from samples[0], so a deviation left
        // from the last segment is made up over this one. A target 0.01 degrees north and 500
        // ticks away gives 0.00002 degrees a tick.
        dLat = (next.lat - lat) / n;
        dLon = lf_lonDelta(lon, next.lon) / n;
        if (onGround) {
            setUpTaxiSegment();
        } else {
            setUpAirSegment();
        }
    }
    // Comes last, because the set-up above addresses the segment as samples[0] and samples[1];
    // afterwards the target is the front.
    samples.pop_front();
}

// Makes samples[1] due the given ticks from now, but within the timing windows around its reported
// tick. At tick 10000 with 500 ticks to go and a report due at 12000, an advance window of 1000
// moves the result from 10500 to 11000. Dead-reckoned samples skip the windows. The result is
// never in the past.
void LiveAircraft::setNextDue(std::int64_t ticks) {
    const std::int64_t now = g_tick.load();
    std::int64_t due = now + ticks;
    PositionSample& next = samples[1];
    if (extrapolationSteps <= 0) {
        const std::int64_t reported = next.dueTick;
        if (due > reported + maxDelayTicks) {
            due = reported + maxDelayTicks;
        } else {
            due = std::max(due, reported - maxAdvanceTicks);
        }
    }
    next.dueTick = std::max(due, now);
}

void LiveAircraft::retimeAirSegment() {
    const PositionSample& front = samples[0];
    const PositionSample& next = samples[1];
    // Only a rotorcraft may hover, and its stop is timed like one on the ground; for others the
    // due tick stays as it is.
    if (next.stationary) {
        if (category == kCategoryRotorcraft) {
            retimeGroundSegment();
        }
        return;
    }
    double speedKt = 0.0;
    if (approaching && !next.airborne) {
        // The segment down to the runway takes its speed from the front sample alone, or 100 kt
        // when that has none.
        speedKt = front.groundSpeed > 0.0 ? front.groundSpeed : 100.0;
    } else {
        speedKt = segmentSpeedKt();
    }
    setNextDue(std::max<std::int64_t>(kMinSegmentTicks, lf_travelTicks(lf_distanceNm(front, next), speedKt)));
}

void LiveAircraft::retimeGroundSegment() {
    const PositionSample& front = samples[0];
    const PositionSample& next = samples[1];
    if (next.stationary) {
        // A stop keeps its reported length, counted from the reported arrival at the front sample.
        const std::int64_t length = std::max<std::int64_t>(kMinSegmentTicks, next.dueTick - front.dueTick);
        // A late arrival shortens the stop: front due at 5000, next at 8000 and now 5200 leave
        // 2800 ticks.
        setNextDue(std::max<std::int64_t>(kMinSegmentTicks, front.dueTick + length - g_tick.load()));
        return;
    }
    // Starts from the base rate each time, so that the adjustments below do not build up from
    // segment to segment.
    turnRate = baseTurnRate;
    const double distanceNm = lf_distanceNm(front, next);
    const std::int64_t t =
        std::max<std::int64_t>(kMinSegmentTicks, lf_travelTicks(distanceNm, segmentSpeedKt()));
    if (hasCurve() || turnOnSegment) {
        // With a curve its own turn counts; the straight-segment flag is then stale (push-back).
        const double f = hasCurve() ? curveTurnDeg : straightTurnDeg;
        // The ticks the turn takes at the base rate, at least one because it divides t below. r is
        // then how many times the turn fits into the segment.
        const double g = std::max(1.0, std::round(f / turnRate / 100.0));
        if (f != 0.0 && distanceNm > 0.0) {
            const double r = static_cast<double>(t) / g;
            if (f <= 45.0) {
                if (r >= 1.2) {
                    // A small turn with time to spare is slowed, but less so the sharper the turn
                    // or the longer the leg in metres. With a rate of 0.01, 30 degrees take 30
                    // ticks; in a segment of 300 ticks r is 10, and over 60 m k is the least of
                    // 3.33, 5 and 10, so the rate becomes 0.003.
                    const double k = std::min({r * 10.0 / f, r * 30.0 / kMetresPerNm / distanceNm, r});
                    if (k != 0.0) {
                        turnRate /= k;
                    }
                } else if (r != 0.0) {
                    turnRate /= r;
                }
            } else {
                // The factor is capped by the angle: 2 for 60 degrees, 3 from 90 degrees on.
                turnRate *= std::min(r, std::min(f, 90.0) / 30.0);
                if (f >= 90.0) {
                    // Widened before setNextDue below, so the wider windows already hold for this
                    // segment; a window that is wider still is kept.
                    maxAdvanceTicks = std::max(maxAdvanceTicks, kWideTurnWindowTicks);
                    maxDelayTicks = std::max(maxDelayTicks, kWideTurnWindowTicks);
                }
            }
        }
    }
    setNextDue(t);
}

// Works in a fixed order: the push-back or departure step, the turn ahead, the stand claim, then
// the timing. Each stage may change the queue, so the next one checks its size again, and the
// timing must come last to see the final target and turn angle.
void LiveAircraft::planGroundSegment() {
    if (phase == kPhasePushBack) {
        --pushBackStep;
        if (pushBackStep == 1) {
            // The straight leg is done: straight on to its end, or a curve to the side the tail swings.
            if (!pushBackTurnKnown) {
                samples.pop_back();
            } else {
                if (pushBackTurnRight) {
                    samples.back() = pushBackAltSample;
                }
                if (samples.size() >= 3) {
                    setUpCurve();
                    // The curve parameter runs from 0 to 1, so a curve of 300 ticks advances it by
                    // 1/300 a tick.
                    curveStep = 1.0 / lf_pushBackCurveTicks(turnRate);
                    curveTurnDeg = 90.0;
                }
            }
        } else if (pushBackStep <= 0) {
            // Replaces the bearing that nextSegment has just stored: from here on the aircraft's
            // course is where its nose points.
            segmentCourse = heading;
            gf_queueEvent(objectId, kEngineAutoStart, 0);
            setThrottle(0);
            setFlaps(1);
            setPhase(kPhaseLeavingStand);
            pushBackStep = 1;
            pullOutJump = 900.0;
            // Puts the timing windows of setNextDue back in force.
            extrapolationSteps = 0;
            pushBackPending = false;
        }
    } else if (phase == kPhaseParked) {
        maxDelayTicks = departing ? kDepartingDelayTicks : kParkedWindowTicks;
        maxAdvanceTicks = kParkedWindowTicks;
        if (pushBackPending) {
            const double bearing = gf_initialBearing({standLat, standLon}, lf_positionOf(samples.back()));
            // How far the way out lies off the stand heading, wrapped and in whole degrees. Stand
            // heading 350 and bearing 30 give 40, a pull-out; bearing 100 gives 110, a push-back.
            const double turnDeg = std::round(lf_wrapPi(bearing - standHeading) * kRadiansToDegrees);
            if (std::fabs(turnDeg) >= 90.0) {
                startPushBack();
            } else {
                startPullOut();
            }
        }
    }

    if (phase >= kPhaseTaxi && samples.size() >= 2 && !samples[1].stationary) {
        if (samples.size() >= 3 && !samples[2].stationary) {
            const double turnDeg = std::fabs(turnToFollowingSegment()) * kRadiansToDegrees;
            if (turnDeg > 3.0) {
                const PositionSample& front = samples[0];
                const PositionSample& next = samples[1];
                const std::int64_t gap =
                    std::max<std::int64_t>(kMinSegmentTicks, next.dueTick - front.dueTick);
                if (turnDeg > 45.0 && lf_distanceNm(front, next) > kNm50m && front.groundSpeed <= 43.0 &&
                    gap >= 600) {
                    // Puts off the curve on a long leg: a 90 m leg becomes a straight 45 m, and
                    // the curve is planned from the midpoint when that segment starts.
                    insertMidpoint();
                } else if (turnDeg <= 160.0 && !lf_samePosition(front, samples[2])) {
                    // Reached only up to 160 degrees and when the path does not return to its
                    // starting point; a reversal is taken without a curve.
                    setUpCurve();
                    curveTurnDeg = turnDeg;
                } else {
                    insertSpeedMidpoint();
                }
            } else {
                insertSpeedMidpoint();
            }
        } else if (samples.size() >= 3 || extrapolationSteps <= 0) {
            insertSpeedMidpoint();
        }
        if (hasCurve()) {
            turnOnSegment = false;
        } else {
            // Without a curve the turn is what the nose still has to swing to the course; up to 3
            // degrees counts as straight. retimeGroundSegment fits the turn rate to it.
            straightTurnDeg = std::fabs(lf_wrapPi(segmentCourse - heading)) * kRadiansToDegrees;
            turnOnSegment = straightTurnDeg > 3.0;
        }
    }

    // A taxiing aircraft coming to a halt near a stand claims it.
    if (phase == kPhaseTaxi && samples.size() >= 2 && samples.back().stationary &&
        g_parkAirportLoaded.load() && !g_stands.empty() &&
        (towed || (previousPhase != kPhaseParked && previousPhase != kPhasePushBack &&
                   previousPhase != kPhaseLeavingStand))) {
        bool claimed = false;
        // While dead-reckoning the stop is taken as it is; with reported data the aircraft must be
        // slow at the next sample and within 35 m of the last one.
        if (extrapolationSteps > 0) {
            claimed = claimStand(landedLive);
        } else if (samples[1].groundSpeed <= 5.0 &&
                   gf_distanceNm(lf_positionOf(samples.back()), {lat, lon}) <= kNm35m) {
            claimed = claimStand(false);
        }
        // A curve planned over the queue that the claim replaced would lead away from the stand.
        if (claimed && hasCurve()) {
            clearCurve();
        }
    }

    if (samples.size() >= 2) {
        retimeGroundSegment();
    }
}

// Needs three samples. The curve leaves the current position, is drawn toward the second sample
// and ends at the third, all in metres east and north of the aircraft. The second sample then
// leaves the queue, so timing and increments run straight to the curve's end.
void LiveAircraft::setUpCurve() {
    const PositionSample& front = samples[0];
    const PositionSample& next = samples[1];
    PositionSample& after = samples[2];
    if (after.groundSpeed == 0.0) {
        after.groundSpeed = (front.groundSpeed + next.groundSpeed) / 2.0;
    }
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is half as
    // long as one of latitude.
    const double eastPerDegree = kMetresPerDegreeLat * std::cos(lat * kDegreesToRadians);
    curve.originLat = lat;
    curve.originLon = lon;
    curve.tStart = 0.0;
    curve.tEnd = 1.0;
    curve.controlNorth = (next.lat - lat) * kMetresPerDegreeLat;
    curve.controlEast = lf_lonDelta(lon, next.lon) * eastPerDegree;
    curve.endNorth = (after.lat - lat) * kMetresPerDegreeLat;
    curve.endEast = lf_lonDelta(lon, after.lon) * eastPerDegree;
    samples.erase(std::next(samples.begin()));
}

// Halves time, position and speed between the first two samples; whatever is not set here comes
// from the front one. The insertion ends the life of references into the queue, so callers must
// not use theirs afterwards.
void LiveAircraft::insertMidpoint() {
    const PositionSample& front = samples[0];
    const PositionSample& next = samples[1];
    PositionSample mid = front;
    mid.dueTick = (front.dueTick + next.dueTick) / 2;
    mid.lat = (front.lat + next.lat) / 2.0;
    mid.lon = lf_meanLon(front.lon, next.lon);
    mid.groundSpeed = (front.groundSpeed + next.groundSpeed) / 2.0;
    const double meanAltitude = (front.altitude + next.altitude) / 2.0;
    // Airborne follows from the mean altitude, not from either sample's flag; a mean of 0 or less
    // is put on the ground at 0.
    mid.airborne = meanAltitude > 0.0;
    mid.altitude = mid.airborne ? meanAltitude : 0.0;
    mid.stationary = false;
    samples.insert(std::next(samples.begin()), mid);
}

// Spreads a speed change over the leg: 30 to 10 kt over 300 m passes 20 kt halfway. The second
// half is looked at again when its own segment starts.
void LiveAircraft::insertSpeedMidpoint() {
    const PositionSample& front = samples[0];
    const PositionSample& next = samples[1];
    if ((front.groundSpeed > 0.0 || next.groundSpeed > 0.0) &&
        std::fabs(front.groundSpeed - next.groundSpeed) > 5.0 && lf_distanceNm(front, next) >= kNm100m) {
        insertMidpoint();
    }
}

// An empty field in the report never erases a known airport.
void LiveAircraft::takeRoute(const AircraftIdentity& report) {
    if (!report.origin.empty() && report.origin != origin) {
        origin = report.origin;
    }
    if (!report.destination.empty() && report.destination != destination) {
        destination = report.destination;
    }
}

// Fills in missing ends of the route, but replaces known ones only when both differ; a single
// differing end is ignored. Returns true when nothing changed.
bool LiveAircraft::mergeRoute(const AircraftIdentity& report) {
    bool unchanged = true;
    const auto merge = [&](std::string& own, const std::string& reported) {
        if (reported.empty()) {
            return false;
        }
        if (own.empty()) {
            own = reported;
            unchanged = false;
            return false;
        }
        return own != reported;
    };
    // Both merges run before the test, as joining them with && would skip filling the origin when
    // the destination agrees.
    const bool destinationChanged = merge(destination, report.destination);
    const bool originChanged = merge(origin, report.origin);
    if (destinationChanged && originChanged) {
        // An aircraft flying back to the park airport keeps the route it came with.
        const std::string parkIata = g_parkAirport.get().iata;
        // With the park airport FRA, an aircraft known as FRA to LHR keeps that route when LHR to
        // FRA is reported.
        if (origin == parkIata && report.destination == origin) {
            return unchanged;
        }
        origin = report.origin;
        destination = report.destination;
        unchanged = false;
        if (onGround && phase != kPhaseToStand && phase != kPhaseParked) {
            setPhase(kPhaseTaxi);
            segmentCourse = heading;
        }
    }
    return unchanged;
}

}  // namespace orv
