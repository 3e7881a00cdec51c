/*
 * Turns a text description of aircraft movements into datagrams in time order, with a mark beside
 * each that says how it was spoilt, if at all. Each aircraft line becomes a Plan, a short list of
 * points with speeds and altitudes; lf_fly moves along it in small time steps and takes reports on
 * the interval grid, which are then written as comma-separated text and, where asked, damaged or
 * repeated. Bad input is thrown as an exception and caught per description line, so a refused line
 * leaves an error entry while the others still count. Time base, interval and the datagram total
 * carry over between lines.
 */
#include "feed/generator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/geodesy.h"

namespace orv::feed {

namespace {

constexpr double kGlideFeetPerNm = 318.4;  // a 3-degree path
constexpr double kClimbFeetPerNm = 600.0;
// The step must not exceed the least interval of kInterval, also 0.1: lf_fly takes at most one
// report per step, so with a longer step the report times would fall behind the flying time.
constexpr double kStepSeconds = 0.1;
constexpr double kLeastSpeedKt = 1.0;  // keeps an aircraft that starts or ends at rest moving
constexpr double kStandSpeedKt = 3.0;  // the speed of the last metres into a stand
constexpr double kPushSpeedKt = 2.0;
// A description cannot make the generator run for long or fill the memory.
constexpr double kMaxFlightSeconds = 48.0 * 3600.0;
// The limit holds for all aircraft of a description together: generateTraffic hands each one only
// the room that the earlier ones left.
constexpr std::size_t kMaxDatagrams = 1'000'000;

// What stays the same in all reports of one aircraft. The texts go into the line unescaped, so
// lf_identity fills them only after checking them.
struct Identity {
    std::string hex;
    std::uint32_t id = 0;
    std::string callsign;
    std::string type;
    std::string registration;
    std::string category;
    std::string origin = "null";
    std::string destination = "null";
    std::string flag = "0";
};

// The allowed values of a number of the description, both ends included.
struct Range {
    double least = 0.0;
    double most = 0.0;
};
constexpr Range kDegrees{0.0, 360.0};
constexpr Range kTimeStamp{0.0, 1e10};
constexpr Range kInterval{0.1, 3600.0};
constexpr Range kSecondsOfADay{0.0, 86400.0};
constexpr Range kElevationFt{-1500.0, 15000.0};
constexpr Range kFinalNm{1.0, 50.0};
constexpr Range kClimbOutNm{2.0, 50.0};
constexpr Range kCruiseNm{1.0, 500.0};
constexpr Range kApproachKt{60.0, 300.0};
constexpr Range kTaxiKt{1.0, 60.0};
constexpr Range kCruiseKt{50.0, 1000.0};
constexpr Range kFlightLevel{0.0, 600.0};

// The unreadable texts that `bad=` writes, by the name it is given; "position" writes two fields.
struct BadField {
    std::string_view name;
    Spoil spoil;
    // An index into the array of lf_trafficFields, counted from 0; moving a field there means
    // changing the table here too.
    std::size_t field;
    std::string_view text;
};
constexpr std::size_t kLonField = 3;
constexpr std::array<BadField, 13> kBadFields = {{
    {"time", Spoil::badTime, 14, "null"},
    {"lat", Spoil::badLat, 2, "null"},
    {"lon", Spoil::badLon, kLonField, ""},
    {"position", Spoil::noPosition, 2, "0.000500"},  // and "0.010000" as the longitude
    {"hexid", Spoil::badHexId, 1, "null"},
    {"gs", Spoil::badGroundSpeed, 8, "1e999"},  // beyond the range of a double
    {"alt", Spoil::badAltitude, 4, "null"},
    {"track", Spoil::badTrack, 7, "null"},
    {"vs", Spoil::badVerticalSpeed, 5, " 0"},  // a leading blank is not a number
    {"roll", Spoil::badRoll, 23, "null"},
    {"tas", Spoil::badTrueAirspeed, 20, "+180"},  // nor is a plus sign
    {"heading", Spoil::badHeading, 25, "null"},
    {"heading361", Spoil::headingAbove360, 25, "361.0"},
}};
constexpr std::string_view kNoPositionLon = "0.010000";

// The single reports an aircraft line spoils, by their number counted from 1.
struct ReportSpoils {
    // The pointers lead into kBadFields, which lives as long as the program. Both containers are
    // ordered, so lf_aircraftLines finds the highest report number at their end.
    std::map<std::size_t, const BadField*> bad;
    std::set<std::size_t> repeats;
};

// A place to pass and the state the aircraft has there. Between two points speed and altitude
// change evenly with the distance covered, and a leg counts as ground only if both its ends do.
struct Point {
    GeoPosition position;
    double speedKt = 0.0;
    double altitudeFt = 0.0;
    bool ground = false;
};

struct Plan {
    Identity identity;
    double startSeconds = 0.0;
    // Time standing at the first point before moving off; holdAfterSeconds is the same at the last
    // point. lf_fly rounds both up to whole intervals.
    double holdBeforeSeconds = 0.0;
    double holdAfterSeconds = 0.0;
    std::vector<Point> points;
    std::size_t reverseLegs = 0;  // the first legs are flown tail first (push-back)
};

struct Report {
    GeoPosition position;
    double altitudeFt = 0.0;
    double verticalSpeedFpm = 0.0;
    // The direction of movement, while headingDeg is where the nose points; during a push-back the
    // two are 180 degrees apart.
    double trackDeg = 0.0;
    double headingDeg = 0.0;
    double speedKt = 0.0;
    bool ground = false;
};

using Options = std::map<std::string, std::string, std::less<>>;

double lf_number(std::string_view text, std::string_view what) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "140kt", " 140" and "+140" are refused, as is an empty
    // text. A value too large for a double, such as 1e999, also ends here.
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument(fmt::format("{} is not a number: \"{}\"", what, text));
    }
    // from_chars accepts "nan" and "inf". A NaN would pass the range check below, since both of
    // its comparisons would be false.
    if (!std::isfinite(value)) {
        throw std::invalid_argument(fmt::format("{} is not a finite number: \"{}\"", what, text));
    }
    return value;
}

double lf_number(std::string_view text, std::string_view what, Range range) {
    const double value = lf_number(text, what);
    if (value < range.least || value > range.most) {
        throw std::invalid_argument(
            fmt::format("{}: {} lies outside {} to {}", what, text, range.least, range.most));
    }
    return value;
}

GeoPosition lf_position(std::string_view text, std::string_view what) {
    // Splits at the first comma; a second one ends up in the longitude's text and makes that
    // number unreadable.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        throw std::invalid_argument(fmt::format("{} is not lat,lon: \"{}\"", what, text));
    }
    const GeoPosition position{lf_number(text.substr(0, comma), what),
                               lf_number(text.substr(comma + 1), what)};
    if (std::fabs(position.latitude) > 90.0 || std::fabs(position.longitude) > 180.0) {
        throw std::invalid_argument(fmt::format("{} lies outside the globe: \"{}\"", what, text));
    }
    return position;
}

std::vector<GeoPosition> lf_positions(std::string_view text, std::string_view what) {
    std::vector<GeoPosition> positions;
    while (!text.empty()) {
        // Without a semicolon the rest of the text is the last item. A semicolon at the very end
        // adds nothing, but an empty item between two of them is refused by lf_position for its
        // missing comma.
        const std::size_t semicolon = text.find(';');
        positions.push_back(lf_position(text.substr(0, semicolon), what));
        text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    }
    return positions;
}

class OptionReader {
  public:
    explicit OptionReader(const Options& options) : m_options(options) {}

    // The way to read a required option: a missing key throws, and the message reaches the user
    // with the line number.
    const std::string& text(const std::string& key) const {
        const auto found = m_options.find(key);
        if (found == m_options.end()) {
            throw std::invalid_argument(fmt::format("{}= is missing", key));
        }
        return found->second;
    }
    [[nodiscard]] bool has(const std::string& key) const { return m_options.contains(key); }
    // The option's value, or `fallback` when it is not given and has one.
    double number(const std::string& key, Range range, std::optional<double> fallback = std::nullopt) const {
        if (!has(key) && fallback) {
            return *fallback;
        }
        // A key that is absent and has no fallback comes here too, and text() throws for it. The
        // fallback itself is not checked against the range.
        return lf_number(text(key), key, range);
    }
    GeoPosition position(const std::string& key) const { return lf_position(text(key), key); }
    std::vector<GeoPosition> positions(const std::string& key) const {
        // An absent list is an empty one, which makes via= optional for its callers.
        return has(key) ? lf_positions(text(key), key) : std::vector<GeoPosition>{};
    }

  private:
    // Only a reference: the options must outlive the reader. In generateTraffic both live for one
    // description line.
    const Options& m_options;
};

// Takes degrees and nautical miles and converts them for the geodesy call. Callers do not fold the
// course back below 360: a runway of 270 gives 270 + 180 = 450 for the approach side.
GeoPosition lf_along(const GeoPosition& from, double courseDeg, double distanceNm) {
    return gf_destinationPoint(from, courseDeg * kDegreesToRadians, distanceNm * kFeetPerNm);
}

void lf_addTaxi(std::vector<Point>& points, const std::vector<GeoPosition>& via, const GeoPosition& stand,
                double speedKt, double elevationFt) {
    for (const auto& position : via) {
        points.push_back({position, speedKt, elevationFt, true});
    }
    // The stand is always the last point and is reached at 3 kt. As speed falls evenly over the
    // last leg, an aircraft coming from a 15 kt point does 9 kt halfway along it.
    points.push_back({stand, kStandSpeedKt, elevationFt, true});
}

// Builds the points backwards from the threshold, against the runway direction, then along the
// runway. With the defaults and elevation 0 it starts 10 nm out at 3184 ft and 180 kt, passes 4 nm
// at 1273.6 ft and 150 kt, and crosses the threshold at 50 ft and 140 kt.
Plan lf_approach(const OptionReader& options, double elevationFt) {
    Plan plan;
    const GeoPosition threshold = options.position("threshold");
    const double runwayDeg = options.number("runway", kDegrees);
    const double fromNm = options.number("from", kFinalNm, 10.0);
    const double speedKt = options.number("speed", kApproachKt, 140.0);
    plan.points.push_back({lf_along(threshold, runwayDeg + 180.0, fromNm), speedKt + 40.0,
                           elevationFt + fromNm * kGlideFeetPerNm, false});
    // Left out for a start at 4 nm or nearer; the aircraft would otherwise first fly away from the
    // runway to reach this point.
    if (fromNm > 4.0) {
        plan.points.push_back({lf_along(threshold, runwayDeg + 180.0, 4.0), speedKt + 10.0,
                               elevationFt + 4.0 * kGlideFeetPerNm, false});
    }
    plan.points.push_back({threshold, speedKt, elevationFt + 50.0, false});
    // The first point on the ground. The leg leading to it still counts as airborne because the
    // threshold point is, so the last 50 ft are reported as a descent.
    plan.points.push_back({lf_along(threshold, runwayDeg, 0.25), speedKt - 10.0, elevationFt, true});
    plan.points.push_back({lf_along(threshold, runwayDeg, 1.0), 20.0, elevationFt, true});
    // Without a stand the aircraft's reports end on the runway, 1 nm past the threshold, and via=
    // and hold= are not read.
    if (options.has("stand")) {
        lf_addTaxi(plan.points, options.positions("via"), options.position("stand"), 15.0, elevationFt);
        plan.holdAfterSeconds = options.number("hold", kSecondsOfADay, 20.0);
    }
    return plan;
}

// At least two points result, from= and stand=, so there is a leg even without via=. The given
// speed holds up to the last point before the stand.
Plan lf_taxi(const OptionReader& options, double elevationFt) {
    Plan plan;
    const double speedKt = options.number("speed", kTaxiKt, 15.0);
    plan.points.push_back({options.position("from"), speedKt, elevationFt, true});
    lf_addTaxi(plan.points, options.positions("via"), options.position("stand"), speedKt, elevationFt);
    plan.holdAfterSeconds = options.number("hold", kSecondsOfADay, 20.0);
    return plan;
}

// The order of the points is push-back, pull forward, taxi, line-up, take-off roll, climb. Here
// hold= is the wait at the stand before the push, unlike in the arrivals, where it comes at the
// end.
Plan lf_departure(const OptionReader& options, double elevationFt) {
    Plan plan;
    const GeoPosition stand = options.position("stand");
    const double headingDeg = options.number("heading", kDegrees);
    const GeoPosition runway = options.position("runway");
    const double runwayDeg = options.number("rwyhdg", kDegrees);
    const double toNm = options.number("to", kClimbOutNm, 8.0);
    plan.holdBeforeSeconds = options.number("hold", kSecondsOfADay, 20.0);
    // heading= is where the nose points at the stand, so the push goes the opposite way.
    const GeoPosition pushedBack = lf_along(stand, headingDeg + 180.0, 0.025);
    plan.points.push_back({stand, kPushSpeedKt, elevationFt, true});
    plan.points.push_back({pushedBack, kPushSpeedKt, elevationFt, true});
    // Covers the leg between the two points just added. A point put in before or between them
    // would need this count changed with it.
    plan.reverseLegs = 1;
    // The taxi starts with a short pull forward towards the first point after the push-back.
    const std::vector<GeoPosition> via = options.positions("via");
    // Without via= the aircraft turns straight towards the runway point.
    const GeoPosition next = via.empty() ? runway : via.front();
    // Brings the speed from 2 to 12 kt within 0.01 nm. Without this point the speed would rise
    // evenly over the whole first taxi leg, and the aircraft would crawl through much of it.
    plan.points.push_back(
        {lf_along(pushedBack, gf_initialBearing(pushedBack, next) * kRadiansToDegrees, 0.01), 12.0,
         elevationFt, true});
    for (const auto& position : via) {
        plan.points.push_back({position, 15.0, elevationFt, true});
    }
    plan.points.push_back({runway, 10.0, elevationFt, true});
    // Still on the ground, so the leg from the runway point is the take-off roll, from 10 to 150
    // kt over 1 nm.
    plan.points.push_back({lf_along(runway, runwayDeg, 1.0), 150.0, elevationFt, true});
    // The climb begins at the 1 nm point, hence toNm - 1: with to=8 the end lies 7 * 600 = 4200 ft
    // above the elevation. kClimbOutNm starts at 2, which keeps this point beyond the end of the
    // roll.
    plan.points.push_back(
        {lf_along(runway, runwayDeg, toNm), 210.0, elevationFt + (toNm - 1.0) * kClimbFeetPerNm, false});
    return plan;
}

Plan lf_cruise(const OptionReader& options) {
    Plan plan;
    const GeoPosition from = options.position("from");
    const double trackDeg = options.number("track", kDegrees);
    // fl= counts hundreds of feet: 350 gives 35000 ft.
    const double altitudeFt = options.number("fl", kFlightLevel, 350.0) * 100.0;
    const double speedKt = options.number("gs", kCruiseKt, 450.0);
    const double distanceNm = options.number("nm", kCruiseNm, 40.0);
    plan.points.push_back({from, speedKt, altitudeFt, false});
    plan.points.push_back({lf_along(from, trackDeg, distanceNm), speedKt, altitudeFt, false});
    return plan;
}

// Walks the plan and gives a report every `interval` seconds from its start; at most `maxReports`.
std::vector<std::pair<double, Report>> lf_fly(const Plan& plan, double intervalSeconds,
                                              std::size_t maxReports) {
    std::vector<std::pair<double, Report>> reports;
    const auto add = [&](double t, const Report& report) {
        // maxReports is the room left for this aircraft, while the message names the limit for the
        // whole output, which is what has been reached.
        if (reports.size() >= maxReports) {
            throw std::invalid_argument(fmt::format("more than {} datagrams in the file", kMaxDatagrams));
        }
        reports.push_back({t, report});
    };
    // The time of the next report, shared by the standing phases and the legs, so that the reports
    // stay evenly spaced across the changes between them.
    double t = 0.0;
    const auto standing = [&](const Point& point, double headingDeg, double untilSeconds) {
        // Leaves t at the first grid time not yet reported. A hold of 20 s at an interval of 2
        // gives ten reports, at 0 to 18, and the next phase begins at 20. The small tolerance
        // keeps rounding in the sum from adding an eleventh.
        for (; t < untilSeconds - 1e-9; t += intervalSeconds) {
            add(t, {point.position, point.altitudeFt, 0.0, headingDeg, headingDeg, 0.0, point.ground});
        }
    };
    if (plan.points.size() < 2) {
        return reports;
    }
    double headingDeg =
        gf_initialBearing(plan.points[0].position, plan.points[1].position) * kRadiansToDegrees;
    // A tail-first start faces away from its first leg: a push towards 270 gives 450, folded to a
    // heading of 90.
    if (plan.reverseLegs > 0) {
        headingDeg = std::fmod(headingDeg + 180.0, 360.0);
    }
    standing(plan.points.front(), headingDeg, plan.holdBeforeSeconds);

    // Starts at the grid time after the hold, not at the end of the hold: 5 s at an interval of 2
    // gives reports at 0, 2 and 4, and the movement begins at 6.
    double clock = t;  // the flying time, stepped finely; reports are taken on the interval grid
    for (std::size_t leg = 0; leg + 1 < plan.points.size(); ++leg) {
        const Point& a = plan.points[leg];
        const Point& b = plan.points[leg + 1];
        const double lengthNm = gf_distanceNm(a.position, b.position);
        // Two points in the same place give no direction, and the slope and the fraction below
        // would divide by zero.
        if (lengthNm <= 1e-6) {
            continue;
        }
        const double trackDeg = gf_initialBearing(a.position, b.position) * kRadiansToDegrees;
        // Declared outside the loop because the last leg flown also sets the heading for standing
        // at the end.
        headingDeg = leg < plan.reverseLegs ? std::fmod(trackDeg + 180.0, 360.0) : trackDeg;
        const double slopeFtPerNm = (b.altitudeFt - a.altitudeFt) / lengthNm;
        double doneNm = 0.0;
        while (doneNm < lengthNm) {
            // Checked at every step, as a long leg at low speed could otherwise run on. The hold
            // before the movement counts towards the limit, the one after it does not.
            if (clock > kMaxFlightSeconds) {
                throw std::invalid_argument(
                    fmt::format("the flight takes more than {} hours", kMaxFlightSeconds / 3600.0));
            }
            const double f = doneNm / lengthNm;
            // Speed follows the distance covered, not the time. At a speed of zero doneNm would
            // stop growing and the loop would not end, which the lower bound prevents.
            const double speedKt = std::max(kLeastSpeedKt, a.speedKt + (b.speedKt - a.speedKt) * f);
            // The report carries the grid time t but the state at the clock, which may be up to
            // one step later: at an interval of 0.25 the report for 0.25 is taken at 0.3. The
            // tolerance absorbs the rounding of the summed steps.
            if (clock >= t - 1e-9) {
                const bool ground = a.ground && b.ground;
                // Feet per nm times nm per hour, divided by 60, is feet per minute: 600 ft per nm
                // at 150 kt is 1500. On the ground the vertical speed is zero whatever the slope
                // between the points.
                add(t, {lf_along(a.position, trackDeg, doneNm), a.altitudeFt + slopeFtPerNm * doneNm,
                        ground ? 0.0 : slopeFtPerNm * speedKt / 60.0, trackDeg, headingDeg, speedKt, ground});
                t += intervalSeconds;
            }
            // Any distance beyond the leg's end is dropped, and the next leg starts exactly at its
            // own first point, so the errors do not add up along the route.
            doneNm += speedKt * kStepSeconds / 3600.0;
            clock += kStepSeconds;
        }
    }
    // t is already the next grid time, so the first standing report follows the last moving one by
    // one interval. A hold of 0 adds none.
    standing(plan.points.back(), headingDeg, t + plan.holdAfterSeconds);
    return reports;
}

// The 29 fields of one line. Field 1 is the hex id written in decimal digits; field 6 says whether the
// aircraft is airborne.
std::array<std::string, 29> lf_trafficFields(const Identity& identity, const Report& report,
                                             double timestamp) {
    // The position in this list is the field number that kBadFields refers to, counted from 0.
    return {identity.hex,
            std::to_string(identity.id),
            fmt::format("{:.6f}", report.position.latitude),
            fmt::format("{:.6f}", report.position.longitude),
            fmt::format("{:.0f}", report.altitudeFt),
            fmt::format("{:.0f}", report.verticalSpeedFpm),
            report.ground ? "0" : "1",
            fmt::format("{:.1f}", report.trackDeg),
            fmt::format("{:.1f}", report.speedKt),
            identity.callsign,
            identity.type,
            identity.registration,
            identity.origin,
            identity.destination,
            fmt::format("{:.1f}", timestamp),
            identity.flag,
            "",
            "adsb_icao",
            "",
            "",
            report.ground ? std::string("-1") : fmt::format("{:.0f}", report.speedKt),
            "",
            "",
            "0",
            "",
            fmt::format("{:.1f}", report.headingDeg),
            "",
            "",
            identity.category};
}

std::string lf_join(const std::array<std::string, 29>& fields) {
    std::string line = fields.front();
    for (std::size_t i = 1; i < fields.size(); ++i) {
        line += ',';
        line += fields[i];
    }
    return line;
}

// A text that goes into a field as it stands; a comma would shift every field after it.
std::string lf_fieldText(std::string_view text, std::string_view what) {
    if (text.find(',') != std::string_view::npos) {
        throw std::invalid_argument(fmt::format("{} \"{}\" holds a comma", what, text));
    }
    // "-" stands for an empty field, so that the line still has the six words generateTraffic
    // requires.
    return text == "-" ? std::string() : std::string(text);
}

// Reads words[1] to words[5]; the caller must have checked that there are six.
Identity lf_identity(const std::vector<std::string>& words, const OptionReader& options) {
    Identity identity;
    identity.hex = words[1];
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), value, 16);
    // The id must be bare hex digits: a 0x prefix stops the reading at the x and is refused. The
    // text is kept as typed beside its value, so "abc" gives the fields "abc" and 2748.
    if (error != std::errc{} || end != words[1].data() + words[1].size() || words[1].size() > 6) {
        throw std::invalid_argument(fmt::format("hex id \"{}\" is not 1 to 6 hex digits", words[1]));
    }
    identity.id = value;
    identity.callsign = lf_fieldText(words[2], "callsign");
    identity.type = lf_fieldText(words[3], "type");
    identity.registration = lf_fieldText(words[4], "registration");
    identity.category = lf_fieldText(words[5], "category");
    if (options.has("origin")) {
        identity.origin = lf_fieldText(options.text("origin"), "origin");
    }
    if (options.has("destination")) {
        identity.destination = lf_fieldText(options.text("destination"), "destination");
    }
    if (options.has("flag")) {
        identity.flag = lf_fieldText(options.text("flag"), "flag");
    }
    return identity;
}

// A report number of repeat= or bad=: 1 or more.
std::size_t lf_reportNumber(std::string_view text, std::string_view what) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Zero is refused because the count starts at 1; it would never match a report.
    if (error != std::errc{} || end != text.data() + text.size() || number == 0) {
        throw std::invalid_argument(fmt::format("{}: \"{}\" is not a report number (1, 2, ...)", what, text));
    }
    return number;
}

// Splits like lf_positions. The items point into the given text, which must outlive them.
std::vector<std::string_view> lf_list(std::string_view text) {
    std::vector<std::string_view> items;
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        items.push_back(text.substr(0, semicolon));
        text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    }
    return items;
}

ReportSpoils lf_reportSpoils(const OptionReader& options) {
    ReportSpoils spoils;
    if (options.has("repeat")) {
        for (const std::string_view item : lf_list(options.text("repeat"))) {
            // A number given twice counts once, so a report is repeated at most one time.
            spoils.repeats.insert(lf_reportNumber(item, "repeat"));
        }
    }
    if (options.has("bad")) {
        for (const std::string_view item : lf_list(options.text("bad"))) {
            const std::size_t colon = item.find(':');
            if (colon == std::string_view::npos) {
                throw std::invalid_argument(fmt::format("bad: \"{}\" is not REPORT:FIELD", item));
            }
            const std::size_t number = lf_reportNumber(item.substr(0, colon), "bad");
            const std::string_view name = item.substr(colon + 1);
            const auto kind = std::find_if(kBadFields.begin(), kBadFields.end(),
                                           [&](const BadField& field) { return field.name == name; });
            if (kind == kBadFields.end()) {
                throw std::invalid_argument(fmt::format("bad: no field \"{}\"", name));
            }
            // A report holds one bad field, because its datagram carries a single Spoil mark;
            // "3:lat;3:lon" is refused, and "position" is there to spoil both.
            if (!spoils.bad.emplace(number, &*kind).second) {
                throw std::invalid_argument(fmt::format("bad: report {} is given two bad fields", number));
            }
        }
    }
    return spoils;
}

// The words of a description line: blanks separate them; a word in double quotes may hold blanks and is
// never an option. The flag says whether the word was quoted.
std::vector<std::pair<std::string, bool>> lf_words(std::string_view line) {
    std::vector<std::pair<std::string, bool>> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) {
            return words;
        }
        // A quote counts only at the start of a word. Inside one, as in origin="A B", it is an
        // ordinary character and the blank still ends the word.
        if (line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) {
                throw std::invalid_argument("a quote is not closed");
            }
            words.emplace_back(std::string(line.substr(at + 1, close - at - 1)), true);
            at = close + 1;
        } else {
            // At the last word end is npos: substr then takes the rest of the line, and the next
            // search from npos finds nothing and ends the loop.
            const std::size_t end = line.find_first_of(" \t\r", at);
            words.emplace_back(std::string(line.substr(at, end - at)), false);
            at = end;
        }
    }
}

// Keeps the mark with its datagram while the lines are sorted; generateTraffic separates them
// afterwards.
struct Line {
    TimedDatagram datagram;
    Spoil spoil = Spoil::none;
};

// The lines of one aircraft: its reports, each spoilt as the description asks.
std::vector<Line> lf_aircraftLines(const Plan& plan, const ReportSpoils& spoils, double timeBase,
                                   double intervalSeconds, std::size_t room) {
    const auto reports = lf_fly(plan, intervalSeconds, room);
    // The highest report number asked for, or 0 if there is none. It is checked before any line is
    // written, so a number beyond the end of the flight is an error and not quietly ignored.
    const std::size_t last = std::max(spoils.bad.empty() ? 0 : spoils.bad.rbegin()->first,
                                      spoils.repeats.empty() ? 0 : *spoils.repeats.rbegin());
    if (last > reports.size()) {
        throw std::invalid_argument(
            fmt::format("report {} is asked for, but the aircraft has {} reports", last, reports.size()));
    }
    std::vector<Line> lines;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto& [t, report] = reports[i];
        const std::size_t number = i + 1;
        // Seconds from the start of the traffic, used for sending; the field in the text adds the
        // time base. With time 1000, start=30 and t = 4, the datagram is due at 34 and says
        // 1034.0.
        const double at = plan.startSeconds + t;
        auto fields = lf_trafficFields(plan.identity, report, timeBase + at);
        Spoil spoil = Spoil::none;
        if (const auto bad = spoils.bad.find(number); bad != spoils.bad.end()) {
            const BadField& field = *bad->second;
            if (field.spoil == Spoil::badRoll && report.ground) {
                throw std::invalid_argument(
                    fmt::format("bad: report {} is on the ground, where the roll is not read", number));
            }
            fields.at(field.field) = field.text;
            if (field.spoil == Spoil::noPosition) {
                fields.at(kLonField) = kNoPositionLon;
            }
            spoil = field.spoil;
        }
        lines.push_back({{at, lf_join(fields)}, spoil});
        if (spoils.repeats.contains(number)) {
            // Copies the line after any spoiling, so a repeat of a bad report has the same bad
            // text but is marked as a repeat. The copy is complete before push_back can move the
            // vector's elements.
            lines.push_back({lines.back().datagram, Spoil::repeat});
        }
    }
    // lf_fly limited the reports alone; the repeats come on top and can still exceed the room.
    if (lines.size() > room) {
        throw std::invalid_argument(fmt::format("more than {} datagrams in the file", kMaxDatagrams));
    }
    return lines;
}

}  // namespace

GeneratedTraffic generateTraffic(std::string_view description) {
    GeneratedTraffic result;
    // A time or interval line changes these for the aircraft lines after it; earlier ones keep the
    // values they were made with.
    double timeBase = 1718000000.0;
    double intervalSeconds = 2.0;
    std::vector<Line> lines;
    std::istringstream lineStream{std::string(description)};
    std::string text;
    for (std::size_t lineNumber = 1; std::getline(lineStream, text); ++lineNumber) {
        // Comments are cut before the words are split, so a # ends the line even between quotes.
        if (const auto hash = text.find('#'); hash != std::string::npos) {
            text.erase(hash);
        }
        try {
            std::vector<std::string> words;
            Options options;
            for (auto& [word, quoted] : lf_words(text)) {
                // The first word is never an option. Options may stand anywhere after it, are
                // split at their first equals sign, and a key given again replaces the earlier
                // value.
                if (const auto equals = word.find('=');
                    !quoted && equals != std::string::npos && !words.empty()) {
                    options[word.substr(0, equals)] = word.substr(equals + 1);
                } else {
                    words.push_back(std::move(word));
                }
            }
            if (words.empty()) {
                continue;
            }
            const OptionReader reader(options);
            const std::string& kind = words[0];
            // With any other number of words the line falls through to the checks below and is
            // refused there.
            if (kind == "time" && words.size() == 2) {
                timeBase = lf_number(words[1], "time", kTimeStamp);
                continue;
            }
            if (kind == "interval" && words.size() == 2) {
                intervalSeconds = lf_number(words[1], "interval", kInterval);
                continue;
            }
            if (words.size() != 6) {
                throw std::invalid_argument("expected: kind hex callsign type registration category options");
            }
            // Read for every kind, so a value out of range is refused even for cruise, which does
            // not use it.
            const double elevationFt = reader.number("elevation", kElevationFt, 0.0);
            Plan plan;
            if (kind == "approach") {
                plan = lf_approach(reader, elevationFt);
            } else if (kind == "taxi") {
                plan = lf_taxi(reader, elevationFt);
            } else if (kind == "departure") {
                plan = lf_departure(reader, elevationFt);
            } else if (kind == "cruise") {
                plan = lf_cruise(reader);
            } else {
                throw std::invalid_argument(fmt::format("unknown kind \"{}\"", kind));
            }
            plan.identity = lf_identity(words, reader);
            plan.startSeconds = reader.number("start", kSecondsOfADay, 0.0);
            // The subtraction cannot wrap below zero, because lf_aircraftLines throws before
            // returning more lines than its room.
            auto aircraft = lf_aircraftLines(plan, lf_reportSpoils(reader), timeBase, intervalSeconds,
                                             kMaxDatagrams - lines.size());
            // Reached only when the whole aircraft succeeded; a refused line leaves no partial
            // traffic behind.
            std::move(aircraft.begin(), aircraft.end(), std::back_inserter(lines));
        } catch (const std::exception& e) {
            result.errors.push_back(fmt::format("line {}: {}", lineNumber, e.what()));
        }
    }
    // A repeat stays right behind its datagram: both have the same time, and the sort keeps their order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.datagram.atSeconds < b.datagram.atSeconds;
    });
    // Fills two lists of equal length, where the same index means the same datagram.
    for (auto& line : lines) {
        result.datagrams.push_back(std::move(line.datagram));
        result.spoils.push_back(line.spoil);
    }
    return result;
}

}  // namespace orv::feed
