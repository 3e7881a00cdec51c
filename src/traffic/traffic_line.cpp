#include "traffic/traffic_line.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/log_throttle.h"
#include "core/traffic_radius.h"
#include "fleet/aircraft_lists.h"

namespace orv {

std::deque<TrafficReport> g_reportQueue;
std::mutex g_reportMutex;
bool g_acceptReports = false;

namespace {

// Field positions in a traffic line.
enum Field : std::size_t {
    kHexId = 1,
    kLat = 2,
    kLon = 3,
    kAltitude = 4,
    kVerticalSpeed = 5,
    kTrack = 7,
    kGroundSpeed = 8,
    kCallsign = 9,
    kType = 10,
    kRegistration = 11,
    kOrigin = 12,
    kDestination = 13,
    kTimestamp = 14,
    kFlag = 15,
    kSource = 17,
    kTrueAirspeed = 20,
    kRoll = 23,
    kTrueHeading = 25,
    kEmitterCategory = 28,
};

constexpr double kPiOver180 = 0.017453292519943295;
constexpr double k180OverPi = 57.29577951308232;
constexpr std::size_t kMaxRegistration = 12;
constexpr std::size_t kMaxType = 4;
constexpr double kParkAirportRangeNm = 5.0;
constexpr double kMaxAboveParkAirportFt = 3000.0;

constexpr std::array<std::string_view, 5> kUnwantedEmitters = {"B1", "B2", "B4", "C1", "C2"};
constexpr std::array<std::string_view, 7> kUnwantedTypes = {"GRND", "GLID", "SERV", "BALL",
                                                            "PARA", "SHIP", "EMER"};

// A field of the line; a field past the end of a short line reads as empty.
std::string_view lf_field(std::span<const std::string_view> fields, std::size_t index) {
    return index < fields.size() ? fields[index] : std::string_view{};
}

// The longest leading number of the text ("-", digits, point, exponent, or inf/infinity/nan in any case);
// no leading blank or "+". False when there is none or it lies outside the range of a double.
bool lf_readDouble(std::string_view text, double& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{};
}

// A number whose value feeds the movement model: infinite and NaN values are bad as well.
bool lf_readFinite(std::string_view text, double& value) {
    return lf_readDouble(text, value) && std::isfinite(value);
}

// The longest run of leading decimal digits as an unsigned 32-bit value.
bool lf_readHexId(std::string_view text, std::uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc{};
}

bool lf_isOneOf(std::string_view text, std::span<const std::string_view> list) {
    for (const std::string_view item : list) {
        if (text == item) {
            return true;
        }
    }
    return false;
}

std::string_view lf_nullAsEmpty(std::string_view text) {
    return text == "null" ? std::string_view{} : text;
}

constexpr LineOutcome lf_bad(std::int32_t code, Field field) {
    return {LineResult::BadField, code, static_cast<std::int32_t>(field)};
}

constexpr LineOutcome lf_dropped(LineResult result) {
    return {result, 0, -1};
}

// The ground test: an altitude that counts as on the ground becomes 0.
double lf_groundTest(double altitude, double groundSpeed, std::optional<double> referenceAltitude) {
    if (!(altitude > 0.0)) {
        return 0.0;
    }
    if (altitude < 14000.0) {
        const double ref = referenceAltitude.value_or(-1000.0);
        const double d = altitude - ref;
        const double absD = std::fabs(d);
        if (d <= 0.0 || (absD <= 45.0 && groundSpeed <= 120.0) || (absD <= 90.0 && groundSpeed <= 80.0) ||
            (absD <= 120.0 && groundSpeed <= 43.0)) {
            return 0.0;
        }
    }
    if (groundSpeed <= 35.0) {
        return 0.0;
    }
    return altitude;
}

double lf_defaultTrueAirspeed(double altitude) {
    if (altitude <= 2000.0) {
        return 180.0;
    }
    if (altitude <= 5000.0) {
        return 220.0;
    }
    if (altitude <= 10000.0) {
        return 250.0;
    }
    if (altitude <= 20000.0) {
        return 350.0;
    }
    return 430.0;
}

// Drops beyond the cap are logged at most once a minute.
LogThrottle g_queueFullLog;

void lf_logQueueFull() {
    g_queueFullLog.write(
        gf_writeLogWarning,
        fmt::format("report queue full ({} reports): new traffic reports are dropped", kReportQueueCap));
}

LineOutcome lf_processLine(std::span<const std::string_view> fields, TrafficLineState& reader) {
    // 1. The time stamp becomes the latest one before any other test.
    double timestamp = 0.0;
    if (!lf_readFinite(lf_field(fields, kTimestamp), timestamp)) {
        return lf_bad(741, kTimestamp);
    }
    reader.setLastTimestamp(timestamp);

    // 2. Registration.
    std::string_view registration = lf_field(fields, kRegistration);
    if (registration == "null" || registration.size() > kMaxRegistration) {
        registration = {};
    }
    if (registration.empty() && lf_field(fields, kFlag) == "F") {
        return lf_dropped(LineResult::NoRegistrationF);
    }

    // 3. Position; 0 <= lat <= 0.0009 and 0 <= lon <= 0.05 stands for "no position".
    double lat = 0.0;
    double lon = 0.0;
    if (!lf_readDouble(lf_field(fields, kLat), lat)) {
        return lf_bad(742, kLat);
    }
    if (!lf_readDouble(lf_field(fields, kLon), lon)) {
        return lf_bad(743, kLon);
    }
    // Written so that NaN fails every bound.
    const bool inRange = lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0;
    if (!inRange || (lat >= 0.0 && lat <= 0.0009 && lon >= 0.0 && lon <= 0.05)) {
        return lf_bad(744, kLat);
    }

    // 4. Within the traffic radius.
    const GeoPosition position{lat, lon};
    if (!(gf_distanceNm(reader.centre(), position) <= g_trafficRadiusNm.load(std::memory_order_relaxed))) {
        return lf_dropped(LineResult::OutsideRadius);
    }

    // 5. Callsigns for a parking renewal, as reported.
    const std::string_view rawCallsign = lf_field(fields, kCallsign);
    if (reader.renewal.collecting() && !rawCallsign.empty() && rawCallsign != "null" &&
        rawCallsign.find('@') == std::string_view::npos) {
        reader.renewal.offer(rawCallsign);
    }

    // 6, 7. Wanted kinds only.
    std::string_view type = lf_field(fields, kType);
    if (type == "null" || type == "0" || type == "ZZZZ") {
        type = {};
    }
    const std::string_view emitter = lf_field(fields, kEmitterCategory);
    if (emitter.empty() || lf_isOneOf(emitter, kUnwantedEmitters) || type.empty() || type.size() > kMaxType ||
        lf_isOneOf(type, kUnwantedTypes)) {
        return lf_dropped(LineResult::UnwantedKind);
    }

    // 8. True heading, only from ADS-B data.
    PositionSample sample;
    if (lf_field(fields, kSource) == "adsb_icao") {
        double heading = 0.0;
        if (!lf_readFinite(lf_field(fields, kTrueHeading), heading)) {
            return lf_bad(745, kTrueHeading);
        }
        if (heading > 360.0) {
            return lf_bad(746, kTrueHeading);
        }
        if (heading == 0.0) {
            sample.trueHeading = kTwoPi;
        } else if (heading > 0.0) {
            sample.trueHeading = heading * kPiOver180;
        }
    }
    sample.hasTrueHeading = sample.trueHeading.has_value();

    // 9. Hex id.
    std::uint32_t hexId = 0;
    if (!lf_readHexId(lf_field(fields, kHexId), hexId)) {
        return lf_bad(640, kHexId);
    }
    if (hexId <= 10000U) {
        return lf_dropped(LineResult::HexIdTooLow);
    }

    // 10. Ground speed.
    if (!lf_readFinite(lf_field(fields, kGroundSpeed), sample.groundSpeed)) {
        return lf_bad(747, kGroundSpeed);
    }

    // 11. Callsign.
    std::string_view callsign = lf_nullAsEmpty(rawCallsign);
    if (callsign.starts_with("TOW ")) {
        return lf_dropped(LineResult::TowCallsign);
    }
    if (callsign.find('@') != std::string_view::npos) {
        callsign = {};
    }
    if (callsign == "ERARMTR0") {
        return lf_dropped(LineResult::BlockedCallsign);
    }
    if (registration.empty() && callsign.empty()) {
        return lf_dropped(LineResult::NoIdentity);
    }

    // 12. Altitude and the ground test. NaN and minus infinity count as on the ground; plus infinity is
    // not an altitude at all.
    double altitude = 0.0;
    if (!lf_readDouble(lf_field(fields, kAltitude), altitude) ||
        altitude == std::numeric_limits<double>::infinity()) {
        return lf_bad(641, kAltitude);
    }
    altitude = lf_groundTest(altitude, sample.groundSpeed, reader.referenceAltitude());
    sample.altitude = altitude;
    sample.airborne = altitude != 0.0;

    // 13, 14. Near the park airport only.
    const ParkAirportState::FilterView park = g_parkAirport.filterView();
    if (sample.airborne) {
        if (g_autoRangeTen.load(std::memory_order_relaxed) &&
            g_parkAirportLoaded.load(std::memory_order_relaxed) &&
            altitude - park.elevationFt > kMaxAboveParkAirportFt) {
            return lf_dropped(LineResult::HighAboveParkAirport);
        }
    } else if (!park.isSet || gf_distanceNm(position, park.position) > kParkAirportRangeNm) {
        return lf_dropped(LineResult::GroundAwayFromPark);
    }

    // 15. Track; a missing or 0 track takes the true heading.
    const std::string_view trackText = lf_field(fields, kTrack);
    if (!trackText.empty() && !lf_readFinite(trackText, sample.track)) {
        return lf_bad(648, kTrack);
    }
    if (sample.track == 0.0 && sample.trueHeading) {
        sample.track = *sample.trueHeading * k180OverPi;
    }

    // 16. Vertical speed.
    if (!lf_readFinite(lf_field(fields, kVerticalSpeed), sample.verticalSpeed)) {
        return lf_bad(748, kVerticalSpeed);
    }

    // 17.
    const std::string_view origin = lf_nullAsEmpty(lf_field(fields, kOrigin));
    const std::string_view destination = lf_nullAsEmpty(lf_field(fields, kDestination));

    // 18. Bank, for airborne lines only; -1 and 0 mean unknown.
    if (sample.airborne) {
        double roll = 0.0;
        if (!lf_readFinite(lf_field(fields, kRoll), roll)) {
            return lf_bad(750, kRoll);
        }
        if (roll != -1.0 && roll != 0.0) {
            sample.bank = -roll * kPiOver180;
        }
    }

    // 19. True airspeed; -1 means unknown.
    if (!lf_readFinite(lf_field(fields, kTrueAirspeed), sample.trueAirspeed)) {
        return lf_bad(691, kTrueAirspeed);
    }
    if (sample.trueAirspeed == -1.0) {
        sample.trueAirspeed = lf_defaultTrueAirspeed(altitude);
    }

    // 20. The report.
    sample.lat = lat;
    sample.lon = lon;
    sample.stationary = false;
    TrafficReport report;
    report.type.assign(type);
    report.origin.assign(origin);
    report.destination.assign(destination);
    report.callsign.assign(callsign);
    report.registration.assign(registration);
    report.sample = std::move(sample);
    report.reportTime = timestamp;
    report.hexId = hexId;

    LineResult result = LineResult::Accepted;
    {
        const std::lock_guard lock(g_reportMutex);
        if (!g_acceptReports) {
            result = LineResult::NotAccepted;
        } else if (g_reportQueue.size() >= kReportQueueCap) {
            result = LineResult::QueueFull;
        } else {
            // Wraps instead of overflowing when the tick counter nears its end after some 248 days.
            report.sample.dueTick =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(g_tick.load(std::memory_order_relaxed)) +
                                          static_cast<std::uint32_t>(kReportDelayTicks));
            g_reportQueue.push_back(std::move(report));
        }
    }
    if (result == LineResult::QueueFull) {
        lf_logQueueFull();
    }
    return lf_dropped(result);
}

}  // namespace

void gf_resetReportQueueLog() {
    g_queueFullLog.reset();
}

void gf_setAcceptReports(bool accept) {
    const std::lock_guard lock(g_reportMutex);
    g_acceptReports = accept;
}

std::string gf_latLonToString(double lat, double lon) {
    return fmt::format("{:.6f},{:.6f}", lat, lon);
}

void TrafficLineState::setCentre(GeoPosition centre) {
    const std::lock_guard lock(m_centreMutex);
    m_centre = centre;
}

GeoPosition TrafficLineState::centre() const {
    const std::lock_guard lock(m_centreMutex);
    return m_centre;
}

void TrafficLineState::setReferenceAltitude(std::optional<double> altitudeFt) {
    m_referenceAltitude.store(altitudeFt.value_or(std::numeric_limits<double>::quiet_NaN()),
                              std::memory_order_relaxed);
}

std::optional<double> TrafficLineState::referenceAltitude() const {
    const double value = m_referenceAltitude.load(std::memory_order_relaxed);
    if (std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

void TrafficLineState::setLastTimestamp(double seconds) {
    m_lastTimestamp.store(seconds, std::memory_order_relaxed);
    g_lastTrafficTimestamp.store(seconds, std::memory_order_relaxed);
}

void TrafficLineState::reset() {
    setLastTimestamp(0.0);
    renewal.clear();
}

LineOutcome processLine(std::span<const std::string_view> fields, TrafficLineState& reader) {
    try {
        return lf_processLine(fields, reader);
    } catch (const std::exception& e) {
        gf_writeLogLine(fmt::format("exception in processLine: {}", gf_logSafeText(e.what())));
    } catch (...) {
        gf_writeLogLine("exception in processLine: unknown exception");
    }
    return lf_dropped(LineResult::Exception);
}

std::string gf_lineErrorText(const LineOutcome& outcome, std::span<const std::string_view> fields) {
    if (outcome.result != LineResult::BadField || outcome.field < 0) {
        return {};
    }
    const std::string_view field = lf_field(fields, static_cast<std::size_t>(outcome.field));
    std::string text;
    switch (outcome.errorCode) {
        case 640:
            text = fmt::format("hexid incorrect{}", field);
            break;
        case 641: {
            std::string line;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i > 0) {
                    line += ',';
                }
                line += fields[i];
            }
            text = fmt::format("altitude {} incorrect, from: {}", field, line);
            break;
        }
        case 648:
            text = fmt::format("track incorrect {}", field);
            break;
        case 691:
            text = fmt::format("TAS incorrect{}", field);
            break;
        case 741:
            text = fmt::format("timestamp:{}", field);
            break;
        case 742:
            text = fmt::format("lat:{}", field);
            break;
        case 743:
            text = fmt::format("lon:{}", field);
            break;
        case 744: {
            double lat = 0.0;
            double lon = 0.0;
            lf_readDouble(lf_field(fields, kLat), lat);
            lf_readDouble(lf_field(fields, kLon), lon);
            text = fmt::format("lalo:{}", gf_latLonToString(lat, lon));
            break;
        }
        case 745:
            text = fmt::format("true heading:{}", field);
            break;
        case 746: {
            double heading = 0.0;
            lf_readDouble(field, heading);
            text = fmt::format("true heading:{:.2F}", heading);
            break;
        }
        case 747:
            text = fmt::format("gs:{}", field);
            break;
        case 748:
            text = fmt::format("vs:{}", field);
            break;
        case 750:
            text = fmt::format("roll:{}", field);
            break;
        default:
            return {};
    }
    return SysErrorException(outcome.errorCode, text).what();
}

void gf_splitTrafficLine(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            if (start < line.size()) {
                fields.push_back(line.substr(start));
            }
            // A text without a comma is one field, even an empty one.
            else if (fields.empty()) {
                fields.push_back(line.substr(start));
            }
            return;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace orv
