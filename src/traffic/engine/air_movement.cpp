// A live aircraft from the start of its take-off run until it touches down: take-off power, rotation, the
// airborne segment set-up (vertical profile, pitch, heading and bank), lights and configuration by height,
// the approach near the park airport and the descent toward samples on the ground.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/log.h"
#include "core/settings.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"
#include "traffic/udp_readers.h"

namespace orv {

namespace {

constexpr std::uint32_t kSpoilersOut = 16383;
// Vertical speeds in ft/min become feet per tick when divided by 6000, which means 100 ticks a
// second: 1200 / 6000 = 0.2.
constexpr double kFloorClimbPerTickFt = 0.2;  // 1200 ft/min near the ground
constexpr double kApproachRadiusNm = 10.0;

// Relies on the numeric order of the category constants, with both ends included.
bool lf_isLargeCategory(std::int32_t category) {
    return category >= kCategoryBuzjets && category <= kCategoryHeavy;
}

// A rotorcraft stays at index 4, whatever index is asked for.
std::int32_t lf_cruiseThrottle(const LiveAircraft& aircraft, std::int32_t index) {
    return aircraft.category == kCategoryRotorcraft ? 4 : index;
}

// The pitch that goes with a vertical speed: 3 degrees nose up level, more climbing, less descending.
double lf_pitchForVerticalSpeed(double verticalSpeedFpm) {
    // Negative pitch is nose up. Descents count half: -1200 ft/min becomes -600 and gives -3 + 2.2
    // = -0.8 degrees, while a climb of 1200 gives -3 - 4.4 = -7.4. The limits keep the result
    // between -11.8 and +2.5 degrees.
    const double v = verticalSpeedFpm < 0.0 ? std::max(verticalSpeedFpm / 2.0, -1500.0)
                                            : std::min(verticalSpeedFpm, 2400.0);
    return -3.0 * kDegreesToRadians - v / 600.0 * 2.2 * kDegreesToRadians;
}

}  // namespace

void LiveAircraft::beginTakeOffRun() {
    // A towed aircraft is only logged; the run goes on.
    if (towed) {
        gf_writeLogWarning("towed aircraft takes-off?");
    }
    departing = true;
    setThrottle(0);
    if (category != kCategoryRotorcraft) {
        gf_queueEvent(objectId, kSpoilersSet, 0);
    }
    setFlaps(1);
    approaching = landedLive = cleanedUp = false;
    gf_setLights(objectId, LightSet{1, 1, 1, 1, 1, 1, 0});
    // At 100 ticks a second these are 50 and 30 seconds.
    maxDelayTicks = 5000;
    maxAdvanceTicks = 3000;
    if (!airline.empty()) {
        lf_learnDepartureStand(*this, true);
    }
}

void LiveAircraft::onTookOff() {
    takeOffTicks = rotationTicks;
    // Spreads the remaining rotation evenly: from 0 to -0.1 rad in 100 ticks is -0.001 a tick. The
    // minimum of 1 prevents a division by zero.
    dPitch = (rotationPitch - pitch) / static_cast<double>(std::max(1, rotationTicks));
    bank = dBank = 0.0;
    // An aircraft that lifts off without a prepared run gets the set-up now, so departing is true
    // from here on.
    if (!departing) {
        beginTakeOffRun();
    }
    setPhase(kPhaseTakeOff);
    if (LOG.value()) {
        const std::string parkIata = g_parkAirport.get().iata;
        const std::string to = !origin.empty() && !destination.empty() && origin == parkIata
                                   ? " to " + destination
                                   : std::string();
        gf_writeLogIndented(fmt::format("{:8} took-off{}", callsign, to));
    }
    clearCurve();
    dHeading = 0.0;
    if (rollingOut) {
        // A touch-and-go.
        rollingOut = approaching = landedLive = false;
        // Must follow beginTakeOffRun, which may just have set the throttle to 0.
        setThrottle(4);
        if (category != kCategoryRotorcraft) {
            gf_queueEvent(objectId, kSpoilersSet, kSpoilersOut);
        }
        setFlaps(1);
    }
}

// Turns the segment from samples[0] to samples[1] into changes per tick, so at least two samples
// are needed. A take-off keeps its phase, and with it the rotation set by onTookOff.
void LiveAircraft::setUpAirSegment() {
    if (phase != kPhaseTakeOff && phase != kPhaseAirborne) {
        setPhase(kPhaseAirborne);
    }
    {
        // The reference is confined to this block because setFinalDescent may erase samples, which
        // would leave it dangling.
        const PositionSample& next = samples[1];
        targetSpeed = next.trueAirspeed;
        targetVerticalSpeed = next.verticalSpeed;
    }

    // Once a flare has begun, the vertical profile and pitch are left alone; heading, bank, lights
    // and configuration still follow below.
    if (flareStage == 0) {
        const double t = ticksToNext();
        const PositionSample& front = samples[0];
        PositionSample& next = samples[1];
        if (front.airborne && next.airborne) {
            if (approaching) {
                // Low on the approach, two equal altitudes would hold the aircraft level, so a
                // computed descent replaces them. The rate is also written into the sample,
                // because the pitch target below is read from there.
                if (front.altitude == next.altitude && agl <= 1000.0 &&
                    front.verticalSpeed + next.verticalSpeed <= 100.0) {
                    const double rate = approachDescentRate();
                    next.verticalSpeed = targetVerticalSpeed = rate;
                    dAltitude = rate / 6000.0;
                } else {
                    dAltitude = (next.altitude - altitude) / t;
                }
            } else {
                const double s = (next.altitude - altitude) / t;
                // A climb of 0.05 ft a tick is raised to 0.2, a descent of -0.1 stays, and
                // maxClimbPerTick limits the result even when it is below the floor.
                if (agl <= 1000.0) {
                    // Near the ground a climb is at least 1200 ft/min; a descent or level flight stays as
                    // the data shows it.
                    dAltitude = std::min(maxClimbPerTick, s > 0.0 ? std::max(s, kFloorClimbPerTickFt) : s);
                } else {
                    dAltitude = std::min(s, maxClimbPerTick);
                }
            }
        } else if (front.airborne) {
            // The landing lies in this segment.
            const ParkAirportData park = g_parkAirport.get();
            const std::int32_t qnh = g_qnh.load();
            // In this case the aircraft reaches the field elevation just as the segment ends: 600
            // ft above it with 3000 ticks left gives -0.2 ft a tick. Otherwise a rate is used, and
            // -601 ft/min is about -0.1 ft a tick.
            if (qnh <= 1013 && !park.icao.empty()) {
                dAltitude = (park.elevationFt - altitude) / t;
            } else {
                const double rate = qnh > 1013 ? approachDescentRate() : -601.0;
                next.verticalSpeed = targetVerticalSpeed = rate;
                dAltitude = rate / 6000.0;
            }
            setGear(1);
        } else if (next.airborne) {
            // Leaving the ground, it climbs toward a higher sample or stays level, but does not
            // sink.
            dAltitude =
                next.altitude > altitude ? std::min((next.altitude - altitude) / t, maxClimbPerTick) : 0.0;
        } else {
            // Both ends are on the ground while the aircraft still flies; this call may replace
            // samples[1].
            setFinalDescent();
        }
        // During take-off the pitch change from onTookOff must stay. Otherwise the change is
        // limited to the category's rate, so a short segment may end before the target pitch is
        // reached.
        if (phase != kPhaseTakeOff) {
            const double target = lf_pitchForVerticalSpeed(samples[1].verticalSpeed);
            const double rate = gf_pitchRatePerTick(category);
            dPitch = std::clamp((target - pitch) / static_cast<double>(ticksToNext()), -rate, rate);
        }
    }

    // Heading and bank, toward the next sample's (the final descent may have skipped to another one).
    const PositionSample& next = samples[1];
    // Read again, since findAirborneData may have set a new due time.
    const std::int32_t t = ticksToNext();
    double turn = 0.0;
    // The sample's own heading is used near the ground, and only when it has a bank as well;
    // otherwise the turn comes from the segment that follows.
    if (next.hasTrueHeading && next.trueHeading.has_value() && next.bank.has_value() &&
        agl < (approaching ? 2000.0 : 1000.0)) {
        turn = lf_wrapPi(*next.trueHeading - heading);
    } else {
        turn = turnToFollowingSegment();
    }
    dHeading = turn / static_cast<double>(t);
    if (next.bank.has_value()) {
        dBank = (*next.bank - bank) / static_cast<double>(t);
    } else {
        setBankTarget(turn, t);
    }

    // Lights and configuration by height.
    if (samples[0].altitude >= 10000.0) {
        if (!highLightsSet) {
            highLightsSet = true;
            lowLightsSet = false;
            gf_setLights(objectId, LightSet{1, 1, 0, 0, 0, 0, 1});
            setThrottle(lf_cruiseThrottle(*this, 3));
            setGear(0);
            setFlaps(0);
        }
    } else {
        if (!lowLightsSet) {
            lowLightsSet = true;
            highLightsSet = false;
            gf_setLights(objectId, LightSet{1, 1, 1, 1, 1, 1, 1});
        }
        if (agl <= (lf_isLargeCategory(category) ? 2050.0 : 625.0)) {
            setApproachConfiguration();
        } else {
            setClimbCruiseConfiguration();
        }
    }
}

void LiveAircraft::setBankTarget(double turnRad, std::int32_t ticks) {
    const double maxBank = gf_maxBankRad(category);
    const double rate = gf_bankRatePerTick(category);
    // A turn to the right banks to the simulator's negative side.
    const double target = -std::clamp(turnRad, -maxBank, maxBank);
    dBank = std::clamp((target - bank) / static_cast<double>(std::max(1, ticks)), -rate, rate);
}

void LiveAircraft::setClimbCruiseConfiguration() {
    relaxTimingWindows();
    gf_setCabinLights(objectId, 1);
    departing = approaching = false;
    const double v = samples[0].verticalSpeed;
    // Acts on one exact index in each case, so a throttle already reduced is not touched again.
    if (v <= -250.0 && throttleIndex == 3) {
        setThrottle(lf_cruiseThrottle(*this, 2));
    } else if (v > 400.0 && throttleIndex == 4) {
        setThrottle(lf_cruiseThrottle(*this, 3));
    }
    // Above 2400 ft gear and flaps are in. Below 2000 ft the flaps go out one step per call, from
    // 0 to 1 and then to 2, unless the climb exceeds 100 ft/min.
    if (agl >= 2400.0) {
        setGear(0);
        setFlaps(0);
    } else if (agl >= 2000.0) {
        if (v <= 100.0 && flapsIndex == 0) {
            setFlaps(1);
        }
    } else if (v <= 100.0) {
        if (flapsIndex == 0) {
            setFlaps(1);
        } else if (flapsIndex == 1) {
            setFlaps(2);
        }
    }
}

void LiveAircraft::setApproachConfiguration() {
    gf_setCabinLights(objectId, 0);
    const double v = samples[0].verticalSpeed;
    const ParkAirportData park = g_parkAirport.get();
    const bool nearPark = !park.icao.empty() && gf_distanceNm({lat, lon}, park.position) <= kApproachRadiusNm;
    if (v <= -250.0) {
        // The flag lets this block run once per approach, so the key is queued once. The stand
        // values of an earlier visit are cleared with it.
        if (!approaching && nearPark) {
            setThrottle(lf_cruiseThrottle(*this, 1));
            setFlaps(3);
            setGear(1);
            g_twinCheckKeys.push_back(key);
            approaching = true;
            cleanedUp = false;
            standLat = standLon = standHeading = 0.0;
            standId = 0;
            atCargoStand = false;
            takeOffTicks = 1;
            maxDelayTicks = departing ? 5000 : 3000;
            maxAdvanceTicks = 3000;
        }
        // A descent away from the park airport also ends here, with gear and flaps unchanged.
        return;
    }
    // A go-around or a climb-out.
    if ((v > 600.0 || (approaching && !nearPark)) && !cleanedUp) {
        relaxTimingWindows();
        setThrottle(4);
        setGear(0);
        cleanedUp = true;
        approaching = false;
        setFlaps(0);
        // Lets setUpAirSegment control the vertical profile again after a broken-off flare.
        flareStage = 0;
    }
}

void LiveAircraft::setFinalDescent() {
    if (!approaching) {
        double verticalSum = 0.0;
        for (const PositionSample& s : samples) {
            verticalSum += s.verticalSpeed;
        }
        // The sum covers all samples. At 100 or less nothing is set, and the previous altitude
        // change stays in force.
        if (verticalSum > 100.0) {
            // The data climbs again: skip to its airborne samples, or climb away.
            const std::int32_t last =
                std::min<std::int32_t>(10, static_cast<std::int32_t>(samples.size()) - 1);
            // j counts samples from one, so 3 tries samples[2]. The first airborne one wins, and
            // the search stops at the tenth sample.
            for (std::int32_t j = 3; j <= last; ++j) {
                if (findAirborneData(j)) {
                    setGear(1);
                    return;
                }
            }
            PositionSample& next = samples[1];
            // Climbs at 601 ft/min or more, about 0.1 ft a tick, when no airborne sample was
            // found.
            next.verticalSpeed = std::max(next.verticalSpeed, 601.0);
            targetVerticalSpeed = next.verticalSpeed;
            dAltitude = next.verticalSpeed / 6000.0;
            setGear(1);
        }
        return;
    }
    const double rate = approachDescentRate();
    samples[1].verticalSpeed = targetVerticalSpeed = rate;
    dAltitude = rate / 6000.0;
    setGear(1);
}

// Makes the n-th sample, counted from one, the end of the segment by erasing those between it and
// the first. With n = 4, samples[1] and samples[2] go and the old samples[3] becomes samples[1].
// When it returns false on the first two checks, nothing has changed.
bool LiveAircraft::findAirborneData(std::int32_t n) {
    if (n < 2 || static_cast<std::int32_t>(samples.size()) < n) {
        return false;
    }
    if (!samples[static_cast<std::size_t>(n - 1)].airborne) {
        return false;
    }
    try {
        samples.erase(std::next(samples.begin()), std::next(samples.begin(), n - 1));
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("findAirborneData, index:{} {}", n, e.what()));
        return false;
    }
    const PositionSample& front = samples[0];
    // The old due time belonged to an erased sample. It must be renewed before ticksToNext is
    // read, because the changes per tick below are divided by it.
    setNextDue(std::max<std::int64_t>(kMinSegmentTicks,
                                      lf_travelTicks(lf_distanceNm(front, samples[1]), segmentSpeedKt())));
    const PositionSample& next = samples[1];
    const double ticks = ticksToNext();
    dAltitude =
        next.altitude > altitude ? std::min((next.altitude - altitude) / ticks, maxClimbPerTick) : 0.0;
    // The segment now ends at the airborne sample: fly there, not to the skipped one.
    dLat = (next.lat - lat) / ticks;
    dLon = lf_lonDelta(lon, next.lon) / ticks;
    targetSpeed = next.trueAirspeed;
    targetVerticalSpeed = next.verticalSpeed;
    return true;
}

}  // namespace orv
