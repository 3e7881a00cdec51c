// Until the track filter is built, a report's sample joins the queue with only the decisions the movement
// depends on: a push-back never files samples but learns its turn, an aircraft leaving its stand or its
// push-back position moves on once the reports show it gone, reports resume a hold, and a fast ground run
// starts the take-off. Stops, noise and stand approaches are not filtered yet.
#include <algorithm>

#include "core/settings.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {

constexpr double kAtStandNm = 0.0458963282937365;        // 85 m
constexpr double kLeavingStandNm = 0.10799136069114472;  // 200 m

// Reports have resumed: the dead reckoning ends and the first sample falls due at once.
void lf_resetExtrapolation(LiveAircraft& aircraft) {
    if (aircraft.extrapolationSteps > 0) {
        aircraft.extrapolationSteps = 0;
        aircraft.maxAdvanceTicks = 3000;
        aircraft.maxDelayTicks = aircraft.departing ? 5000 : 3000;
        aircraft.samples.front().dueTick = lf_tickAt(std::int64_t{g_tick.load()} + 1);
    }
}

void lf_forgetStand(LiveAircraft& aircraft) {
    aircraft.standLat = aircraft.standLon = aircraft.standHeading = 0.0;
    aircraft.standId = 0;
    aircraft.atCargoStand = false;
}

}  // namespace

// Will filter duplicates, short stops, noise, stand approaches and landing rolls, and remove runaways.
void LiveAircraft::addSample(PositionSample sample) {
    if (samples.empty()) {
        samples.push_back(sample);
        return;
    }
    switch (phase) {
        case kPhaseNew:
            break;
        case kPhaseToStand:
        case kPhaseParked: {
            if (!inState(StaticState::InSim)) {
                return;
            }
            const double fromStandNm = gf_distanceNm({standLat, standLon}, lf_positionOf(sample));
            if (fromStandNm <= kAtStandNm) {
                atStand = true;
                return;
            }
            if (phase == kPhaseToStand) {
                setPhase(kPhaseTaxi);
                sample.stationary = false;
                break;
            }
            if (fromStandNm > kLeavingStandNm) {
                gf_removeAircraft(*this);
                return;
            }
            sample.stationary = false;
            if (!pushBackPending) {
                pushBackPending = true;
                lf_resetExtrapolation(*this);
                if (Stand* stand = gf_standByNumber(standId)) {
                    stand->occupied = false;
                }
            }
            break;
        }
        case kPhasePushBack: {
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
                lf_resetExtrapolation(*this);
                samples.front().dueTick = lf_tickAt(std::int64_t{g_tick.load()} + 1);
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
            sample.stationary = lf_samePosition(sample, samples.back());
            if (extrapolationSteps > 0) {
                lf_resetExtrapolation(*this);
                holding = false;
                holdStartTick = 0;
            }
            break;
    }

    const PositionSample& back = samples.back();
    if (back.dueTick >= sample.dueTick) {
        sample.dueTick = lf_tickAt(std::int64_t{back.dueTick} + 1);
    }
    if (!departing && onGround && inState(StaticState::InSim) && !rollingOut && phase == kPhaseTaxi &&
        (sample.airborne || (sample.groundSpeed >= 43.0 && back.groundSpeed >= 43.0))) {
        beginTakeOffRun();
    }
    samples.push_back(sample);
    if (samples.size() == 2 && samples[0].stationary && samples[1].stationary) {
        samples[0].dueTick = lf_tickAt(std::int64_t{g_tick.load()} + 1);
        samples[0].groundSpeed = samples[1].groundSpeed;
    }
}

}  // namespace orv
