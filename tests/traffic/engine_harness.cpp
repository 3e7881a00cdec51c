#include "traffic/engine_harness.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "core/version.h"
#include "fleet/engine_messages.h"
#include "fleet/sim_queues.h"
#include "platform/simconnect/local_socket.h"
#include "traffic/services.h"
#include "traffic/sim_client.h"
#include "traffic/sim_link.h"

namespace orv::test {

namespace {

constexpr double kReportEpoch = 1.7e9;  // seconds since 1970 of a track's first report
constexpr double kDefaultCgFt = 8.0;
constexpr double kDefaultStaticPitch = 0.7 * kDegreesToRadians;
constexpr double kGroundToleranceFt = 0.5;
// At 100 ticks a second this is 3600 kt, so it catches jumps and not fast flight.
constexpr double kMaxMoveNmPerTick = 0.01;

// fmod keeps the sign of its argument, hence the correction: -90 gives 270, and 360 gives 0.
double lf_wrapDegrees(double deg) {
    double d = std::fmod(deg, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}

// A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees the same metres
// east make twice the change in degrees. One correction by 360 is enough for the small offsets of
// the jitter; the poles themselves are not catered for.
GeoPosition lf_offsetMetres(const GeoPosition& p, double northM, double eastM) {
    const double lat = p.latitude + northM / kMetresPerDegreeLat;
    double lon = p.longitude + eastM / (kMetresPerDegreeLat * std::cos(p.latitude * kDegreesToRadians));
    if (lon > 180.0) {
        lon -= 360.0;
    } else if (lon < -180.0) {
        lon += 360.0;
    }
    return {lat, lon};
}

}  // namespace

// ---- TrackBuilder ---------------------------------------------------------------------------------------

TrackBuilder::TrackBuilder(AircraftKey hexId, std::string callsign, std::string type)
    : m_hexId(hexId), m_callsign(std::move(callsign)), m_type(std::move(type)) {}

// An altitude of 0 means on the ground, here and in the legs that follow.
TrackBuilder& TrackBuilder::startAt(GeoPosition position, double courseDeg, double altitudeFt) {
    m_position = position;
    m_courseDeg = courseDeg;
    m_altitudeFt = altitudeFt;
    return *this;
}

TrackBuilder& TrackBuilder::route(std::string origin, std::string destination) {
    m_origin = std::move(origin);
    m_destination = std::move(destination);
    return *this;
}

TrackBuilder& TrackBuilder::registration(std::string registration) {
    m_registration = std::move(registration);
    return *this;
}

// The altitude from which a leg climbs when it leaves the ground. Reports on the ground carry 0
// whatever the elevation.
TrackBuilder& TrackBuilder::groundElevation(double altitudeFt) {
    m_groundFt = altitudeFt;
    return *this;
}

// Must be above 0, since the report loops of the legs advance by it and would otherwise not end.
// The next report is already fixed, so a new interval counts from the one after it.
TrackBuilder& TrackBuilder::every(double seconds) {
    m_interval = seconds;
    return *this;
}

// Changes the speed at once; straight() would otherwise ramp up or down from the old one over its
// whole leg.
TrackBuilder& TrackBuilder::atSpeed(double speedKt) {
    m_speedKt = speedKt;
    return *this;
}

// While off, the track flies on and its points are stored, but build() leaves them out: a gap in
// the reception.
TrackBuilder& TrackBuilder::reported(bool on) {
    m_reported = on;
    return *this;
}

// An empty heading makes the following reports come without one. The rate is applied once per
// report, multiplied by the interval.
TrackBuilder& TrackBuilder::noseHeading(std::optional<double> headingDeg, double changeDegPerSecond) {
    m_noseDeg = headingDeg;
    m_noseRate = changeDegPerSecond;
    return *this;
}

TrackBuilder& TrackBuilder::jitter(double metres, std::uint32_t seed) {
    m_jitterM = metres;
    m_jitterSeed = seed;
    return *this;
}

// With 3, the third, sixth and ninth reports repeat the position of the one before them; 0 turns
// it off.
TrackBuilder& TrackBuilder::repeatEvery(int n) {
    m_repeatEvery = n;
    return *this;
}

// The time is in seconds of the track, not in ticks. Reports from that moment on carry the new
// callsign and registration under the same hex id.
TrackBuilder& TrackBuilder::identityChangeAt(double seconds, std::string callsign, std::string registration) {
    m_identityChangeTime = seconds;
    m_newCallsign = std::move(callsign);
    m_newRegistration = std::move(registration);
    return *this;
}

void TrackBuilder::addPoint(double verticalFpm) {
    Point p;
    p.time = m_time;
    p.position = m_position;
    // Anything at or below 0 is reported as exactly 0, the mark of the ground, and then also
    // without vertical speed.
    p.altitudeFt = m_altitudeFt <= 0.0 ? 0.0 : m_altitudeFt;
    p.speedKt = m_speedKt;
    p.courseDeg = lf_wrapDegrees(m_courseDeg);
    p.verticalFpm = p.altitudeFt == 0.0 ? 0.0 : verticalFpm;
    p.trueHeadingDeg = m_noseDeg;
    p.reported = m_reported;
    m_points.push_back(p);
    if (m_noseDeg) {
        m_noseDeg = lf_wrapDegrees(*m_noseDeg + m_noseRate * m_interval);
    }
}

// Flies a leg on one course, with speed and altitude changing evenly from their present values to
// the given ones. Without an altitude the leg is level. State carries over to the next leg, so the
// order of the calls is the track.
TrackBuilder& TrackBuilder::straight(double seconds, double speedKt, std::optional<double> courseDeg,
                                     std::optional<double> altitudeFt) {
    if (courseDeg) {
        m_courseDeg = *courseDeg;
    }
    // A leg without duration only sets the course; going on would divide by zero in the
    // interpolation.
    if (seconds <= 0.0) {
        return *this;
    }
    if (altitudeFt && *altitudeFt == 0.0) {
        m_altitudeFt = 0.0;  // a ground leg is on the ground from its start
    } else if (m_altitudeFt == 0.0 && altitudeFt) {
        m_altitudeFt = m_groundFt;  // leaving the ground
    }
    const double startTime = m_time;
    const double endTime = m_time + seconds;
    const double v0 = m_speedKt;
    const double a0 = m_altitudeFt;
    const double a1 = altitudeFt.value_or(m_altitudeFt);
    const double verticalFpm = seconds > 0.0 ? (a1 - a0) / seconds * 60.0 : 0.0;
    const auto speedAt = [&](double t) { return v0 + (speedKt - v0) * (t - startTime) / seconds; };
    const auto moveTo = [&](double t) {
        // The mean of the speeds at both ends is exact for an evenly changing speed. From 100 to
        // 200 kt in 10 s, the first second runs from 100 to 110 kt and covers 105 / 3600 nm. It
        // reads m_time as the start of the step, so m_time is moved on last.
        const double distanceNm = (speedAt(m_time) + speedAt(t)) / 2.0 * (t - m_time) / 3600.0;
        m_position =
            gf_destinationPoint(m_position, m_courseDeg * kDegreesToRadians, distanceNm * kFeetPerNm);
        m_altitudeFt = a0 + (a1 - a0) * (t - startTime) / seconds;
        m_speedKt = speedAt(t);
        m_time = t;
    };
    // A report due exactly at the end belongs to this leg; the next one is then already beyond it,
    // so the following leg does not repeat it.
    while (m_nextReport <= endTime) {
        moveTo(m_nextReport);
        addPoint(verticalFpm);
        m_nextReport += m_interval;
    }
    // Flies the remainder after the last report, then sets the end values exactly so that rounding
    // does not build up from leg to leg.
    moveTo(endTime);
    m_speedKt = speedKt;
    m_altitudeFt = a1;
    return *this;
}

// Flies to a target at constant speed, the duration following from the distance: 100 nm at 400 kt
// take 900 s. The speed must be above 0.
TrackBuilder& TrackBuilder::greatCircleTo(GeoPosition target, double speedKt,
                                          std::optional<double> altitudeFt) {
    m_speedKt = speedKt;
    if (altitudeFt && *altitudeFt == 0.0) {
        m_altitudeFt = 0.0;
    } else if (m_altitudeFt == 0.0 && altitudeFt) {
        m_altitudeFt = m_groundFt;
    }
    const double seconds = gf_distanceNm(m_position, target) / speedKt * 3600.0;
    const double startTime = m_time;
    const double endTime = m_time + seconds;
    const double a0 = m_altitudeFt;
    const double a1 = altitudeFt.value_or(m_altitudeFt);
    const double verticalFpm = seconds > 0.0 ? (a1 - a0) / seconds * 60.0 : 0.0;
    const auto moveTo = [&](double t) {
        const double distanceNm = speedKt * (t - m_time) / 3600.0;
        // The course along a great circle changes, so it is taken anew at each report. At the
        // target itself there is no bearing, and the last course is kept.
        if (gf_distanceNm(m_position, target) > 1e-9) {
            m_courseDeg = gf_initialBearing(m_position, target) * kRadiansToDegrees;
        }
        m_position =
            gf_destinationPoint(m_position, m_courseDeg * kDegreesToRadians, distanceNm * kFeetPerNm);
        // The lower bound avoids 0 / 0 when the track already stands at the target.
        m_altitudeFt = a0 + (a1 - a0) * (t - startTime) / std::max(seconds, 1e-9);
        m_time = t;
    };
    while (m_nextReport <= endTime) {
        moveTo(m_nextReport);
        addPoint(verticalFpm);
        m_nextReport += m_interval;
    }
    moveTo(endTime);
    // Lands exactly on the target, whatever small error the steps have gathered.
    m_position = target;
    m_altitudeFt = a1;
    return *this;
}

// Stands still from the first moment, without braking, while the reports go on with the same
// position.
TrackBuilder& TrackBuilder::stop(double seconds) {
    m_speedKt = 0.0;
    const double endTime = m_time + seconds;
    while (m_nextReport <= endTime) {
        m_time = m_nextReport;
        addPoint(0.0);
        m_nextReport += m_interval;
    }
    m_time = endTime;
    return *this;
}

// Turns the stored points into reports and changes nothing in the builder, so one track can be
// built again for another start tick with the same result.
std::vector<TimedReport> TrackBuilder::build(std::int64_t startTick) const {
    std::vector<TimedReport> out;
    // Made anew from the seed in each call; that is what makes the jitter repeatable.
    std::mt19937 noise(m_jitterSeed);
    std::uniform_real_distribution<double> offset(-m_jitterM, m_jitterM);
    std::optional<GeoPosition> previous;
    int index = 0;
    for (const Point& p : m_points) {
        if (!p.reported) {
            continue;
        }
        GeoPosition position = p.position;
        if (m_jitterM > 0.0) {
            // Two statements rather than two arguments of one call, whose order of evaluation is
            // not fixed: the offsets would otherwise depend on the compiler.
            const double north = offset(noise);
            const double east = offset(noise);
            position = lf_offsetMetres(position, north, east);
        }
        // Counts only points that are reported, starting at 1, so a gap does not shift which
        // reports repeat.
        ++index;
        // Only the position is repeated; time, speed and altitude are still those of the new
        // point. The first report has nothing to repeat.
        if (m_repeatEvery > 0 && previous && index % m_repeatEvery == 0) {
            position = *previous;
        }
        previous = position;

        TimedReport timed;
        // There are 100 ticks to the second. Rounding matters: 0.29 * 100 is slightly below 29 in
        // floating point, and truncation would give 28.
        timed.receptionTick = startTick + std::llround(p.time * 100.0);
        TrafficReport& r = timed.report;
        const bool changed = m_identityChangeTime && p.time >= *m_identityChangeTime;
        r.type = m_type;
        r.origin = m_origin;
        r.destination = m_destination;
        r.callsign = changed ? m_newCallsign : m_callsign;
        r.registration = changed ? m_newRegistration : m_registration;
        r.hexId = m_hexId;
        r.reportTime = kReportEpoch + p.time;
        PositionSample& s = r.sample;
        s.lat = position.latitude;
        s.lon = position.longitude;
        s.altitude = p.altitudeFt;
        s.airborne = p.altitudeFt != 0.0;
        s.groundSpeed = p.speedKt;
        s.track = p.courseDeg;
        s.verticalSpeed = p.verticalFpm;
        // The same as the ground speed, so the tracks fly without wind.
        s.trueAirspeed = p.speedKt;
        if (p.trueHeadingDeg) {
            double rad = *p.trueHeadingDeg * kDegreesToRadians;
            // North goes out as 2 pi and not as 0, so a heading wrapped to [0, 360) degrees ends
            // up in (0, 2 pi].
            if (rad <= 0.0) {
                rad += kTwoPi;
            }
            s.trueHeading = rad;
            s.hasTrueHeading = true;
        }
        // The sample falls due a fixed delay after its reception, not at the time it was received.
        s.dueTick = timed.receptionTick + kReportDelayTicks;
        out.push_back(std::move(timed));
    }
    return out;
}

// ---- EngineSimModel --------------------------------------------------------------------------------------

EngineSimModel::EngineSimModel(double groundElevationFt) : m_elevationFt(groundElevationFt) {}

EngineSimModel::~EngineSimModel() = default;

// Looked up by aircraft type when an object is created, so it has to be set before the creation
// request is taken; existing objects keep their values.
void EngineSimModel::setModel(const std::string& type, double cgFt, double pitchRad) {
    m_models[type] = {cgFt, pitchRad};
}

// Takes everything the engine has queued for the simulator: positions, events, creations and
// removals, in that order.
void EngineSimModel::frame() {
    // If the lock is taken, the whole frame is skipped. The queues and the pending answers stay as
    // they are for the next one.
    std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    // What was noted before this frame becomes ready now, and what this frame adds below waits for
    // the next. A creation is thus confirmed one frame after it was taken, not in the same one.
    m_ready.insert(m_ready.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    const std::int64_t tick = g_tick.load();
    for (const PositionUpdate& p : *g_simPositionSend) {
        // Ids up to that of the user's own object are not traffic and are passed over.
        if (p.objectId <= g_userObjectId.load()) {
            continue;
        }
        const auto object = m_objects.find(p.objectId);
        if (object != m_objects.end() && !object->second.removed) {
            object->second.position = p;
        }
    }
    g_simPositionSend->clear();
    // Kept for the tests with their tick, even when the object is unknown or already removed.
    for (const EventCommand& e : g_simEvents) {
        m_events.push_back({tick, e.objectId, e.eventId, e.data});
    }
    g_simEvents.clear();
    for (const CreateRequest& c : g_simCreates) {
        if (m_refusedTitles.contains(std::string(c.liveryTitle))) {
            // No object comes into being, so the answer has only the key to name the aircraft.
            m_pending.push_back({Answer::Kind::refused, 0, c.key});
            continue;
        }
        SimObject object;
        object.objectId = m_nextObjectId++;
        object.key = c.key;
        object.callsign = c.callsign;
        object.title = std::string(c.liveryTitle);
        object.createdTick = tick;
        object.position.lat = c.initPosition.latitude;
        object.position.lon = c.initPosition.longitude;
        object.position.altitude = c.initPosition.altitude;
        // The request gives its angles in degrees, while position updates and the model use
        // radians.
        object.position.pitch = c.initPosition.pitch * kDegreesToRadians;
        object.position.bank = c.initPosition.bank * kDegreesToRadians;
        object.position.heading = c.initPosition.heading * kDegreesToRadians;
        // Kept apart because the next position update overwrites the heading in the position.
        object.initialHeadingRad = object.position.heading;
        object.position.objectId = object.objectId;
        object.cgFt = kDefaultCgFt;
        object.staticPitch = kDefaultStaticPitch;
        // Static aircraft, and live ones of a type without an entry, keep the default values.
        const auto live = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                       [&](const LiveAircraft& a) { return a.key == c.key; });
        if (live != g_liveAircraft.end()) {
            const auto model = m_models.find(live->type);
            if (model != m_models.end()) {
                object.cgFt = model->second.first;
                object.staticPitch = model->second.second;
            }
        }
        // The object exists from here on even when its confirmation is withheld; the engine just
        // does not hear of it yet.
        m_objects[object.objectId] = object;
        (m_withholdConfirmations ? m_withheld : m_pending)
            .push_back({Answer::Kind::created, object.objectId, c.key});
    }
    g_simCreates.clear();
    for (const std::uint32_t id : g_simRemovals) {
        const auto object = m_objects.find(id);
        if (object != m_objects.end() && !object->second.removed) {
            // Marked and not erased, so that events and ticks can still be looked up afterwards. A
            // second removal of the same id gets no answer.
            object->second.removed = true;
            object->second.removedTick = tick;
            m_pending.push_back({Answer::Kind::removed, id});
        }
    }
    g_simRemovals.clear();
}

double EngineSimModel::aglOf(const SimObject& object) const {
    return object.position.altitude - m_elevationFt;
}

bool EngineSimModel::onGround(const SimObject& object) const {
    // The altitude is that of the centre of gravity. Above ground at 1400 ft with 8 ft of centre
    // of gravity, 1408 ft is on the ground and 1409 ft is not.
    return aglOf(object) <= object.cgFt + kGroundToleranceFt;
}

// Posts the ready answers as engine messages. They are only queued by this; the engine acts on
// them when it drains its messages.
void EngineSimModel::dispatch() {
    std::vector<Answer> ready;
    ready.swap(m_ready);
    for (const Answer& answer : ready) {
        const auto object = m_objects.find(answer.objectId);
        switch (answer.kind) {
            case Answer::Kind::created:
                // Static and live aircraft share one range of keys, split at this limit; the kind
                // of message has to follow from the key.
                if (answer.key <= kLastStaticCreateKey) {
                    gf_postEngineMessage({answer.objectId, answer.key, 0, kMsgStaticCreated, 0.0, 0.0});
                } else {
                    // A live aircraft is also told its height above the ground. The lookup finds
                    // the object because entries stay in the map after a removal.
                    gf_postEngineMessage(
                        {answer.objectId, answer.key, 0, kMsgLiveCreated, 0.0, aglOf(object->second)});
                }
                break;
            case Answer::Kind::refused:
                gf_postEngineMessage({0, answer.key, 0, kMsgCreateFailed, 0.0, 0.0});
                break;
            case Answer::Kind::removed:
                gf_postEngineMessage({answer.objectId, 0, 0, kMsgObjectRemoved, 0.0, 0.0});
                break;
            case Answer::Kind::staticCg:
                // An object removed between the request and the answer gets none.
                if (object != m_objects.end() && !object->second.removed) {
                    gf_postEngineMessage({answer.objectId, 0, 0, kMsgStaticCg, object->second.cgFt,
                                          object->second.staticPitch});
                }
                break;
            case Answer::Kind::inRange:
                // One request yields a message for each object at or below 2500 ft above the
                // ground, with positions as they are now and not as they were at the request.
                for (const auto& [id, o] : m_objects) {
                    if (o.removed || aglOf(o) > 2500.0) {
                        continue;
                    }
                    gf_postEngineMessage(
                        {id, onGround(o) ? 1U : 0U, 0, kMsgNearGround, m_elevationFt, aglOf(o)});
                }
                break;
        }
    }
}

void EngineSimModel::withholdConfirmations(bool withhold) {
    m_withholdConfirmations = withhold;
    if (!withhold) {
        // Released confirmations join the pending answers in their old order and so reach the
        // engine after the next frame.
        m_pending.insert(m_pending.end(), m_withheld.begin(), m_withheld.end());
        m_withheld.clear();
    }
}

// Called from calls the engine makes to the simulator, to show that the message mutex is not held
// meanwhile. One busy moment clears the flag, and nothing here sets it again.
void EngineSimModel::noteMessageMutex() {
    if (g_engineMessageMutex.try_lock()) {
        g_engineMessageMutex.unlock();
    } else {
        m_messageMutexWasFree = false;
    }
}

// Makes an object the engine never requested, as a late or doubled creation would. It is marked
// unasked so that the observer does not count it as a duplicate, and its confirmation is not
// subject to withholding.
std::uint32_t EngineSimModel::createObjectFor(AircraftKey key, const std::string& callsign) {
    SimObject object;
    object.objectId = m_nextObjectId++;
    object.key = key;
    object.callsign = callsign;
    object.unasked = true;
    object.createdTick = g_tick.load();
    object.cgFt = kDefaultCgFt;
    object.staticPitch = kDefaultStaticPitch;
    object.position.objectId = object.objectId;
    m_objects[object.objectId] = object;
    m_pending.push_back({Answer::Kind::created, object.objectId, key});
    return object.objectId;
}

std::size_t EngineSimModel::liveObjectsOf(AircraftKey key) const {
    return static_cast<std::size_t>(std::count_if(m_objects.begin(), m_objects.end(), [&](const auto& entry) {
        return entry.second.key == key && !entry.second.removed;
    }));
}

std::size_t EngineSimModel::objectsInSim() const {
    return static_cast<std::size_t>(std::count_if(m_objects.begin(), m_objects.end(),
                                                  [](const auto& entry) { return !entry.second.removed; }));
}

// The last match wins, removed objects included, so it can name an object that has gone. 0 means
// that the key never had one.
std::uint32_t EngineSimModel::objectOf(AircraftKey key) const {
    std::uint32_t found = 0;
    for (const auto& [id, o] : m_objects) {
        if (o.key == key) {
            found = id;
        }
    }
    return found;
}

// Matched through the object's key, so the events of an earlier object of the same aircraft are
// included, in the order they were sent.
std::vector<SentEvent> EngineSimModel::eventsOf(AircraftKey key) const {
    std::vector<SentEvent> out;
    for (const SentEvent& e : m_events) {
        const auto object = m_objects.find(e.objectId);
        if (object != m_objects.end() && object->second.key == key) {
            out.push_back(e);
        }
    }
    return out;
}

platform::simconnect::Result EngineSimModel::setSpoilersThrottles(std::uint32_t objectId,
                                                                  const SpoilersThrottles& values) {
    noteMessageMutex();
    m_directSets.push_back({g_tick.load(), objectId, values});
    return platform::simconnect::kOk;
}

platform::simconnect::Result EngineSimModel::requestAircraftInRange(std::uint32_t /*radiusM*/) {
    ++m_rangeRequests;
    // The radius plays no part here. The answer carries no id because it stands for all objects in
    // range.
    m_pending.push_back({Answer::Kind::inRange, 0});
    return platform::simconnect::kOk;
}

platform::simconnect::Result EngineSimModel::requestStaticCg(std::uint32_t objectId) {
    noteMessageMutex();
    m_pending.push_back({Answer::Kind::staticCg, objectId});
    return platform::simconnect::kOk;
}

platform::simconnect::Result EngineSimModel::toggleAllLights(std::uint32_t objectId) {
    noteMessageMutex();
    m_lightToggles.push_back({g_tick.load(), objectId, {}});
    return platform::simconnect::kOk;
}

platform::simconnect::Result EngineSimModel::setFlightPlan(std::uint32_t objectId,
                                                           std::string_view planPath) {
    noteMessageMutex();
    // Recorded before the result is chosen, so a refused plan shows up in the list too.
    m_flightPlans.push_back({g_tick.load(), objectId, std::string(planPath)});
    return m_refuseFlightPlans ? platform::simconnect::kFail : platform::simconnect::kOk;
}

// ---- StandInLink -----------------------------------------------------------------------------------------

StandInLink::StandInLink(const std::filesystem::path& socketPath, simulator::WorldOptions world) {
    namespace sc = platform::simconnect;
    simulator::SimulatorOptions options;
    options.socketPath = socketPath;
    options.world = std::move(world);
    // The server has to exist, and its path has to be set, before the client opens the connection.
    m_simulator = std::make_unique<simulator::Simulator>(std::move(options));
    sc::setServerSocketPath(socketPath);
    if (sc::SimConnect_Open(&m_handle, kProductName, 0) != sc::kOk) {
        throw std::runtime_error("the stand-in simulator does not answer");
    }
    {
        // The handle is shared with the engine's sending side, so it is published under the same
        // mutex that guards its use.
        const std::lock_guard lock(g_simConnectMutex);
        g_hSimConnect = m_handle;
    }
    // The definitions must be in place before the request below, which refers to one of them.
    lf_defineSimData();
    {
        // The second clock, as the run asks for it: its answers tell whether the user is on the ground.
        const std::lock_guard lock(g_simConnectMutex);
        sc::SimConnect_RequestDataOnSimObject(m_handle, kReqUserOnGround, kDefOnGround, sc::kObjectIdUser,
                                              sc::Period::second);
    }
    // One frame at once, so that the first exchange is done before the first tick of a test.
    frame();
}

StandInLink::~StandInLink() {
    namespace sc = platform::simconnect;
    {
        // Withdrawn before the connection is closed, so that nobody picks up a closed handle. The
        // simulator goes after the client, and the path is reset last.
        const std::lock_guard lock(g_simConnectMutex);
        g_hSimConnect = nullptr;
    }
    sc::SimConnect_Close(m_handle);
    m_simulator.reset();
    sc::setServerSocketPath({});
}

void StandInLink::frame() {
    // The pump before the frame lets it see what the engine has sent, and the one after it carries
    // its answers out before they are dispatched.
    m_simulator->pump();
    m_simulator->runFrame();
    m_simulator->pump();
    platform::simconnect::SimConnect_CallDispatch(m_handle, lf_dispatchProc, nullptr);
}

// ---- InvariantObserver -----------------------------------------------------------------------------------

void InvariantObserver::fail(const LiveAircraft& aircraft, const std::string& what) {
    // At most 50 are kept: a broken rule tends to break again at each tick and would bury the
    // first reports.
    if (m_violations.size() < 50) {
        m_violations.push_back(fmt::format("tick {} key {} phase {} state {}: {}", g_tick.load() - 1,
                                           aircraft.key, static_cast<int>(aircraft.phase), aircraft.state,
                                           what));
    }
}

void InvariantObserver::check() {
    // The check runs after the engine's tick, which has already advanced the counter, so one less
    // names the tick that was run.
    const std::int64_t tick = g_tick.load() - 1;
    if (m_sim != nullptr) {
        std::map<AircraftKey, int> objectsPerKey;
        for (const auto& [id, object] : m_sim->objects()) {
            // Comparing with exactly 2 gives one report per key and tick, even if there were three
            // objects. Removed and unasked objects do not count.
            if (!object.removed && !object.unasked && ++objectsPerKey[object.key] == 2 &&
                m_violations.size() < 50) {
                m_violations.push_back(
                    fmt::format("tick {} key {}: two objects in the simulator", tick, object.key));
            }
        }
    }
    for (const LiveAircraft& a : g_liveAircraft) {
        ++m_checked;
        const std::pair<const char*, double> values[] = {
            {"lat", a.lat},
            {"lon", a.lon},
            {"pitch", a.pitch},
            {"bank", a.bank},
            {"heading", a.heading},
            {"altitude", a.altitude},
            {"verticalSpeed", a.verticalSpeed},
            {"trueAirspeed", a.trueAirspeed},
            {"dLat", a.dLat},
            {"dLon", a.dLon},
            {"dPitch", a.dPitch},
            {"dBank", a.dBank},
            {"dHeading", a.dHeading},
            {"dAltitude", a.dAltitude},
            {"turnRate", a.turnRate},
            {"curveParam", a.curveParam},
            {"curveStep", a.curveStep},
            {"segmentCourse", a.segmentCourse},
            {"agl", a.agl},
            {"targetSpeed", a.targetSpeed},
            {"targetVerticalSpeed", a.targetVerticalSpeed},
        };
        for (const auto& [name, value] : values) {
            if (!std::isfinite(value)) {
                fail(a, fmt::format("{} is {}", name, value));
            }
        }
        for (const PositionSample& s : a.samples) {
            if (!std::isfinite(s.lat) || !std::isfinite(s.lon) || !std::isfinite(s.altitude) ||
                !std::isfinite(s.groundSpeed) || !std::isfinite(s.verticalSpeed)) {
                fail(a, "a sample value is not finite");
                break;
            }
        }
        // Written as a negated range so that NaN, for which each comparison is false, fails as
        // well. The same holds for the two checks below.
        if (!(a.heading >= 0.0 && a.heading < kTwoPi)) {
            fail(a, fmt::format("heading {} outside [0, 2 pi)", a.heading));
        }
        if (!(a.lon >= -180.0 && a.lon <= 180.0) || !(a.lat >= -90.0 && a.lat <= 90.0)) {
            fail(a, fmt::format("position {}, {} out of range", a.lat, a.lon));
        }
        if (!(a.curveParam >= 0.0 && a.curveParam <= 0.999999)) {
            fail(a, fmt::format("curve parameter {}", a.curveParam));
        }
        // State 0 may have no samples; in the states 1 to 4 the engine needs at least one to work
        // with.
        if (a.state >= 1 && a.state <= 4 && a.samples.empty()) {
            fail(a, "empty sample queue");
        }
        // The nose may drop to 4 degrees below the horizon during a flare; the tiny margin allows
        // for rounding at that very limit.
        if (a.flareStage != 0 && a.pitch < -4.0 * kDegreesToRadians - 1e-12) {
            fail(a, fmt::format("flare pitch {} degrees", a.pitch * kRadiansToDegrees));
        }
        const bool inSim = a.state == static_cast<std::int32_t>(StaticState::InSim);
        // Only for aircraft that follow a straight segment and move: on a curve, while leaving the
        // stand or at a stationary sample the step does not point at the target.
        if (inSim && !a.hasCurve() && a.phase != kPhaseLeavingStand && !a.samples.empty() &&
            !a.samples.front().stationary && (a.dLat != 0.0 || a.dLon != 0.0)) {
            const PositionSample& target = a.samples.front();
            // Across the date line the plain difference is wrong: from 179.9 to -179.9 it is
            // -359.8 and has to become 0.2.
            double dLonToTarget = target.lon - a.lon;
            if (dLonToTarget > 180.0) {
                dLonToTarget -= 360.0;
            } else if (dLonToTarget < -180.0) {
                dLonToTarget += 360.0;
            }
            // The product is positive while the target lies ahead and negative once it is behind.
            // Divided by the squared step it counts steps: with a step of 0.001 degrees and the
            // target 0.002 behind, it gives -2, so two steps too far.
            const double ahead = (target.lat - a.lat) * a.dLat + dLonToTarget * a.dLon;
            const double step2 = a.dLat * a.dLat + a.dLon * a.dLon;
            // Rounding over a long segment leaves a few thousandths of a step; a real overshoot is whole
            // steps.
            if (ahead < -0.01 * step2) {
                fail(a, fmt::format("passed the target of its straight segment by {:.3f} steps",
                                    -ahead / step2));
            }
        }

        const auto previous = m_previous.find(a.key);
        if (previous == m_previous.end()) {
            // The first sight of an aircraft is noted as a change from its phase to itself, so
            // that its first phase appears in the list too.
            m_phaseChanges.push_back({tick, a.key, a.phase, a.phase});
        } else {
            const Previous& p = previous->second;
            if (p.phase != a.phase) {
                m_phaseChanges.push_back({tick, a.key, p.phase, a.phase});
            }
            const bool wasInSim = p.state == static_cast<std::int32_t>(StaticState::InSim);
            // Movement is judged only between two ticks in the simulator; the placement at a
            // creation may be a jump.
            if (wasInSim && inSim) {
                const double movedNm = gf_distanceNm(p.lat, p.lon, a.lat, a.lon);
                if (movedNm > kMaxMoveNmPerTick) {
                    fail(a, fmt::format("moved {:.4f} nm in one tick", movedNm));
                }
                // On the ground the altitude may change only to elevation plus static centre of
                // gravity, for example to 8 ft at sea level when that value arrives. The take-off
                // is exempt on either side of the change.
                if (p.onGround && a.onGround && p.phase != kPhaseTakeOff && a.phase != kPhaseTakeOff &&
                    a.altitude != p.altitude &&
                    std::fabs(a.altitude - (a.staticCgFt + m_elevationFt)) > 1e-9) {
                    fail(a, fmt::format("altitude {} -> {} on the ground", p.altitude, a.altitude));
                }
            }
        }
        m_previous[a.key] = {a.lat, a.lon, a.altitude, a.state, a.phase, a.onGround};
    }
}

// Starts with the phase in which the aircraft was first seen, since that sight is stored as a
// change as well.
std::vector<LivePhase> InvariantObserver::phasesOf(AircraftKey key) const {
    std::vector<LivePhase> out;
    for (const PhaseChange& c : m_phaseChanges) {
        if (c.key == key) {
            out.push_back(c.to);
        }
    }
    return out;
}

// The first entry counts if a phase is entered more than once; empty if it never was.
std::optional<std::int64_t> InvariantObserver::enteredAt(AircraftKey key, LivePhase phase) const {
    for (const PhaseChange& c : m_phaseChanges) {
        if (c.key == key && c.to == phase) {
            return c.tick;
        }
    }
    return std::nullopt;
}

// ---- EngineHarness ---------------------------------------------------------------------------------------

EngineHarness::EngineHarness(double groundElevationFt)
    : m_sim(groundElevationFt), m_observer(&m_sim, groundElevationFt) {
    // The engine's simulator calls go to the model from here on.
    gf_installEngineSimCalls(&m_sim);
}

EngineHarness::EngineHarness(std::unique_ptr<StandInLink> link, double groundElevationFt)
    : m_sim(groundElevationFt), m_link(std::move(link)), m_observer(nullptr, groundElevationFt) {
    // With the link the model in memory stays out of use, and the observer gets no list of
    // objects, so its check for two objects of one key is left out.
    gf_installEngineSimCalls(nullptr);
}

EngineHarness::~EngineHarness() {
    // The calls may still point at the model, which is a member and is destroyed right after this
    // body.
    gf_installEngineSimCalls(nullptr);
}

void EngineHarness::add(const TrackBuilder& track, std::int32_t offsetTicks) {
    // Times of the track count from the present tick plus the offset, so a track can be added in
    // the middle of a run.
    add(track.build(now() + offsetTicks));
}

void EngineHarness::add(std::vector<TimedReport> reports) {
    for (TimedReport& r : reports) {
        m_reports.push_back(std::move(r));
    }
    // Only the part not yet delivered is sorted, because the index into the list must keep its
    // meaning. The stable sort keeps reports of the same tick in the order they were added.
    std::stable_sort(
        m_reports.begin() + static_cast<std::ptrdiff_t>(m_nextReport), m_reports.end(),
        [](const TimedReport& a, const TimedReport& b) { return a.receptionTick < b.receptionTick; });
}

void EngineHarness::addLine(std::int64_t receptionTick, std::string line) {
    m_lines.push_back({receptionTick, std::move(line)});
    std::stable_sort(
        m_lines.begin() + static_cast<std::ptrdiff_t>(m_nextLine), m_lines.end(),
        [](const TimedLine& a, const TimedLine& b) { return a.receptionTick < b.receptionTick; });
}

// One step of the whole arrangement. The order matters: input first, then the engine, then the
// check of what it did, and the simulator's frame last, so its answers reach the engine at the
// next tick.
void EngineHarness::tick() {
    {
        // Held only while the reports are handed over and released before the engine's tick.
        const std::lock_guard lock(g_reportMutex);
        while (m_nextReport < m_reports.size() && m_reports[m_nextReport].receptionTick <= now()) {
            g_reportQueue.push_back(m_reports[m_nextReport].report);
            ++m_nextReport;
        }
    }
    for (; m_nextLine < m_lines.size() && m_lines[m_nextLine].receptionTick <= now(); ++m_nextLine) {
        // Raw lines take the way through the parser instead of being reports already; the line
        // state is carried from one to the next.
        gf_splitTrafficLine(m_lines[m_nextLine].text, m_fields);
        processLine(m_fields, m_lineState);
    }
    gf_trafficTick();
    m_observer.check();
    // Every third tick is a frame, about 33 a second at 100 ticks.
    if (now() % 3 == 0) {
        if (m_link) {
            m_link->frame();
        } else {
            m_sim.frame();
            m_sim.dispatch();
        }
    }
}

bool EngineHarness::endTraffic(std::int32_t maxTicks) {
    // What was not delivered yet is dropped, along with the queued reports below; otherwise
    // aircraft would keep coming in while the others are removed.
    m_nextReport = m_reports.size();
    m_nextLine = m_lines.size();
    {
        const std::lock_guard lock(g_reportMutex);
        g_reportQueue.clear();
    }
    const auto objectsLeft = [&] {
        if (!m_link) {
            return m_sim.objectsInSim();
        }
        std::size_t n = 0;
        for (const auto& [id, object] : m_link->simulator().world().objects()) {
            // The user's own aircraft stays in the simulated world and must not count as left
            // over.
            n += object.user ? 0 : 1;
        }
        return n;
    };
    for (std::int32_t i = 0; i < maxTicks; ++i) {
        // Aircraft still waiting for their first placement come in later: each round takes them too.
        if (i % 100 == 0) {
            gf_removeAllLiveAircraft();
        }
        tick();
        // All three have to be empty: a record can be gone while its removal is still queued or
        // its object still in the simulator.
        if (g_liveAircraft.empty() && g_removalQueue.empty() && objectsLeft() == 0) {
            return true;
        }
    }
    return false;
}

void EngineHarness::run(std::int32_t ticks) {
    for (std::int32_t i = 0; i < ticks; ++i) {
        tick();
    }
}

// The condition is tested after each tick, so at least one tick runs even if it holds already.
// False means that maxTicks passed without it.
bool EngineHarness::runUntil(const std::function<bool()>& done, std::int32_t maxTicks) {
    for (std::int32_t i = 0; i < maxTicks; ++i) {
        tick();
        if (done()) {
            return true;
        }
    }
    return false;
}

// The pointer leads into the live list, so look the aircraft up again after further ticks, which
// can add or erase records.
LiveAircraft* EngineHarness::find(AircraftKey key) {
    const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                    [&](const LiveAircraft& a) { return a.key == key; });
    return found == g_liveAircraft.end() ? nullptr : &*found;
}

// For aircraft a test takes for granted: a missing one ends it with the key in the message and not
// with a null pointer.
LiveAircraft& EngineHarness::get(AircraftKey key) {
    LiveAircraft* found = find(key);
    if (found == nullptr) {
        throw std::runtime_error(fmt::format("no live aircraft {}", key));
    }
    return *found;
}

// The order is part of the expectation, since the tests compare this list with the events sent as
// a sequence.
std::vector<std::pair<std::int32_t, std::uint32_t>> gf_lightEvents(const LightSet& l) {
    const auto on = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    return {{kNavLightsSet, on(l.nav)},         {kBeaconLightsSet, on(l.beacon)},
            {kLandingLightsSet, on(l.landing)}, {kTaxiLightsSet, on(l.taxi)},
            {kStrobesSet, on(l.strobes)},       {kLogoLightsSet, on(l.logo)},
            {kCabinLightsSet, on(l.cabin)}};
}

}  // namespace orv::test
