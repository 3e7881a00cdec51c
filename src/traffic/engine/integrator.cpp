// One 10-ms step of a live aircraft: the increments of its segment, the taxi curve, the rotation and
// climb-out, and the flare stages. Runs 100 times a second for every aircraft in the simulator, so it only
// adds and evaluates the curve; everything else is done once per segment.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/log.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"

namespace orv {

namespace {

constexpr double kCurveParamEnd = 0.999999;
constexpr std::int32_t kGearUpTick = -300;

// The flare stages after the first: height above the static centre of gravity at which each begins, its
// descent per tick and the vertical speed it gives the front sample.
struct FlareStage {
    double heightAboveCgFt;
    double descentPerTick;
    double verticalSpeedFpm;
};
constexpr FlareStage kFlareStages[] = {
    {20.0, -0.075, -450.0},  // stage 1 -> 2
    {10.0, -0.05, -300.0},   // stage 2 -> 3 (throttle idle)
    {3.0, -0.025, -150.0},   // stage 3 -> 4
};

}  // namespace

void LiveAircraft::integrateTick() {
    // Horizontal movement.
    if (hasCurve()) {
        curveParam = std::min(curveParam + curveStep, kCurveParamEnd);
        GeoPosition position;
        double pathHeading = 0.0;
        if (curve.position(curveParam, position, pathHeading)) {
            lat = position.latitude;
            lon = position.longitude;
            if (phase == kPhasePushBack) {
                pathHeading = lf_wrapTwoPi(pathHeading + kPi);  // moving backwards
            }
            lf_steerToward(heading, pathHeading, turnRate);
        } else {
            gf_writeLogLine(fmt::format("{} error in curve at index: {:.2F}", callsign, curveParam));
        }
    } else {
        switch (phase) {
            case kPhaseTakeOff:
            case kPhaseAirborne:
            case kPhaseParked:
            case kPhaseNew:
                heading = lf_wrapTwoPi(heading + dHeading);
                lat += dLat;
                lon += dLon;
                break;
            case kPhaseToStand:
                lf_steerToward(heading, segmentCourse, turnRate);
                lat += dLat;
                lon += dLon;
                break;
            case kPhasePushBack:
            case kPhaseTaxi:
                if (turnOnSegment) {
                    lf_steerToward(heading, segmentCourse, turnRate);
                }
                lat += dLat;
                lon += dLon;
                break;
            case kPhaseLeavingStand:
                if (turnOnSegment) {
                    lf_steerToward(heading, segmentCourse, turnRate);
                }
                break;
        }
    }

    if (phase == kPhaseTakeOff) {
        const double climbPitchStep =
            (climbPitch - rotationPitch) / static_cast<double>(std::max(1, climbTicks));
        --takeOffTicks;
        if (takeOffTicks > 0) {
            // Rotation: the nose comes up and the aircraft leaves the ground.
            onGround = false;
            if (pitch > rotationPitch) {
                pitch += dPitch;
            }
        } else {
            bank += dBank;
            if (pitch > climbPitch) {
                pitch += climbPitchStep;
            }
            // The climb rate ramps up over 300 ticks; the gear goes up at the end of the ramp.
            const std::int32_t c = takeOffTicks;
            if (c == 0) {
            } else if (c > -100) {
                altitude += dAltitude / 10.0;
            } else if (c > -200) {
                altitude += dAltitude / 5.0;
            } else if (c > kGearUpTick) {
                altitude += dAltitude / 2.0;
            } else if (c == kGearUpTick) {
                setGear(0);
                altitude += dAltitude;
            } else {
                altitude += dAltitude;
                if (pitch <= climbPitch) {
                    dPitch = 0.0;
                    if (agl >= 800.0) {
                        setThrottle(category == kCategoryRotorcraft ? 4 : 3);
                        setPhase(kPhaseAirborne);
                        takeOffTicks = 1;
                    }
                }
            }
        }
    } else {
        if (agl <= 400.0 && approaching && !onGround) {
            if (flareStage == 0) {
                if (!flareElevationKnown) {
                    const ParkAirportData park = g_parkAirport.get();
                    if (!park.icao.empty()) {
                        flareElevation = park.elevationFt;
                        flareElevationKnown = true;
                    }
                }
                flareHeight = flareElevationKnown ? altitude - flareElevation : agl;
                if (staticCgFt + 30.0 >= std::min(agl, flareHeight)) {
                    dPitch = (kMinus4Degrees - pitch) / static_cast<double>(std::max(1, flareTicks));
                    dAltitude = -0.1;
                    if (!samples.empty()) {
                        samples.front().verticalSpeed = -601.0;
                    }
                    flareStage = 1;
                    g_flareActive = true;
                }
            } else if (flareStage <= 3) {
                const FlareStage& stage = kFlareStages[flareStage - 1];
                if (agl <= staticCgFt + stage.heightAboveCgFt) {
                    flareElevationKnown = false;
                    if (flareStage == 2) {
                        setThrottle(0);
                    }
                    dAltitude = stage.descentPerTick;
                    if (!samples.empty()) {
                        samples.front().verticalSpeed = stage.verticalSpeedFpm;
                    }
                    ++flareStage;
                }
            }
        }

        if (noseLowering) {
            pitch += dPitch;
            if (pitch > staticPitch) {
                pitch = staticPitch;
                dPitch = bank = dBank = 0.0;
                noseLowering = false;
                flareStage = 0;
            }
            bank += dBank;
        } else if (flareStage != 0) {
            pitch = std::max(pitch + dPitch, kMinus4Degrees);
            bank += dBank;
            altitude += dAltitude;
        } else if (onGround) {
            pitch = staticPitch;
            bank = 0.0;
        } else {
            pitch += dPitch;
            bank += dBank;
            altitude += dAltitude;
        }
    }

    lon = lf_normaliseLon(lon);
}

}  // namespace orv
