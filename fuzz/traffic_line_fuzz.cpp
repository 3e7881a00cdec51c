// processLine on arbitrary datagrams: never a crash, never a report with a value that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "airports/services.h"
#include "core/log_safe_text.h"
#include "core/traffic_radius.h"
#include "traffic/traffic_line.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Rules that hold for a report once it is queued. The optional bank and true heading may be
// absent, but a value that is present must pass the same kind of test as the required ones.
void checkReport(const orv::TrafficReport& r) {
    const orv::PositionSample& s = r.sample;
    check(r.hexId > 10000U);
    check(std::isfinite(r.reportTime));
    for (const double v :
         {s.lat, s.lon, s.altitude, s.groundSpeed, s.track, s.verticalSpeed, s.trueAirspeed}) {
        check(std::isfinite(v));
    }
    check(!s.bank || std::isfinite(*s.bank));
    // The range is open at zero and closed at a full turn in radians, so due north has to arrive
    // as 6.283185307179587 and a heading of 0.0 fails.
    check(!s.trueHeading || (*s.trueHeading > 0.0 && *s.trueHeading <= 6.283185307179587));
    check(s.hasTrueHeading == s.trueHeading.has_value());
    // Zero altitude is the mark for being on the ground: 0.0 must come with airborne false, and
    // -12.0 with airborne true.
    check(s.airborne == (s.altitude != 0.0));
    check(r.registration.size() <= 12 && r.type.size() <= 4 && !r.type.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::TrafficLineState reader;
    // Kept between inputs so the capacity is reserved once. The views own no characters, so one
    // left from an earlier input must not be read.
    static std::vector<std::string_view> fields = [] {
        std::vector<std::string_view> f;
        f.reserve(64);
        return f;
    }();
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the surroundings of the line.
    const std::uint8_t setup = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Each bit acts alone. A setup of 5 (bits 1 and 4) accepts reports, sets the radius to 1e9 and
    // turns the auto range on, with no park airport, no reference altitude and no renewal started.
    orv::gf_setAcceptReports((setup & 1U) != 0);
    orv::g_trafficRadiusNm = (setup & 2U) != 0 ? 40.0 : 1e9;
    orv::g_autoRangeTen = (setup & 4U) != 0;
    orv::g_parkAirportLoaded = (setup & 8U) != 0;
    if ((setup & 16U) != 0) {
        orv::g_parkAirport.set({"EGLL", "LHR", {51.47, -0.45}, 83.0});
    } else {
        orv::g_parkAirport.clear();
    }
    reader.setReferenceAltitude((setup & 32U) != 0 ? std::optional<double>(83.0) : std::nullopt);
    reader.setCentre({51.47, -0.45});
    if ((setup & 64U) != 0) {
        reader.renewal.start();
    } else {
        reader.renewal.take();
    }

    // Without a NUL, find gives npos and substr keeps the whole text.
    orv::gf_splitTrafficLine(text.substr(0, text.find('\0')), fields);
    const orv::LineOutcome outcome = orv::processLine(fields, reader);
    check(outcome.result != orv::LineResult::Exception);
    // The reader outlives this input, so a timestamp that is not finite would carry over into the
    // next one.
    check(std::isfinite(reader.lastTimestamp()));
    if (outcome.result == orv::LineResult::BadField) {
        check(!orv::gf_lineErrorText(outcome, fields).empty());
    }
    check(orv::gf_logSafeText(text).size() <= 4 * orv::kLogSafeTextMax + 3);

    const std::lock_guard lock(orv::g_reportMutex);
    for (const orv::TrafficReport& r : orv::g_reportQueue) {
        checkReport(r);
    }
    // Emptied under the same lock, so the next input checks only its own reports.
    orv::g_reportQueue.clear();
    return 0;
}
