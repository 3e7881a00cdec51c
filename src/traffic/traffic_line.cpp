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

// What the steps of processLine have taken from the current line so far: views into the line's fields
// (nothing is copied before the report is built) and the sample as it grows.
struct LineReading {
    explicit LineReading(std::span<const std::string_view> lineFields) : fields(lineFields) {}

    std::span<const std::string_view> fields;
    double timestamp = 0.0;
    std::string_view registration;
    GeoPosition position;
    std::string_view type;
    std::string_view callsign;
    std::string_view origin;
    std::string_view destination;
    std::uint32_t hexId = 0;
    PositionSample sample;

    [[nodiscard]] std::string_view field(Field index) const { return lf_field(fields, index); }
};

// A step lets the line go on (empty) or ends it with its outcome.
using StepEnd = std::optional<LineOutcome>;
constexpr StepEnd kGoOn = std::nullopt;

// The time stamp becomes the latest one before any other test, whatever then becomes of the line.
StepEnd lf_storeTimestamp(LineReading& line, TrafficLineState& reader) {
    if (!lf_readFinite(line.field(kTimestamp), line.timestamp)) {
        return lf_bad(741, kTimestamp);
    }
    reader.setLastTimestamp(line.timestamp);
    return kGoOn;
}

StepEnd lf_checkRegistrationAndFlag(LineReading& line) {
    std::string_view registration = line.field(kRegistration);
    if (registration == "null" || registration.size() > kMaxRegistration) {
        registration = {};
    }
    line.registration = registration;
    if (registration.empty() && line.field(kFlag) == "F") {
        return lf_dropped(LineResult::NoRegistrationF);
    }
    return kGoOn;
}

// 0 <= lat <= 0.0009 and 0 <= lon <= 0.05 stands for "no position".
StepEnd lf_checkPosition(LineReading& line) {
    double lat = 0.0;
    double lon = 0.0;
    if (!lf_readDouble(line.field(kLat), lat)) {
        return lf_bad(742, kLat);
    }
    if (!lf_readDouble(line.field(kLon), lon)) {
        return lf_bad(743, kLon);
    }
    // Written so that NaN fails every bound.
    const bool inRange = lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0;
    if (!inRange || gf_inNoFlightBox(lat, lon)) {
        return lf_bad(744, kLat);
    }
    line.position = {lat, lon};
    return kGoOn;
}

StepEnd lf_checkWithinRadius(const LineReading& line, const TrafficLineState& reader) {
    if (!(gf_distanceNm(reader.centre(), line.position) <=
          g_trafficRadiusNm.load(std::memory_order_relaxed))) {
        return lf_dropped(LineResult::OutsideRadius);
    }
    return kGoOn;
}

// Callsigns for a parking renewal, as reported, whatever then becomes of the line.
void lf_offerRenewalCallsign(const LineReading& line, TrafficLineState& reader) {
    const std::string_view callsign = line.field(kCallsign);
    if (reader.renewal.collecting() && !callsign.empty() && callsign != "null" &&
        callsign.find('@') == std::string_view::npos) {
        reader.renewal.offer(callsign);
    }
}

// Wanted kinds only: no ground vehicles, gliders, balloons and the like.
StepEnd lf_checkTypeAndCategory(LineReading& line) {
    std::string_view type = line.field(kType);
    if (type == "null" || type == "0" || type == "ZZZZ") {
        type = {};
    }
    line.type = type;
    const std::string_view emitter = line.field(kEmitterCategory);
    if (emitter.empty() || lf_isOneOf(emitter, kUnwantedEmitters) || type.empty() || type.size() > kMaxType ||
        lf_isOneOf(type, kUnwantedTypes)) {
        return lf_dropped(LineResult::UnwantedKind);
    }
    return kGoOn;
}

// Only ADS-B data carries a true heading worth using; a negative or NaN one stays unknown.
StepEnd lf_readTrueHeading(LineReading& line) {
    PositionSample& sample = line.sample;
    if (line.field(kSource) == "adsb_icao") {
        // NaN and negative values (-inf too) leave the heading empty; above 360 (+inf too) is a bad field.
        double heading = 0.0;
        if (!lf_readDouble(line.field(kTrueHeading), heading)) {
            return lf_bad(745, kTrueHeading);
        }
        if (heading > 360.0) {
            return lf_bad(746, kTrueHeading);
        }
        if (heading == 0.0) {
            sample.trueHeading = kTwoPi;
        } else if (heading > 0.0) {
            sample.trueHeading = heading * kDegreesToRadians;
        }
    }
    sample.hasTrueHeading = sample.trueHeading.has_value();
    return kGoOn;
}

// Keys of 10000 and below belong to the static aircraft.
StepEnd lf_checkHexId(LineReading& line) {
    if (!lf_readHexId(line.field(kHexId), line.hexId)) {
        return lf_bad(640, kHexId);
    }
    if (line.hexId <= 10000U) {
        return lf_dropped(LineResult::HexIdTooLow);
    }
    return kGoOn;
}

StepEnd lf_readGroundSpeed(LineReading& line) {
    if (!lf_readFinite(line.field(kGroundSpeed), line.sample.groundSpeed)) {
        return lf_bad(747, kGroundSpeed);
    }
    return kGoOn;
}

// Tows and the blocked callsign are dropped; a callsign with "@" is no callsign; without registration and
// callsign the aircraft has no identity.
StepEnd lf_checkCallsignAndIdentity(LineReading& line) {
    std::string_view callsign = lf_nullAsEmpty(line.field(kCallsign));
    if (callsign.starts_with("TOW ")) {
        return lf_dropped(LineResult::TowCallsign);
    }
    if (callsign.find('@') != std::string_view::npos) {
        callsign = {};
    }
    line.callsign = callsign;
    if (callsign == "ERARMTR0") {
        return lf_dropped(LineResult::BlockedCallsign);
    }
    if (line.registration.empty() && callsign.empty()) {
        return lf_dropped(LineResult::NoIdentity);
    }
    return kGoOn;
}

// NaN and minus infinity count as on the ground; plus infinity is not an altitude at all.
StepEnd lf_readAltitudeWithGroundTest(LineReading& line, const TrafficLineState& reader) {
    double altitude = 0.0;
    if (!lf_readDouble(line.field(kAltitude), altitude) ||
        altitude == std::numeric_limits<double>::infinity()) {
        return lf_bad(641, kAltitude);
    }
    altitude = lf_groundTest(altitude, line.sample.groundSpeed, reader.referenceAltitude());
    line.sample.altitude = altitude;
    line.sample.airborne = altitude != 0.0;
    return kGoOn;
}

// Near the park airport only: not high above it while the radius is 10 nm, on the ground within 5 nm.
StepEnd lf_checkNearParkAirport(const LineReading& line) {
    const ParkAirportState::FilterView park = g_parkAirport.filterView();
    if (line.sample.airborne) {
        if (g_autoRangeTen.load(std::memory_order_relaxed) &&
            g_parkAirportLoaded.load(std::memory_order_relaxed) &&
            line.sample.altitude - park.elevationFt > kMaxAboveParkAirportFt) {
            return lf_dropped(LineResult::HighAboveParkAirport);
        }
    } else if (!park.isSet || gf_distanceNm(line.position, park.position) > kParkAirportRangeNm) {
        return lf_dropped(LineResult::GroundAwayFromPark);
    }
    return kGoOn;
}

// A missing or 0 track takes the true heading.
StepEnd lf_readTrack(LineReading& line) {
    PositionSample& sample = line.sample;
    const std::string_view trackText = line.field(kTrack);
    if (!trackText.empty() && !lf_readFinite(trackText, sample.track)) {
        return lf_bad(648, kTrack);
    }
    if (sample.track == 0.0 && sample.trueHeading) {
        sample.track = *sample.trueHeading * k180OverPi;
    }
    return kGoOn;
}

StepEnd lf_readVerticalSpeed(LineReading& line) {
    if (!lf_readFinite(line.field(kVerticalSpeed), line.sample.verticalSpeed)) {
        return lf_bad(748, kVerticalSpeed);
    }
    return kGoOn;
}

void lf_readOriginAndDestination(LineReading& line) {
    line.origin = lf_nullAsEmpty(line.field(kOrigin));
    line.destination = lf_nullAsEmpty(line.field(kDestination));
}

// Read for airborne lines only; -1 and 0 mean unknown.
StepEnd lf_readBank(LineReading& line) {
    if (line.sample.airborne) {
        double roll = 0.0;
        if (!lf_readFinite(line.field(kRoll), roll)) {
            return lf_bad(750, kRoll);
        }
        if (roll != -1.0 && roll != 0.0) {
            line.sample.bank = -roll * kDegreesToRadians;
        }
    }
    return kGoOn;
}

// -1 means unknown and takes a default by the altitude after the ground test.
StepEnd lf_readTrueAirspeed(LineReading& line) {
    PositionSample& sample = line.sample;
    if (!lf_readFinite(line.field(kTrueAirspeed), sample.trueAirspeed)) {
        return lf_bad(691, kTrueAirspeed);
    }
    if (sample.trueAirspeed == -1.0) {
        sample.trueAirspeed = lf_defaultTrueAirspeed(sample.altitude);
    }
    return kGoOn;
}

// The acceptance test and the append under one lock; the strings of the report are moved in.
LineOutcome lf_queueReport(LineReading& line) {
    line.sample.lat = line.position.latitude;
    line.sample.lon = line.position.longitude;
    line.sample.stationary = false;
    TrafficReport report;
    report.type.assign(line.type);
    report.origin.assign(line.origin);
    report.destination.assign(line.destination);
    report.callsign.assign(line.callsign);
    report.registration.assign(line.registration);
    report.sample = std::move(line.sample);
    report.reportTime = line.timestamp;
    report.hexId = line.hexId;

    LineResult result = LineResult::Accepted;
    {
        const std::lock_guard lock(g_reportMutex);
        if (!g_acceptReports) {
            result = LineResult::NotAccepted;
        } else if (g_reportQueue.size() >= kReportQueueCap) {
            result = LineResult::QueueFull;
        } else {
            report.sample.dueTick = g_tick.load(std::memory_order_relaxed) + kReportDelayTicks;
            g_reportQueue.push_back(std::move(report));
        }
    }
    if (result == LineResult::QueueFull) {
        lf_logQueueFull();
    }
    return lf_dropped(result);
}

// The steps in their order; the first that ends the line gives the outcome.
LineOutcome lf_processLine(std::span<const std::string_view> fields, TrafficLineState& reader) {
    LineReading line(fields);
    if (const StepEnd end = lf_storeTimestamp(line, reader)) {
        return *end;
    }
    if (const StepEnd end = lf_checkRegistrationAndFlag(line)) {
        return *end;
    }
    if (const StepEnd end = lf_checkPosition(line)) {
        return *end;
    }
    if (const StepEnd end = lf_checkWithinRadius(line, reader)) {
        return *end;
    }
    lf_offerRenewalCallsign(line, reader);
    if (const StepEnd end = lf_checkTypeAndCategory(line)) {
        return *end;
    }
    if (const StepEnd end = lf_readTrueHeading(line)) {
        return *end;
    }
    if (const StepEnd end = lf_checkHexId(line)) {
        return *end;
    }
    if (const StepEnd end = lf_readGroundSpeed(line)) {
        return *end;
    }
    if (const StepEnd end = lf_checkCallsignAndIdentity(line)) {
        return *end;
    }
    if (const StepEnd end = lf_readAltitudeWithGroundTest(line, reader)) {
        return *end;
    }
    if (const StepEnd end = lf_checkNearParkAirport(line)) {
        return *end;
    }
    if (const StepEnd end = lf_readTrack(line)) {
        return *end;
    }
    if (const StepEnd end = lf_readVerticalSpeed(line)) {
        return *end;
    }
    lf_readOriginAndDestination(line);
    if (const StepEnd end = lf_readBank(line)) {
        return *end;
    }
    if (const StepEnd end = lf_readTrueAirspeed(line)) {
        return *end;
    }
    return lf_queueReport(line);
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

// The airports keep the value: the reading of the park airport's file sets it.
void TrafficLineState::setReferenceAltitude(std::optional<double> altitudeFt) {
    gf_setParkElevationReference(altitudeFt);
}

std::optional<double> TrafficLineState::referenceAltitude() const {
    return gf_parkElevationReference();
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
