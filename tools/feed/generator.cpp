#include "feed/generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/geodesy.h"

namespace orv::feed {

namespace {

constexpr double kGlideFeetPerNm = 318.4;  // a 3-degree path
constexpr double kClimbFeetPerNm = 600.0;
constexpr double kStepSeconds = 0.1;
constexpr double kLeastSpeedKt = 1.0;  // keeps an aircraft that starts or ends at rest moving
constexpr double kStandSpeedKt = 3.0;  // the speed of the last metres into a stand
constexpr double kPushSpeedKt = 2.0;

struct Identity {
    std::string hex;
    std::uint32_t id = 0;
    std::string callsign;
    std::string type;
    std::string registration;
    std::string category;
    std::string origin = "null";
    std::string destination = "null";
};

struct Point {
    GeoPosition position;
    double speedKt = 0.0;
    double altitudeFt = 0.0;
    bool ground = false;
};

struct Plan {
    Identity identity;
    double startSeconds = 0.0;
    double holdBeforeSeconds = 0.0;
    double holdAfterSeconds = 0.0;
    std::vector<Point> points;
    std::size_t reverseLegs = 0;  // the first legs are flown tail first (push-back)
};

struct Report {
    GeoPosition position;
    double altitudeFt = 0.0;
    double verticalSpeedFpm = 0.0;
    double trackDeg = 0.0;
    double headingDeg = 0.0;
    double speedKt = 0.0;
    bool ground = false;
};

using Options = std::map<std::string, std::string, std::less<>>;

double lf_number(std::string_view text, std::string_view what) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        throw std::invalid_argument(fmt::format("{} is not a number: \"{}\"", what, text));
    }
    return value;
}

GeoPosition lf_position(std::string_view text, std::string_view what) {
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
        const std::size_t semicolon = text.find(';');
        positions.push_back(lf_position(text.substr(0, semicolon), what));
        text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    }
    return positions;
}

class OptionReader {
  public:
    explicit OptionReader(const Options& options) : m_options(options) {}

    const std::string& text(const std::string& key) const {
        const auto found = m_options.find(key);
        if (found == m_options.end()) {
            throw std::invalid_argument(fmt::format("{}= is missing", key));
        }
        return found->second;
    }
    [[nodiscard]] bool has(const std::string& key) const { return m_options.contains(key); }
    double number(const std::string& key, std::optional<double> fallback = std::nullopt) const {
        if (!has(key) && fallback) {
            return *fallback;
        }
        return lf_number(text(key), key);
    }
    GeoPosition position(const std::string& key) const { return lf_position(text(key), key); }
    std::vector<GeoPosition> positions(const std::string& key) const {
        return has(key) ? lf_positions(text(key), key) : std::vector<GeoPosition>{};
    }

  private:
    const Options& m_options;
};

GeoPosition lf_along(const GeoPosition& from, double courseDeg, double distanceNm) {
    return gf_destinationPoint(from, courseDeg * kDegreesToRadians, distanceNm * kFeetPerNm);
}

void lf_addTaxi(std::vector<Point>& points, const std::vector<GeoPosition>& via, const GeoPosition& stand,
                double speedKt, double elevationFt) {
    for (const auto& position : via) {
        points.push_back({position, speedKt, elevationFt, true});
    }
    points.push_back({stand, kStandSpeedKt, elevationFt, true});
}

Plan lf_approach(const OptionReader& options, double elevationFt) {
    Plan plan;
    const GeoPosition threshold = options.position("threshold");
    const double runwayDeg = options.number("runway");
    const double fromNm = std::max(1.0, options.number("from", 10.0));
    const double speedKt = options.number("speed", 140.0);
    plan.points.push_back({lf_along(threshold, runwayDeg + 180.0, fromNm), speedKt + 40.0,
                           elevationFt + fromNm * kGlideFeetPerNm, false});
    if (fromNm > 4.0) {
        plan.points.push_back({lf_along(threshold, runwayDeg + 180.0, 4.0), speedKt + 10.0,
                               elevationFt + 4.0 * kGlideFeetPerNm, false});
    }
    plan.points.push_back({threshold, speedKt, elevationFt + 50.0, false});
    plan.points.push_back({lf_along(threshold, runwayDeg, 0.25), speedKt - 10.0, elevationFt, true});
    plan.points.push_back({lf_along(threshold, runwayDeg, 1.0), 20.0, elevationFt, true});
    if (options.has("stand")) {
        lf_addTaxi(plan.points, options.positions("via"), options.position("stand"), 15.0, elevationFt);
        plan.holdAfterSeconds = options.number("hold", 20.0);
    }
    return plan;
}

Plan lf_taxi(const OptionReader& options, double elevationFt) {
    Plan plan;
    const double speedKt = options.number("speed", 15.0);
    plan.points.push_back({options.position("from"), speedKt, elevationFt, true});
    lf_addTaxi(plan.points, options.positions("via"), options.position("stand"), speedKt, elevationFt);
    plan.holdAfterSeconds = options.number("hold", 20.0);
    return plan;
}

Plan lf_departure(const OptionReader& options, double elevationFt) {
    Plan plan;
    const GeoPosition stand = options.position("stand");
    const double headingDeg = options.number("heading");
    const GeoPosition runway = options.position("runway");
    const double runwayDeg = options.number("rwyhdg");
    const double toNm = std::max(2.0, options.number("to", 8.0));
    plan.holdBeforeSeconds = options.number("hold", 20.0);
    const GeoPosition pushedBack = lf_along(stand, headingDeg + 180.0, 0.025);
    plan.points.push_back({stand, kPushSpeedKt, elevationFt, true});
    plan.points.push_back({pushedBack, kPushSpeedKt, elevationFt, true});
    plan.reverseLegs = 1;
    // The taxi starts with a short pull forward towards the first point after the push-back.
    const std::vector<GeoPosition> via = options.positions("via");
    const GeoPosition next = via.empty() ? runway : via.front();
    plan.points.push_back(
        {lf_along(pushedBack, gf_initialBearing(pushedBack, next) * kRadiansToDegrees, 0.01), 12.0,
         elevationFt, true});
    for (const auto& position : via) {
        plan.points.push_back({position, 15.0, elevationFt, true});
    }
    plan.points.push_back({runway, 10.0, elevationFt, true});
    plan.points.push_back({lf_along(runway, runwayDeg, 1.0), 150.0, elevationFt, true});
    plan.points.push_back(
        {lf_along(runway, runwayDeg, toNm), 210.0, elevationFt + (toNm - 1.0) * kClimbFeetPerNm, false});
    return plan;
}

Plan lf_cruise(const OptionReader& options) {
    Plan plan;
    const GeoPosition from = options.position("from");
    const double trackDeg = options.number("track");
    const double altitudeFt = options.number("fl", 350.0) * 100.0;
    const double speedKt = options.number("gs", 450.0);
    const double distanceNm = std::max(1.0, options.number("nm", 40.0));
    plan.points.push_back({from, speedKt, altitudeFt, false});
    plan.points.push_back({lf_along(from, trackDeg, distanceNm), speedKt, altitudeFt, false});
    return plan;
}

// Walks the plan and gives a report every `interval` seconds from its start.
std::vector<std::pair<double, Report>> lf_fly(const Plan& plan, double intervalSeconds) {
    std::vector<std::pair<double, Report>> reports;
    double t = 0.0;
    const auto standing = [&](const Point& point, double headingDeg, double untilSeconds) {
        for (; t < untilSeconds - 1e-9; t += intervalSeconds) {
            reports.push_back(
                {t, {point.position, point.altitudeFt, 0.0, headingDeg, headingDeg, 0.0, point.ground}});
        }
    };
    if (plan.points.size() < 2) {
        return reports;
    }
    double headingDeg =
        gf_initialBearing(plan.points[0].position, plan.points[1].position) * kRadiansToDegrees;
    if (plan.reverseLegs > 0) {
        headingDeg = std::fmod(headingDeg + 180.0, 360.0);
    }
    standing(plan.points.front(), headingDeg, plan.holdBeforeSeconds);

    double clock = t;  // the flying time, stepped finely; reports are taken on the interval grid
    for (std::size_t leg = 0; leg + 1 < plan.points.size(); ++leg) {
        const Point& a = plan.points[leg];
        const Point& b = plan.points[leg + 1];
        const double lengthNm = gf_distanceNm(a.position, b.position);
        if (lengthNm <= 1e-6) {
            continue;
        }
        const double trackDeg = gf_initialBearing(a.position, b.position) * kRadiansToDegrees;
        headingDeg = leg < plan.reverseLegs ? std::fmod(trackDeg + 180.0, 360.0) : trackDeg;
        const double slopeFtPerNm = (b.altitudeFt - a.altitudeFt) / lengthNm;
        double doneNm = 0.0;
        while (doneNm < lengthNm) {
            const double f = doneNm / lengthNm;
            const double speedKt = std::max(kLeastSpeedKt, a.speedKt + (b.speedKt - a.speedKt) * f);
            if (clock >= t - 1e-9) {
                const bool ground = a.ground && b.ground;
                reports.push_back(
                    {t,
                     {lf_along(a.position, trackDeg, doneNm), a.altitudeFt + slopeFtPerNm * doneNm,
                      ground ? 0.0 : slopeFtPerNm * speedKt / 60.0, trackDeg, headingDeg, speedKt, ground}});
                t += intervalSeconds;
            }
            doneNm += speedKt * kStepSeconds / 3600.0;
            clock += kStepSeconds;
        }
    }
    standing(plan.points.back(), headingDeg, t + plan.holdAfterSeconds);
    return reports;
}

std::string lf_trafficLine(const Identity& identity, const Report& report, double timestamp) {
    // Field 1 is the hex id written in decimal digits; field 6 says whether the aircraft is airborne.
    return fmt::format(
        "{},{},{:.6f},{:.6f},{:.0f},{:.0f},{},{:.1f},{:.1f},{},{},{},{},{},{:.1f},0,,adsb_icao,,,{},,,0,,{:."
        "1f},,,{}",
        identity.hex, identity.id, report.position.latitude, report.position.longitude, report.altitudeFt,
        report.verticalSpeedFpm, report.ground ? 0 : 1, report.trackDeg, report.speedKt, identity.callsign,
        identity.type, identity.registration, identity.origin, identity.destination, timestamp,
        report.ground ? std::string("-1") : fmt::format("{:.0f}", report.speedKt), report.headingDeg,
        identity.category);
}

Identity lf_identity(const std::vector<std::string>& words, const OptionReader& options) {
    Identity identity;
    identity.hex = words[1];
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), value, 16);
    if (error != std::errc{} || end != words[1].data() + words[1].size() || value <= 10000 ||
        value > 0xFFFFFF) {
        throw std::invalid_argument(fmt::format("hex id \"{}\" is not a hex number above 2710", words[1]));
    }
    identity.id = static_cast<std::uint32_t>(value);
    identity.callsign = words[2];
    identity.type = words[3];
    identity.registration = words[4];
    identity.category = words[5];
    if (options.has("origin")) {
        identity.origin = options.text("origin");
    }
    if (options.has("destination")) {
        identity.destination = options.text("destination");
    }
    return identity;
}

}  // namespace

GeneratedTraffic generateTraffic(std::string_view description) {
    GeneratedTraffic result;
    double timeBase = 1718000000.0;
    double intervalSeconds = 2.0;
    std::vector<Plan> plans;
    std::istringstream lines{std::string(description)};
    std::string line;
    for (std::size_t lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        Options options;
        for (std::string word; wordStream >> word;) {
            if (const auto equals = word.find('='); equals != std::string::npos && !words.empty()) {
                options[word.substr(0, equals)] = word.substr(equals + 1);
            } else {
                words.push_back(word);
            }
        }
        if (words.empty()) {
            continue;
        }
        try {
            const OptionReader reader(options);
            const std::string& kind = words[0];
            if (kind == "time" && words.size() == 2) {
                timeBase = lf_number(words[1], "time");
                continue;
            }
            if (kind == "interval" && words.size() == 2) {
                intervalSeconds = std::max(0.1, lf_number(words[1], "interval"));
                continue;
            }
            if (words.size() != 6) {
                throw std::invalid_argument("expected: kind hex callsign type registration category options");
            }
            const double elevationFt = reader.number("elevation", 0.0);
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
            plan.startSeconds = std::max(0.0, reader.number("start", 0.0));
            plans.push_back(std::move(plan));
        } catch (const std::exception& e) {
            result.errors.push_back(fmt::format("line {}: {}", lineNumber, e.what()));
        }
    }
    for (const auto& plan : plans) {
        for (const auto& [t, report] : lf_fly(plan, intervalSeconds)) {
            const double at = plan.startSeconds + t;
            result.datagrams.push_back({at, lf_trafficLine(plan.identity, report, timeBase + at)});
        }
    }
    std::stable_sort(
        result.datagrams.begin(), result.datagrams.end(),
        [](const TimedDatagram& a, const TimedDatagram& b) { return a.atSeconds < b.atSeconds; });
    return result;
}

}  // namespace orv::feed
