#pragma once
// The stand-in simulator's world: the user aircraft, which follows a short script, the AI objects that
// clients create, move, release and remove, the simulated clock, and a record of what a client did wrong
// to an object (anomalies): a value that is no number, a position set that jumps, a set on an object whose
// AI still controls it (not released), a position set on an AI object not frozen in what the set moves (its
// latitude and longitude, its altitude or its attitude), a creation at a position that cannot be. The world
// knows nothing of connections: what the clients must hear goes to a WorldListener.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/simconnect/simconnect.h"
#include "simulator/variables.h"

namespace orv::simulator {

// Bits of "LIGHT STATES".
inline constexpr std::uint32_t kLightNav = 0x1;
inline constexpr std::uint32_t kLightBeacon = 0x2;
inline constexpr std::uint32_t kLightLanding = 0x4;
inline constexpr std::uint32_t kLightTaxi = 0x8;
inline constexpr std::uint32_t kLightStrobe = 0x10;
inline constexpr std::uint32_t kLightLogo = 0x100;
inline constexpr std::uint32_t kLightCabin = 0x200;

struct SimObject {
    std::uint32_t id = 0;
    sc::SimObjectType type = sc::SimObjectType::aircraft;
    bool user = false;
    int owner = 0;  // the client that created it; 0 for the simulator's own objects
    std::string title;
    std::string atcId;
    std::string atcModel;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double altitudeFt = 0.0;
    double pitchRad = 0.0;
    double bankRad = 0.0;
    double headingRad = 0.0;
    double verticalSpeedFps = 0.0;
    double trueAirspeedKt = 0.0;  // also its ground speed: the world has no wind
    double staticCgToGroundFt = 0.0;
    double staticPitchRad = 0.0;
    bool released = false;
    bool freezeLatLon = false;
    bool freezeAltitude = false;
    bool freezeAttitude = false;
    std::uint32_t lights = 0;
    double flapsPercent = 0.0;
    double spoilersPercent = 0.0;
    bool gearDown = true;
    std::array<double, 4> throttlePercent{};
    bool enginesRunning = false;
    std::string flightPlan;
    std::uint64_t createdFrame = 0;
    std::uint64_t sets = 0;  // SetDataOnSimObject calls applied to it
};

enum class ScriptPhase { parked, taxi, takeOff, cruise, teleport, flightLoad };
// A step of the user aircraft's script; teleport and flightLoad happen at once and ignore the time.
struct ScriptStep {
    ScriptPhase phase = ScriptPhase::parked;
    double seconds = 0.0;
};
// Parked at the stand, taxi, take-off, cruise, a teleport, more cruise, a flight load (parked again).
std::vector<ScriptStep> defaultScript();
std::string_view phaseName(ScriptPhase phase);

struct WorldOptions {
    double frameRate = 60.0;  // frames per simulated second, above 0
    // The user aircraft's object id, not 0 (which names the user in a request); AI objects take the ids
    // above it.
    std::uint32_t userObjectId = 2;
    std::int64_t startUtcSeconds = 0;  // the simulated clock at start; 0: the PC clock
    double groundAltitudeFt = 0.0;     // the world is flat
    double userLatitudeDeg = 47.4580;
    double userLongitudeDeg = 8.5550;
    double userHeadingDeg = 280.0;
    std::string userTitle = "Stand-in Airliner";
    std::string userAtcId = "N412VL";
    std::string userAtcModel = "A320";
    std::vector<ScriptStep> script = defaultScript();
    double cruiseAltitudeFt = 10000.0;
    double teleportDistanceNm = 50.0;
    std::string flightFile = "Flights\\Stand-in flight.fxml";
    int creationDelayFrames = 3;
    // The titles the simulator can create; none given: every title that is not empty.
    std::optional<std::vector<std::string>> knownTitles;
    std::size_t maxAiObjects = 1000;
    double staticCgToGroundFt = 7.5;
    double staticPitchRad = 0.0122;
    // A position set that moves an object farther than this in one go is recorded as a jump.
    double jumpDistanceNm = 1.0;
    double jumpAltitudeFt = 1000.0;
    std::size_t keptRecords = 1000;  // anomalies and refusals kept for the state dump (the newest)
};

class WorldListener {
  public:
    virtual ~WorldListener() = default;
    virtual void objectAdded(const SimObject& object) = 0;
    virtual void objectRemoved(const SimObject& object) = 0;
    virtual void creationFailed(int clientId, std::uint32_t sendId, sc::SimException reason) = 0;
    // After objectAdded: the object that a client's creation (its request id) made.
    virtual void objectCreated(int clientId, std::uint32_t requestId, const SimObject& object) = 0;
    virtual void flightRunningChanged(bool running) = 0;
    virtual void positionChanged() = 0;
    virtual void flightLoaded(std::string_view fileName) = 0;
};

struct Anomaly {
    std::uint64_t frame = 0;
    std::uint32_t objectId = 0;
    std::string kind;  // "non-finite", "jump", "not released", "not frozen", "bad position"
    std::string detail;
};

struct Refusal {
    std::uint64_t frame = 0;
    int clientId = 0;
    std::uint32_t sendId = 0;
    std::string title;
    std::string tailNumber;
    std::string reason;
};

struct ZuluTime {
    double secondsOfDay = 0.0;
    int dayOfYear = 1;  // 1 on 1 January
    int year = 1970;
};

class World {
  public:
    World(WorldOptions options, WorldListener& listener);

    // One simulator frame: the clock, the user's script, the creations that are due.
    void step();

    [[nodiscard]] std::uint64_t frame() const { return m_frame; }
    [[nodiscard]] double frameRate() const { return m_options.frameRate; }
    [[nodiscard]] ZuluTime zulu() const;
    [[nodiscard]] double groundAltitudeFt() const { return m_options.groundAltitudeFt; }
    [[nodiscard]] bool flightRunning() const { return m_flightRunning; }
    [[nodiscard]] ScriptPhase motion() const { return m_motion; }

    [[nodiscard]] SimObject& user() { return m_objects.at(m_userId); }
    [[nodiscard]] const SimObject& user() const { return m_objects.at(m_userId); }
    [[nodiscard]] std::uint32_t userId() const { return m_userId; }
    [[nodiscard]] SimObject* find(std::uint32_t objectId);
    [[nodiscard]] const std::map<std::uint32_t, SimObject>& objects() const { return m_objects; }
    [[nodiscard]] bool onGround(const SimObject& object) const;
    [[nodiscard]] double altitudeAboveGroundFt(const SimObject& object) const;
    [[nodiscard]] double distanceFromUserMeters(const SimObject& object) const;

    // A client asks for an AI aircraft; it appears, or is refused, after the creation delay.
    void requestCreation(int clientId, std::uint32_t sendId, std::uint32_t requestId, std::string_view title,
                         std::string_view tailNumber, const sc::InitPosition& position);
    // The next `count` creations are refused whatever their title.
    void refuseNextCreations(int count) { m_refuseNext += count; }
    // An object the simulator itself places (traffic of its own, a boat, a ground vehicle).
    std::uint32_t addObject(sc::SimObjectType type, std::string_view title, std::string_view atcId,
                            double latitudeDeg, double longitudeDeg, double altitudeFt, double headingDeg);

    // none on success, else the exception the client gets.
    sc::SimException release(std::uint32_t objectId);
    sc::SimException remove(std::uint32_t objectId);
    sc::SimException setFlightPlan(std::uint32_t objectId, std::string_view path);
    // Everything a client created or asked for goes with it; the objects are counted, so that a dump shows
    // whether a client removed its objects itself before it left.
    void removeObjectsOf(int clientId);

    void applySet(SimObject& object, std::span<const SetValue> values);
    // The name is one of the client events the simulator knows (isKnownClientEvent).
    void applyClientEvent(SimObject& object, std::string_view eventName, std::uint32_t data);
    [[nodiscard]] static bool isKnownClientEvent(std::string_view upperCaseName);

    void setFlightRunning(bool running);

    [[nodiscard]] std::uint64_t anomalyCount() const { return m_anomalyCount; }
    [[nodiscard]] const std::deque<Anomaly>& anomalies() const { return m_anomalies; }
    [[nodiscard]] std::uint64_t refusalCount() const { return m_refusalCount; }
    [[nodiscard]] const std::deque<Refusal>& refusals() const { return m_refusals; }
    [[nodiscard]] std::size_t pendingCreations() const { return m_pending.size(); }
    // AI objects that left the world with the client that created them.
    [[nodiscard]] std::uint64_t removedWithClient() const { return m_removedWithClient; }

    [[nodiscard]] nlohmann::json toJson() const;

  private:
    struct PendingCreation {
        int clientId = 0;
        std::uint32_t sendId = 0;
        std::uint32_t requestId = 0;
        std::uint64_t dueFrame = 0;
        std::string title;
        std::string tailNumber;
        sc::InitPosition position;
        bool refused = false;
        std::string reason;
    };

    void stepScript(double seconds);
    void move(ScriptPhase motion, double seconds);
    void placeUserAtStart();
    void createDue();
    void addAnomaly(std::uint32_t objectId, std::string kind, std::string detail);
    void addRefusal(const PendingCreation& creation, std::string reason);
    [[nodiscard]] bool titleKnown(std::string_view title) const;

    WorldOptions m_options;
    WorldListener& m_listener;
    std::map<std::uint32_t, SimObject> m_objects;
    std::uint32_t m_userId = 0;
    std::uint32_t m_nextId = 0;
    std::uint64_t m_frame = 0;
    double m_seconds = 0.0;
    std::int64_t m_startUtc = 0;
    bool m_flightRunning = true;
    std::size_t m_scriptStep = 0;
    double m_stepSeconds = 0.0;
    ScriptPhase m_motion = ScriptPhase::parked;
    std::set<std::string> m_knownTitles;  // lower case
    std::vector<PendingCreation> m_pending;
    int m_refuseNext = 0;
    std::uint64_t m_anomalyCount = 0;
    std::deque<Anomaly> m_anomalies;
    std::uint64_t m_refusalCount = 0;
    std::deque<Refusal> m_refusals;
    std::uint64_t m_removedWithClient = 0;
};

// ASCII lower case, for names that are matched without regard to case.
std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

}  // namespace orv::simulator
