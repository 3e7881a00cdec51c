#include "simulator/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orv::simulator {

namespace {

constexpr double kEarthRadiusNm = 3437.74677;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kMetersPerNm = 1852.0;
constexpr double kFullScale = 16383.0;  // the data of an axis event at its end stop

double lf_distanceNm(double lat1Deg, double lon1Deg, double lat2Deg, double lon2Deg) {
    const double lat1 = lat1Deg * kDegree;
    const double lat2 = lat2Deg * kDegree;
    const double dLat = lat2 - lat1;
    const double dLon = (lon2Deg - lon1Deg) * kDegree;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * kEarthRadiusNm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Moves a position along a great circle.
void lf_moveBy(double& latDeg, double& lonDeg, double headingRad, double distanceNm) {
    const double angle = distanceNm / kEarthRadiusNm;
    const double lat1 = latDeg * kDegree;
    const double lon1 = lonDeg * kDegree;
    const double lat2 =
        std::asin(std::sin(lat1) * std::cos(angle) + std::cos(lat1) * std::sin(angle) * std::cos(headingRad));
    const double lon2 = lon1 + std::atan2(std::sin(headingRad) * std::sin(angle) * std::cos(lat1),
                                          std::cos(angle) - std::sin(lat1) * std::sin(lat2));
    latDeg = lat2 / kDegree;
    lonDeg = std::remainder(lon2 / kDegree, 360.0);
}

double lf_axisPercent(std::uint32_t data) {
    const double value = static_cast<double>(static_cast<std::int32_t>(data)) / kFullScale * 100.0;
    return std::clamp(value, 0.0, 100.0);
}

bool lf_validPosition(const sc::InitPosition& p) {
    const double values[] = {p.latitude, p.longitude, p.altitude, p.pitch, p.bank, p.heading};
    return std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }) &&
           std::abs(p.latitude) <= 90.0 && std::abs(p.longitude) <= 180.0;
}

std::string_view lf_typeName(sc::SimObjectType type) {
    switch (type) {
        case sc::SimObjectType::aircraft:
            return "aircraft";
        case sc::SimObjectType::helicopter:
            return "helicopter";
        case sc::SimObjectType::boat:
            return "boat";
        case sc::SimObjectType::ground:
            return "ground";
        default:
            return "other";
    }
}

struct LightEvent {
    std::string_view name;
    std::uint32_t bit;
};
constexpr LightEvent kLightEvents[] = {
    {"BEACON_LIGHTS_SET", kLightBeacon},   {"NAV_LIGHTS_SET", kLightNav},
    {"TAXI_LIGHTS_SET", kLightTaxi},       {"STROBES_SET", kLightStrobe},
    {"LANDING_LIGHTS_SET", kLightLanding}, {"CABIN_LIGHTS_SET", kLightCabin},
    {"LOGO_LIGHTS_SET", kLightLogo},
};
constexpr std::uint32_t kAllLights =
    kLightBeacon | kLightNav | kLightTaxi | kLightStrobe | kLightLanding | kLightCabin | kLightLogo;

std::string lf_notFrozenText(unsigned missing) {
    std::string text;
    const std::pair<unsigned, std::string_view> names[] = {
        {kFreezeLatLon, "latitude/longitude"}, {kFreezeAltitude, "altitude"}, {kFreezeAttitude, "attitude"}};
    for (const auto& [bit, name] : names) {
        if ((missing & bit) != 0) {
            text += text.empty() ? "" : ", ";
            text += name;
        }
    }
    return text + " not frozen";
}

constexpr std::string_view kOtherEvents[] = {
    "ALL_LIGHTS_TOGGLE",
    "FREEZE_LATITUDE_LONGITUDE_SET",
    "FREEZE_ALTITUDE_SET",
    "FREEZE_ATTITUDE_SET",
    "FLAPS_SET",
    "SPOILERS_SET",
    "GEAR_SET",
    "ENGINE_AUTO_START",
    "ENGINE_AUTO_SHUTDOWN",
    "THROTTLE_SET",
};

}  // namespace

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

std::vector<ScriptStep> defaultScript() {
    return {
        {ScriptPhase::parked, 120.0},   {ScriptPhase::taxi, 90.0},    {ScriptPhase::takeOff, 60.0},
        {ScriptPhase::cruise, 240.0},   {ScriptPhase::teleport, 0.0}, {ScriptPhase::cruise, 60.0},
        {ScriptPhase::flightLoad, 0.0},
    };
}

std::string_view phaseName(ScriptPhase phase) {
    switch (phase) {
        case ScriptPhase::parked:
            return "parked";
        case ScriptPhase::taxi:
            return "taxi";
        case ScriptPhase::takeOff:
            return "take-off";
        case ScriptPhase::cruise:
            return "cruise";
        case ScriptPhase::teleport:
            return "teleport";
        case ScriptPhase::flightLoad:
            return "flight load";
    }
    return "?";
}

World::World(WorldOptions options, WorldListener& listener)
    : m_options(std::move(options)),
      m_listener(listener),
      m_userId(m_options.userObjectId),
      m_nextId(m_options.userObjectId + 1) {
    if (!(m_options.frameRate > 0.0) || !std::isfinite(m_options.frameRate)) {
        throw std::invalid_argument("the frame rate must be above 0");
    }
    if (m_userId == sc::kObjectIdUser || m_nextId == 0) {
        throw std::invalid_argument("the user's object id must be above 0 and leave room for AI objects");
    }
    m_startUtc = m_options.startUtcSeconds != 0 ? m_options.startUtcSeconds : std::time(nullptr);
    if (m_options.knownTitles) {
        for (const auto& title : *m_options.knownTitles) {
            m_knownTitles.insert(lowerAscii(title));
        }
    }
    SimObject user;
    user.id = m_userId;
    user.user = true;
    user.title = m_options.userTitle.substr(0, sc::kMaxTextSize);
    user.atcId = m_options.userAtcId.substr(0, sc::kMaxTextSize);
    user.atcModel = m_options.userAtcModel.substr(0, sc::kMaxTextSize);
    user.staticCgToGroundFt = m_options.staticCgToGroundFt;
    user.staticPitchRad = m_options.staticPitchRad;
    m_objects.emplace(m_userId, std::move(user));
    placeUserAtStart();
}

SimObject* World::find(std::uint32_t objectId) {
    const auto it = m_objects.find(objectId);
    return it == m_objects.end() ? nullptr : &it->second;
}

bool World::onGround(const SimObject& object) const {
    return altitudeAboveGroundFt(object) <= object.staticCgToGroundFt + 1.0;
}

double World::altitudeAboveGroundFt(const SimObject& object) const {
    return object.altitudeFt - m_options.groundAltitudeFt;
}

double World::distanceFromUserMeters(const SimObject& object) const {
    const SimObject& u = user();
    return lf_distanceNm(u.latitudeDeg, u.longitudeDeg, object.latitudeDeg, object.longitudeDeg) *
           kMetersPerNm;
}

ZuluTime World::zulu() const {
    using namespace std::chrono;
    const double now = static_cast<double>(m_startUtc) + m_seconds;
    const sys_seconds whole{seconds{static_cast<std::int64_t>(std::floor(now))}};
    const sys_days day = floor<days>(whole);
    const year_month_day date{day};
    ZuluTime zulu;
    zulu.secondsOfDay = now - static_cast<double>(duration_cast<seconds>(day.time_since_epoch()).count());
    zulu.year = static_cast<int>(date.year());
    zulu.dayOfYear = static_cast<int>((day - sys_days{date.year() / January / 1}).count()) + 1;
    return zulu;
}

void World::step() {
    ++m_frame;
    const double seconds = 1.0 / m_options.frameRate;
    m_seconds += seconds;
    stepScript(seconds);
    createDue();
}

void World::placeUserAtStart() {
    SimObject& u = user();
    u.latitudeDeg = m_options.userLatitudeDeg;
    u.longitudeDeg = m_options.userLongitudeDeg;
    u.headingRad = m_options.userHeadingDeg * kDegree;
    u.altitudeFt = m_options.groundAltitudeFt + u.staticCgToGroundFt;
    u.pitchRad = u.staticPitchRad;
    u.bankRad = 0.0;
    u.verticalSpeedFps = 0.0;
    u.trueAirspeedKt = 0.0;
    u.lights = kLightNav;
    u.gearDown = true;
    u.enginesRunning = false;
}

void World::stepScript(double seconds) {
    const auto& script = m_options.script;
    while (m_scriptStep < script.size()) {
        const ScriptPhase phase = script[m_scriptStep].phase;
        if (phase == ScriptPhase::teleport) {
            SimObject& u = user();
            lf_moveBy(u.latitudeDeg, u.longitudeDeg, u.headingRad, m_options.teleportDistanceNm);
            ++m_scriptStep;
            m_listener.positionChanged();
        } else if (phase == ScriptPhase::flightLoad) {
            ++m_scriptStep;
            setFlightRunning(false);
            m_listener.flightLoaded(m_options.flightFile);
            placeUserAtStart();
            m_motion = ScriptPhase::parked;
            setFlightRunning(true);
        } else {
            m_motion = phase;
            break;
        }
    }
    move(m_motion, seconds);
    if (m_scriptStep < script.size()) {
        m_stepSeconds += seconds;
        if (m_stepSeconds >= script[m_scriptStep].seconds) {
            ++m_scriptStep;
            m_stepSeconds = 0.0;
        }
    }
}

void World::move(ScriptPhase motion, double seconds) {
    SimObject& u = user();
    const double onGroundAltitude = m_options.groundAltitudeFt + u.staticCgToGroundFt;
    const double climbFps = 2000.0 / 60.0;
    switch (motion) {
        case ScriptPhase::parked:
            u.trueAirspeedKt = 0.0;
            u.verticalSpeedFps = 0.0;
            u.altitudeFt = onGroundAltitude;
            u.pitchRad = u.staticPitchRad;
            u.lights = kLightNav;
            break;
        case ScriptPhase::taxi:
            u.trueAirspeedKt = 15.0;
            u.verticalSpeedFps = 0.0;
            u.altitudeFt = onGroundAltitude;
            u.pitchRad = u.staticPitchRad;
            u.lights = kLightNav | kLightBeacon | kLightTaxi;
            u.enginesRunning = true;
            break;
        case ScriptPhase::takeOff:
            u.trueAirspeedKt = std::min(u.trueAirspeedKt + 4.0 * seconds, 170.0);
            if (u.trueAirspeedKt >= 140.0) {
                u.verticalSpeedFps = climbFps;
                u.pitchRad = 0.15;
                u.altitudeFt += climbFps * seconds;
            } else {
                u.verticalSpeedFps = 0.0;
                u.altitudeFt = onGroundAltitude;
            }
            u.lights = kLightNav | kLightBeacon | kLightLanding | kLightStrobe;
            u.enginesRunning = true;
            break;
        case ScriptPhase::cruise:
            u.trueAirspeedKt = std::min(u.trueAirspeedKt + 3.0 * seconds, 250.0);
            if (u.altitudeFt < m_options.cruiseAltitudeFt) {
                u.verticalSpeedFps = climbFps;
                u.altitudeFt = std::min(u.altitudeFt + climbFps * seconds, m_options.cruiseAltitudeFt);
                u.pitchRad = 0.08;
            } else {
                u.verticalSpeedFps = 0.0;
                u.pitchRad = 0.03;
            }
            u.lights = kLightNav | kLightBeacon | kLightStrobe;
            u.gearDown = false;
            u.enginesRunning = true;
            break;
        case ScriptPhase::teleport:
        case ScriptPhase::flightLoad:
            break;
    }
    lf_moveBy(u.latitudeDeg, u.longitudeDeg, u.headingRad, u.trueAirspeedKt * seconds / 3600.0);
}

bool World::titleKnown(std::string_view title) const {
    if (title.empty()) {
        return false;
    }
    return !m_options.knownTitles || m_knownTitles.count(lowerAscii(title)) > 0;
}

void World::requestCreation(int clientId, std::uint32_t sendId, std::uint32_t requestId,
                            std::string_view title, std::string_view tailNumber,
                            const sc::InitPosition& position) {
    PendingCreation creation;
    creation.clientId = clientId;
    creation.sendId = sendId;
    creation.requestId = requestId;
    creation.dueFrame = m_frame + static_cast<std::uint64_t>(std::max(m_options.creationDelayFrames, 0));
    creation.title = title;
    creation.tailNumber = tailNumber;
    creation.position = position;
    if (m_refuseNext > 0) {
        --m_refuseNext;
        creation.refused = true;
        creation.reason = "refused on demand";
    } else if (!titleKnown(title)) {
        creation.refused = true;
        creation.reason = "unknown title";
    } else if (!lf_validPosition(position)) {
        creation.refused = true;
        creation.reason = "bad position";
        addAnomaly(0, "bad position",
                   fmt::format("creation of \"{}\" at {}, {}, {} ft", creation.tailNumber, position.latitude,
                               position.longitude, position.altitude));
    }
    m_pending.push_back(std::move(creation));
}

void World::createDue() {
    if (m_pending.empty()) {
        return;
    }
    std::vector<PendingCreation> due;
    auto split = std::stable_partition(m_pending.begin(), m_pending.end(),
                                       [&](const PendingCreation& c) { return c.dueFrame > m_frame; });
    std::move(split, m_pending.end(), std::back_inserter(due));
    m_pending.erase(split, m_pending.end());
    for (auto& creation : due) {
        if (creation.refused) {
            addRefusal(creation, creation.reason);
            m_listener.creationFailed(creation.clientId, creation.sendId,
                                      sc::SimException::createObjectFailed);
            continue;
        }
        if (m_objects.size() - 1 >= m_options.maxAiObjects) {
            addRefusal(creation, "too many objects");
            m_listener.creationFailed(creation.clientId, creation.sendId, sc::SimException::tooManyObjects);
            continue;
        }
        SimObject object;
        object.id = m_nextId++;
        object.owner = creation.clientId;
        object.title = std::move(creation.title);
        object.atcId = std::move(creation.tailNumber);
        const sc::InitPosition& p = creation.position;
        object.staticCgToGroundFt = m_options.staticCgToGroundFt;
        object.staticPitchRad = m_options.staticPitchRad;
        object.latitudeDeg = p.latitude;
        object.longitudeDeg = p.longitude;
        object.altitudeFt =
            p.onGround != 0 ? m_options.groundAltitudeFt + object.staticCgToGroundFt : p.altitude;
        object.pitchRad = p.pitch * kDegree;
        object.bankRad = p.bank * kDegree;
        object.headingRad = p.heading * kDegree;
        object.trueAirspeedKt = static_cast<double>(p.airspeed);
        object.createdFrame = m_frame;
        const auto [it, inserted] = m_objects.emplace(object.id, std::move(object));
        m_listener.objectAdded(it->second);
        m_listener.objectCreated(creation.clientId, creation.requestId, it->second);
    }
}

std::uint32_t World::addObject(sc::SimObjectType type, std::string_view title, std::string_view atcId,
                               double latitudeDeg, double longitudeDeg, double altitudeFt,
                               double headingDeg) {
    SimObject object;
    object.id = m_nextId++;
    object.type = type;
    object.title = title.substr(0, sc::kMaxTextSize);
    object.atcId = atcId.substr(0, sc::kMaxTextSize);
    object.latitudeDeg = latitudeDeg;
    object.longitudeDeg = longitudeDeg;
    object.altitudeFt = altitudeFt;
    object.headingRad = headingDeg * kDegree;
    object.staticCgToGroundFt = m_options.staticCgToGroundFt;
    object.staticPitchRad = m_options.staticPitchRad;
    object.createdFrame = m_frame;
    const std::uint32_t id = object.id;
    const auto [it, inserted] = m_objects.emplace(id, std::move(object));
    m_listener.objectAdded(it->second);
    return id;
}

sc::SimException World::release(std::uint32_t objectId) {
    SimObject* object = find(objectId);
    if (object == nullptr) {
        return sc::SimException::unrecognizedId;
    }
    if (object->user) {
        return sc::SimException::operationInvalidForObjectType;
    }
    object->released = true;
    return sc::SimException::none;
}

sc::SimException World::remove(std::uint32_t objectId) {
    const auto it = m_objects.find(objectId);
    if (it == m_objects.end()) {
        return sc::SimException::unrecognizedId;
    }
    if (it->second.user) {
        return sc::SimException::operationInvalidForObjectType;
    }
    const SimObject removed = std::move(it->second);
    m_objects.erase(it);
    m_listener.objectRemoved(removed);
    return sc::SimException::none;
}

sc::SimException World::setFlightPlan(std::uint32_t objectId, std::string_view path) {
    SimObject* object = find(objectId);
    if (object == nullptr) {
        return sc::SimException::unrecognizedId;
    }
    if (object->user || object->type != sc::SimObjectType::aircraft) {
        return sc::SimException::operationInvalidForObjectType;
    }
    // A plan is taken when it can be read and is a flight plan document; the rest of it is not looked at.
    std::ifstream file{std::string(path), std::ios::binary};
    std::string head(64 * 1024, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    if (head.find("<FlightPlan.FlightPlan>") == std::string::npos) {
        return sc::SimException::loadFlightPlanFailed;
    }
    object->flightPlan = path;
    return sc::SimException::none;
}

void World::removeObjectsOf(int clientId) {
    std::erase_if(m_pending, [&](const PendingCreation& c) { return c.clientId == clientId; });
    std::vector<std::uint32_t> ids;
    for (const auto& [id, object] : m_objects) {
        if (object.owner == clientId && !object.user) {
            ids.push_back(id);
        }
    }
    for (const auto id : ids) {
        remove(id);
    }
    m_removedWithClient += ids.size();
}

void World::applySet(SimObject& object, std::span<const SetValue> values) {
    const double latitude = object.latitudeDeg;
    const double longitude = object.longitudeDeg;
    const double altitude = object.altitudeFt;
    unsigned moved = 0;
    for (const auto& value : values) {
        moved |= value.variable->heldBy;
        if (!std::isfinite(value.value)) {
            // Kept out of the world, so that every later answer stays a number.
            addAnomaly(object.id, "non-finite",
                       fmt::format("{} set to {}", value.variable->name, value.value));
            continue;
        }
        value.variable->set(object, value.value, value.index);
    }
    ++object.sets;
    if (!object.released) {
        addAnomaly(object.id, "not released",
                   object.user ? "set on the user aircraft" : "set before AIReleaseControl");
    }
    // An AI object that is not frozen goes on flying itself between two sets.
    const unsigned frozen = (object.freezeLatLon ? kFreezeLatLon : 0u) |
                            (object.freezeAltitude ? kFreezeAltitude : 0u) |
                            (object.freezeAttitude ? kFreezeAttitude : 0u);
    if (!object.user && (moved & ~frozen) != 0) {
        addAnomaly(object.id, "not frozen", lf_notFrozenText(moved & ~frozen));
    }
    const double distanceNm = lf_distanceNm(latitude, longitude, object.latitudeDeg, object.longitudeDeg);
    const double climbFt = std::abs(object.altitudeFt - altitude);
    if (distanceNm > m_options.jumpDistanceNm || climbFt > m_options.jumpAltitudeFt) {
        addAnomaly(object.id, "jump", fmt::format("{:.2f} nm and {:.0f} ft in one set", distanceNm, climbFt));
    }
}

bool World::isKnownClientEvent(std::string_view upperCaseName) {
    return std::any_of(std::begin(kLightEvents), std::end(kLightEvents),
                       [&](const LightEvent& e) { return e.name == upperCaseName; }) ||
           std::find(std::begin(kOtherEvents), std::end(kOtherEvents), upperCaseName) !=
               std::end(kOtherEvents);
}

void World::applyClientEvent(SimObject& object, std::string_view eventName, std::uint32_t data) {
    for (const auto& light : kLightEvents) {
        if (light.name == eventName) {
            object.lights = data != 0 ? object.lights | light.bit : object.lights & ~light.bit;
            return;
        }
    }
    if (eventName == "ALL_LIGHTS_TOGGLE") {
        object.lights ^= kAllLights;
    } else if (eventName == "FREEZE_LATITUDE_LONGITUDE_SET") {
        object.freezeLatLon = data != 0;
    } else if (eventName == "FREEZE_ALTITUDE_SET") {
        object.freezeAltitude = data != 0;
    } else if (eventName == "FREEZE_ATTITUDE_SET") {
        object.freezeAttitude = data != 0;
    } else if (eventName == "FLAPS_SET") {
        object.flapsPercent = lf_axisPercent(data);
    } else if (eventName == "SPOILERS_SET") {
        object.spoilersPercent = lf_axisPercent(data);
    } else if (eventName == "GEAR_SET") {
        object.gearDown = data != 0;
    } else if (eventName == "ENGINE_AUTO_START") {
        object.enginesRunning = true;
    } else if (eventName == "ENGINE_AUTO_SHUTDOWN") {
        object.enginesRunning = false;
    } else if (eventName == "THROTTLE_SET") {
        object.throttlePercent.fill(lf_axisPercent(data));
    }
}

void World::setFlightRunning(bool running) {
    if (running != m_flightRunning) {
        m_flightRunning = running;
        m_listener.flightRunningChanged(running);
    }
}

void World::addAnomaly(std::uint32_t objectId, std::string kind, std::string detail) {
    ++m_anomalyCount;
    m_anomalies.push_back(Anomaly{m_frame, objectId, std::move(kind), std::move(detail)});
    while (m_anomalies.size() > m_options.keptRecords) {
        m_anomalies.pop_front();
    }
}

void World::addRefusal(const PendingCreation& creation, std::string reason) {
    ++m_refusalCount;
    m_refusals.push_back(Refusal{m_frame, creation.clientId, creation.sendId, creation.title,
                                 creation.tailNumber, std::move(reason)});
    while (m_refusals.size() > m_options.keptRecords) {
        m_refusals.pop_front();
    }
}

nlohmann::json World::toJson() const {
    using nlohmann::json;
    const ZuluTime time = zulu();
    json objects = json::array();
    for (const auto& [id, o] : m_objects) {
        json lights = {
            {"nav", (o.lights & kLightNav) != 0},         {"beacon", (o.lights & kLightBeacon) != 0},
            {"landing", (o.lights & kLightLanding) != 0}, {"taxi", (o.lights & kLightTaxi) != 0},
            {"strobes", (o.lights & kLightStrobe) != 0},  {"logo", (o.lights & kLightLogo) != 0},
            {"cabin", (o.lights & kLightCabin) != 0},
        };
        objects.push_back({
            {"id", id},
            {"type", lf_typeName(o.type)},
            {"user", o.user},
            {"owner", o.owner},
            {"title", o.title},
            {"atcId", o.atcId},
            {"atcModel", o.atcModel},
            {"latitudeDeg", o.latitudeDeg},
            {"longitudeDeg", o.longitudeDeg},
            {"altitudeFt", o.altitudeFt},
            {"altitudeAboveGroundFt", altitudeAboveGroundFt(o)},
            {"onGround", onGround(o)},
            {"pitchRad", o.pitchRad},
            {"bankRad", o.bankRad},
            {"headingRad", o.headingRad},
            {"verticalSpeedFps", o.verticalSpeedFps},
            {"trueAirspeedKt", o.trueAirspeedKt},
            {"released", o.released},
            {"frozen",
             {{"latLon", o.freezeLatLon}, {"altitude", o.freezeAltitude}, {"attitude", o.freezeAttitude}}},
            {"lights", lights},
            {"lightStates", o.lights},
            {"flapsPercent", o.flapsPercent},
            {"spoilersPercent", o.spoilersPercent},
            {"gearDown", o.gearDown},
            {"throttlePercent", o.throttlePercent},
            {"enginesRunning", o.enginesRunning},
            {"flightPlan", o.flightPlan},
            {"sets", o.sets},
            {"createdFrame", o.createdFrame},
        });
    }
    json anomalies = json::array();
    for (const auto& a : m_anomalies) {
        anomalies.push_back(
            {{"frame", a.frame}, {"objectId", a.objectId}, {"kind", a.kind}, {"detail", a.detail}});
    }
    json refusals = json::array();
    for (const auto& r : m_refusals) {
        refusals.push_back({{"frame", r.frame},
                            {"client", r.clientId},
                            {"sendId", r.sendId},
                            {"title", r.title},
                            {"tailNumber", r.tailNumber},
                            {"reason", r.reason}});
    }
    return {
        {"frame", m_frame},
        {"simSeconds", m_seconds},
        {"zulu", {{"year", time.year}, {"dayOfYear", time.dayOfYear}, {"secondsOfDay", time.secondsOfDay}}},
        {"flightRunning", m_flightRunning},
        {"userMotion", phaseName(m_motion)},
        {"scriptStep", m_scriptStep},
        {"objects", objects},
        {"pendingCreations", m_pending.size()},
        {"anomalyCount", m_anomalyCount},
        {"anomalies", anomalies},
        {"refusalCount", m_refusalCount},
        {"refusals", refusals},
        {"removedWithClient", m_removedWithClient},
    };
}

}  // namespace orv::simulator
