// A report of a known hex id after the intake filters: its identity (callsign, registration, route, a ghost
// and, with GUID_CHANGES, a re-creation), then the track filter, which decides whether and in which form its
// sample joins the queue: duplicate positions and short stops go, a real stop is told from noise, an
// aircraft arriving at or leaving its stand is noticed, a departure after a landing roll is seen, and an
// aircraft whose queue grows too long or which runs away from its hold is removed.
#include <algorithm>
#include <cmath>

#include "airports/services.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings.h"
#include "traffic/engine/conflicts.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {

constexpr std::size_t kMaxQueuedSamples = 200;
constexpr double kAtStandNm = 0.0458963282937365;        // 85 m
constexpr double kLeavingStandNm = 0.10799136069114472;  // 200 m
constexpr double kStandStepNm = 0.0016198704103671706;   // 3 m
constexpr double kNoiseDegrees = 0.00015;
constexpr double kShortStopNm = 0.011879049676025918;  // 22 m
constexpr std::int64_t kShortStopTicks = 1500;
constexpr std::int32_t kWindowTicks = 3000;
constexpr std::int32_t kDepartingDelayTicks = 5000;
constexpr std::uint32_t kSpoilersOut = 16383;

// Reports have resumed: the dead reckoning ends; with `dueNow` the first sample falls due at once.
void lf_resetExtrapolation(LiveAircraft& aircraft, bool dueNow) {
    if (aircraft.extrapolationSteps <= 0) {
        return;
    }
    aircraft.extrapolationSteps = 0;
    aircraft.maxAdvanceTicks = kWindowTicks;
    aircraft.maxDelayTicks = aircraft.departing ? kDepartingDelayTicks : kWindowTicks;
    if (dueNow) {
        aircraft.samples.front().dueTick = g_tick.load() + 1;
    }
}

void lf_forgetStand(LiveAircraft& aircraft) {
    aircraft.standLat = aircraft.standLon = aircraft.standHeading = 0.0;
    aircraft.standId = 0;
    aircraft.atCargoStand = false;
}

// Degrees in [0, 180] between the bearing from one sample to another and the heading.
double lf_offHeadingDeg(const PositionSample& from, const PositionSample& to, double headingRad) {
    return std::fabs(lf_wrapPi(gf_initialBearing(lf_positionOf(from), lf_positionOf(to)) - headingRad)) *
           kRadiansToDegrees;
}

// The queue ends in a stop and the new sample moves again: a short stop (below 15 s, or ending within 22 m
// of where it began) is taken out, at most five stationary samples of it.
void lf_removeSmallStop(std::deque<PositionSample>& queue, const PositionSample& sample) {
    const std::size_t c = queue.size();
    if (c < 3) {
        return;
    }
    for (std::size_t i = 3; i <= 7 && i <= c + 1; ++i) {
        const std::size_t at = c - i + 1;
        const PositionSample& moving = queue[at];
        if (moving.stationary) {
            continue;
        }
        const bool shortStop = queue.back().dueTick - moving.dueTick < kShortStopTicks ||
                               lf_distanceNm(sample, moving) <= kShortStopNm;
        if (shortStop) {
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at + 1), queue.end());
        }
        return;
    }
}

}  // namespace

bool LiveAircraft::updateIdentity(const AircraftIdentity& report) {
    if (departing || approaching) {
        return true;
    }
    if (inState(StaticState::NotInSim)) {
        takeRoute(report);
        if (registration.empty() && !report.registration.empty()) {
            registration = report.registration;
        }
        if (callsign.empty() && !report.callsign.empty()) {
            callsign = report.callsign;
        }
        return true;
    }
    if (!inState(StaticState::InSim) || phase < kPhaseTaxi) {
        return true;
    }
    const bool routeUnchanged = mergeRoute(report);
    const bool renamed =
        !report.callsign.empty() && report.callsign != callsign && report.callsign != registration;
    if (renamed) {
        callsign = report.callsign;
        coupledCs1 = callsign;
        coupledCs2.clear();
        if (lf_endsWithUnderscore(callsign)) {
            if (gf_ghostHasMainTrack(callsign)) {
                return false;
            }
        } else {
            removeGhost(callsign);
        }
    } else if (routeUnchanged) {
        return true;
    }
    if (!GUID_CHANGES.value()) {
        return true;
    }
    if (LOG.value()) {
        gf_writeLogIndented(lineText());
    }
    // The new identity's livery; without one it keeps the one it has.
    const std::string_view previousTitle = liveryTitle;
    const bool previousFsltl = fsltlModel;
    g_liveryCache.erase(key);
    liveryTitle = {};
    if (!findLivery()) {
        liveryTitle = previousTitle;
        fsltlModel = previousFsltl;
        g_liveryCache[key] = previousTitle;
    }
    onLiveryChange();
    keptHeading = heading;
    keptHeadingValid = true;
    g_removalQueue.push_back(objectId);
    return false;
}

void LiveAircraft::addSample(PositionSample sample) {
    if (samples.size() > kMaxQueuedSamples) {
        gf_removeAircraft(*this);
        return;
    }
    if (samples.empty()) {
        samples.push_back(sample);
        return;
    }
    if (holding && lf_distanceNm(sample, samples.front()) * kMetresPerNm > HOLDING_THRESHOLD_METERS.value()) {
        holding = false;
        holdStartTick = 0;
        gf_removeAircraft(*this);
        return;
    }
    switch (phase) {
        case kPhaseNew:
            if (checkStop(sample)) {
                const PositionSample& back = samples.back();
                if (back.dueTick >= sample.dueTick) {
                    sample.dueTick = back.dueTick + 1;
                }
                samples.push_back(sample);
            }
            return;
        case kPhaseToStand:
        case kPhaseParked:
            if (inState(StaticState::NotInSim) || inState(StaticState::CreationQueued) ||
                !checkStandSample(sample)) {
                return;
            }
            break;
        case kPhasePushBack: {
            // Never filed: it only tells to which side the nose turns.
            if (STRAIGHT_PBS_ONLY.value() || pushBackStep != 2) {
                return;
            }
            const double direction = sample.hasTrueHeading && sample.trueHeading.has_value()
                                         ? *sample.trueHeading
                                         : sample.track * kDegreesToRadians;
            if (direction == 0.0) {
                return;
            }
            pushBackTurnRight = gf_angleDifference(heading, lf_wrapTwoPi(direction)) > 0.0;
            pushBackTurnKnown = true;
            return;
        }
        case kPhaseLeavingStand: {
            const double d = gf_distanceNm({lat, lon}, lf_positionOf(sample));
            if ((d > 2.75 * halfSpanNm && d > pullOutJump) || d > 6.0 * halfSpanNm) {
                sample.stationary = false;
                lf_resetExtrapolation(*this, true);
                samples.front().dueTick = g_tick.load() + 1;
                pushBackTurnKnown = false;
                pushBackStep = 0;
                setPhase(kPhaseTaxi);
                lf_forgetStand(*this);
                holding = false;
                holdStartTick = 0;
                break;
            }
            pullOutJump = d;
            if (!holding) {
                holding = true;
                holdStartTick = g_tick.load();
            }
            return;
        }
        default:
            if (approaching || rollingOut) {
                if (!filterLandingSample(sample)) {
                    return;
                }
            } else {
                if (!checkStop(sample)) {
                    return;
                }
                if (extrapolationSteps > 0) {
                    if (!onGround && lf_offHeadingDeg(samples.back(), sample, heading) >= 100.0) {
                        return;
                    }
                    lf_resetExtrapolation(*this, true);
                    holding = false;
                    holdStartTick = 0;
                }
            }
            break;
    }

    if (!sample.airborne && samples.back().stationary) {
        if (!sample.stationary) {
            lf_removeSmallStop(samples, sample);
        } else if (std::all_of(samples.begin(), samples.end(),
                               [](const PositionSample& s) { return s.stationary; })) {
            samples.erase(std::next(samples.begin()), samples.end());
        }
    }
    const PositionSample& back = samples.back();
    if (back.dueTick >= sample.dueTick) {
        sample.dueTick = back.dueTick + 1;
    }
    if (!departing && onGround && inState(StaticState::InSim)) {
        if (rollingOut && back.airborne && sample.airborne) {
            // Lifting off again after a touchdown.
            setPhase(kPhaseTaxi);
            departing = true;
            setThrottle(3);
            if (category != kCategoryRotorcraft) {
                gf_queueEvent(objectId, kSpoilersSet, kSpoilersOut);
            }
            setFlaps(1);
            approaching = landedLive = cleanedUp = false;
            gf_setLights(objectId, LightSet{1, 1, 1, 1, 1, 1, 0});
            maxDelayTicks = kDepartingDelayTicks;
            maxAdvanceTicks = kWindowTicks;
        } else if ((sample.airborne || (sample.groundSpeed >= 43.0 && back.groundSpeed >= 43.0)) &&
                   phase == kPhaseTaxi) {
            beginTakeOffRun();
        }
    }
    samples.push_back(sample);
    if (samples.size() == 2 && samples[0].stationary && samples[1].stationary) {
        samples[0].dueTick = g_tick.load() + 1;
        samples[0].groundSpeed = samples[1].groundSpeed;
    }
}

bool LiveAircraft::checkStop(PositionSample& sample) const {
    const PositionSample& back = samples.back();
    sample.stationary = lf_samePosition(sample, back);
    if (category == kCategoryRotorcraft) {
        return true;
    }
    // A stop is not believed of an aircraft in the air, or of one on its take-off run.
    const auto notAStop = [&](double runKt) {
        return sample.airborne || (inState(StaticState::InSim) && !onGround) ||
               (departing && sample.groundSpeed > 0.0 && back.groundSpeed >= runKt);
    };
    if (sample.stationary) {
        if (notAStop(30.0)) {
            return false;
        }
        if (sample.groundSpeed > 0.0) {
            sample.groundSpeed = 0.0;
        }
        return true;
    }
    if (std::fabs(sample.lat - back.lat) <= kNoiseDegrees &&
        std::fabs(sample.lon - back.lon) <= kNoiseDegrees) {
        if (notAStop(50.0)) {
            return false;
        }
        // Noise around a standing aircraft: it stands where it stood.
        sample = back;
        sample.groundSpeed = 0.0;
        sample.stationary = true;
        return true;
    }
    return !(sample.groundSpeed == 0.0 && back.groundSpeed >= 50.0 && (departing || sample.airborne));
}

bool LiveAircraft::checkStandSample(PositionSample& sample) {
    atStand = true;
    const double d = gf_distanceNm({standLat, standLon}, lf_positionOf(sample));
    const double r = previousPhase == kPhaseToStand ? 2.0 * kAtStandNm : kAtStandNm;
    bool leaving = false;
    if (d <= r) {
        parkedSince = lf_nowHundredNs();
        if (standDistLast == 0.0) {
            standDistFirst = standDistLast = d;
            standApproachCount = 0;
            pushBackPending = false;
            return false;
        }
        if (d >= standDistLast + kStandStepNm) {
            ++standApproachCount;
            standDistLast = d;
            const double e = d - standDistFirst;
            leaving = (standApproachCount >= 3 && e >= 0.5 * halfSpanNm) || e > halfSpanNm;
        } else if (d <= standDistLast - kStandStepNm) {
            standApproachCount = 0;
        }
        if (!leaving) {
            pushBackPending = false;
            return false;
        }
    } else if (phase == kPhaseToStand) {
        setPhase(kPhaseTaxi);
        sample.stationary = false;
        return true;
    } else if (d > kLeavingStandNm) {
        if (inState(StaticState::InSim)) {
            gf_removeAircraft(*this);
            return false;
        }
        return true;
    }
    sample.stationary = false;
    pushBackPending = true;
    if (previousPhase != kPhaseParked) {
        leaveStand();
        // Marks the stand left, so that it is left once.
        previousPhase = phase;
        phase = kPhaseParked;
    }
    return true;
}

void LiveAircraft::leaveStand() {
    if (extrapolationSteps > 0) {
        if (phase == kPhaseParked && landedLive) {
            // Gone again soon after a landing seen live: towed off rather than flown. A parked sample is
            // due a week ahead, so its due tick tells when the aircraft parked.
            const std::int64_t parkedTicks = g_tick.load() - (samples.front().dueTick - kWeekTicks);
            std::int64_t towLimitTicks = 0;
            switch (category) {
                case kCategoryHeavy:
                    towLimitTicks = 360000;
                    break;
                case kCategoryLarge:
                    towLimitTicks = 150000;
                    break;
                case kCategoryBuzjets:
                    towLimitTicks = 90000;
                    break;
                default:
                    break;
            }
            towed = parkedTicks < towLimitTicks;
            landedLive = false;
        }
        samples.front().dueTick = g_tick.load() + 1;
        extrapolationSteps = 0;
        maxAdvanceTicks = kWindowTicks;
        maxDelayTicks = departing ? kDepartingDelayTicks : kWindowTicks;
    }
    if (!airline.empty() && cargo == atCargoStand) {
        const DaySlot now = g_nowDaySlot.load();
        // Leaving: the half-hours since its arrival filled in, and the arrival forgotten.
        if (lf_addRealOption(standId, *this, true, now, true)) {
            gf_noteParkedLive(key, now.slot);
        }
    }
    if (standId != 0) {
        if (Stand* stand = gf_standByNumber(standId)) {
            stand->occupied = false;
        }
    }
}

bool LiveAircraft::filterLandingSample(PositionSample& sample) {
    if (lf_samePosition(sample, samples.back())) {
        return false;
    }
    if (samples.size() >= 2) {
        // Samples behind the new one (seen from the heading) are noise of the landing roll.
        if (lf_offHeadingDeg(samples.back(), sample, heading) >= 90.0) {
            samples.pop_back();
            if (samples.size() >= 2 && lf_offHeadingDeg(samples.back(), sample, heading) >= 90.0) {
                samples.pop_back();
            }
        }
    } else {
        const double off = lf_offHeadingDeg(samples.back(), sample, heading);
        if (approaching && off >= 90.0) {
            return false;
        }
        if (rollingOut && off >= 150.0) {
            if (extrapolationSteps > 0) {
                return false;
            }
            PositionSample here = samples.front();
            here.lat = lat;
            here.lon = lon;
            here.dueTick = g_tick.load() + 1;
            samples.assign(1, here);
        }
    }
    lf_resetExtrapolation(*this, false);
    const PositionSample& back = samples.back();
    if (lf_samePosition(sample, back)) {
        sample.stationary = true;
        return true;
    }
    sample.stationary = false;
    if (sample.groundSpeed > 40.0 && sample.groundSpeed > back.groundSpeed) {
        sample.groundSpeed = back.groundSpeed;
    }
    return true;
}

}  // namespace orv
