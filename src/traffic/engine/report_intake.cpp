// A traffic report reaches the engine: it updates the live aircraft of its hex id, unless the aircraft is
// being re-created or removed or the report adds nothing (not newer by more than a second, a speed jump,
// steady cruise, slow taxi); a new hex id becomes a new live aircraft unless it repeats a known callsign and
// type, its type cannot be had, its category is not shown, it lies just above the park airport's ground,
// or the engine already holds as many aircraft as the simulator can take.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/log.h"
#include "core/log_throttle.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"

namespace orv {

namespace {

constexpr double kCruiseMinKt = 120.0;
constexpr double kCruiseTrackDeg = 1.0;
constexpr double kNm450m = 0.2429805615550756;
constexpr double kTaxiMaxKt = 30.0;
constexpr double kTaxiTrackDeg = 2.0;
constexpr double kNm20m = 0.010799136069114472;
constexpr double kLongestTaxiGapS = 15.0;
constexpr double kHighAboveGroundFt = 10000.0;
constexpr double kNearParkGroundFt = 120.0;
constexpr double kNoParkElevationFt = -1000.0;

// A flood of made-up hex ids beyond the limit writes a line a minute, not one a report.
LogThrottle g_liveLimitLog;

void lf_writeWarning(std::string_view line) {
    gf_writeLogWarning(line);
}

// The report's speed is no plausible change from the newest sample's.
bool lf_isSpeedJump(double reportedKt, double newestKt) {
    return (newestKt > 5.0 && reportedKt >= 10.0 * newestKt) ||
           (reportedKt > 5.0 && newestKt >= 10.0 * reportedKt) || (newestKt <= 5.0 && reportedKt >= 80.0) ||
           (reportedKt <= 5.0 && newestKt >= 80.0);
}

// The report adds nothing to the newest sample: steady cruise, or a slow taxi, too soon after it.
bool lf_addsNothing(const TrafficReport& report, const PositionSample& newest, double dt) {
    const double gs = report.sample.groundSpeed;
    const double dtrack = std::fabs(report.sample.track - newest.track);  // not wrapped at 360
    if (report.sample.airborne) {
        return gs > kCruiseMinKt && dtrack <= kCruiseTrackDeg && dt <= kNm450m / (gs / 3600.0);
    }
    const double longest = gs == 0.0 ? kLongestTaxiGapS : std::min(kNm20m / (gs / 3600.0), kLongestTaxiGapS);
    return gs <= kTaxiMaxKt && dtrack <= kTaxiTrackDeg && dt <= longest;
}

bool lf_isAwayFromParkAirportGround(const TrafficReport& report) {
    const double a = report.sample.altitude;
    if (a >= kHighAboveGroundFt || a <= 0.0) {
        return true;
    }
    const ParkAirportState::FilterView park = g_parkAirport.filterView();
    const double e = park.isSet ? park.elevationFt : kNoParkElevationFt;
    return std::fabs(a - e) > kNearParkGroundFt;
}

void lf_updateFromReport(LiveAircraft& aircraft, TrafficReport& report) {
    if (aircraft.inState(StaticState::LiveryChange) || aircraft.inState(StaticState::Removing)) {
        return;
    }
    if (!aircraft.samples.empty()) {
        const PositionSample& newest = aircraft.samples.back();
        const double dt = report.reportTime - aircraft.lastReportTime;
        if (report.reportTime == aircraft.lastReportTime || dt <= 1.0 ||
            lf_isSpeedJump(report.sample.groundSpeed, newest.groundSpeed)) {
            return;
        }
        // While the aircraft dead-reckons every report is welcome.
        if (aircraft.extrapolationSteps <= 0 && lf_addsNothing(report, newest, dt)) {
            return;
        }
    }
    if (aircraft.inState(StaticState::NotInSim) && !lf_isAwayFromParkAirportGround(report)) {
        return;
    }
    if (!aircraft.updateIdentity(report)) {
        return;
    }
    aircraft.lastReportTime = report.reportTime;
    aircraft.addSample(report.sample);
}

bool lf_isShownCategory(std::int32_t category) {
    switch (category) {
        case kCategoryBuzjets:
        case kCategoryLarge:
        case kCategoryHeavy:
            return true;
        case kCategoryLight:
            return LIGHT_AIRCRAFT.value();
        case kCategoryRotorcraft:
            return HELICOPTERS.value();
        case kCategoryHighPerf:
            return HIGH_PERF_AIRCRAFT.value();
        default:
            return false;
    }
}

void lf_createLiveAircraft(TrafficReport& report) {
    if (!lf_isShownCategory(gf_aircraftCategory(report.type)) || !lf_isAwayFromParkAirportGround(report)) {
        return;
    }
    if (g_liveAircraft.size() >= kMaxLiveAircraft) {
        g_liveLimitLog.write(lf_writeWarning,
                             fmt::format("{} live aircraft: the report of the new hex id {} is dropped",
                                         kMaxLiveAircraft, report.hexId));
        return;
    }
    report.coupledCs1 = report.callsign;
    report.coupledCs2.clear();
    report.coupledSearched = false;
    AircraftSpec spec(std::move(static_cast<AircraftIdentity&>(report)));
    spec.key = report.hexId;
    gf_applyMotionValues(spec);
    gf_appendLiveAircraft(LiveAircraft(report.sample, std::move(spec), report.reportTime));
}

void lf_createLiveFromReport(TrafficReport& report) {
    if (report.type.empty()) {
        report.type = gf_typeForReg(report.registration);
    }
    if (!gf_isKnownAircraft(report.type)) {
        std::string type = gf_typeForReg(report.registration);
        if (type.empty()) {
            return;
        }
        report.type = std::move(type);
    }
    lf_createLiveAircraft(report);
}

}  // namespace

void gf_processReport(TrafficReport& report) {
    if (LiveAircraft* known = gf_findLiveAircraft(report.hexId)) {
        lf_updateFromReport(*known, report);
        return;
    }
    // At the limit a new hex id goes whatever its report holds: only the report that may write the
    // minute's line is looked at further (it counts the others as left out).
    if (g_liveAircraft.size() >= kMaxLiveAircraft && g_liveLimitLog.leaveOut()) {
        return;
    }
    if (!report.callsign.empty() &&
        std::any_of(g_liveAircraft.begin(), g_liveAircraft.end(), [&](const LiveAircraft& a) {
            return a.callsign == report.callsign && a.type == report.type;
        })) {
        return;
    }
    lf_createLiveFromReport(report);
}

void lf_resetReportIntakeLog() {
    g_liveLimitLog.reset();
}

}  // namespace orv
