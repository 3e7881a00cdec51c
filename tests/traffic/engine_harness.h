#pragma once
// A harness for the live-aircraft engine, single-threaded and deterministic:
// - TrackBuilder turns legs (straight or great circle, speeds, an altitude profile, ground or air, stops,
//   silent stretches, jitter, repeated positions, an identity change) into traffic reports, each with the
//   tick at which the traffic reader would queue it (its sample due 3000 ticks later);
// - EngineSimModel stands for the simulator: flat ground at one elevation, a static CG and pitch per model
//   type; it takes the queued commands on a frame and answers (created, removed, near-ground, static CG)
//   later, in its dispatch, never inside an engine lock;
// - StandInLink stands for it instead with the stand-in simulator itself, in-process, through the SimConnect
//   replacement and the program's own dispatch procedure (this thread plays the SimClient thread);
// - InvariantObserver checks every live aircraft after every tick (and that no key has two objects in the
//   simulator) and records the phase changes;
// - EngineHarness drives it all: due reports and traffic lines in, one engine tick, and every third tick a
//   frame and a dispatch.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geodesy.h"
#include "platform/simconnect/simconnect.h"
#include "simulator/simulator.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/sim_calls.h"
#include "traffic/traffic_line.h"

namespace orv::test {

// ---- tracks ---------------------------------------------------------------------------------------------

struct TimedReport {
    std::int64_t receptionTick = 0;
    TrafficReport report;
};

class TrackBuilder {
  public:
    TrackBuilder(AircraftKey hexId, std::string callsign, std::string type);

    // Where the track begins: position, course (degrees) and altitude (feet; 0 = on the ground).
    TrackBuilder& startAt(GeoPosition position, double courseDeg, double altitudeFt = 0.0);
    TrackBuilder& route(std::string origin, std::string destination);
    TrackBuilder& registration(std::string registration);
    // The altitude (feet) from which a leg that leaves the ground climbs; ground reports carry 0.
    TrackBuilder& groundElevation(double altitudeFt);
    // Seconds between reports (4 s unless set).
    TrackBuilder& every(double seconds);
    // The speed of the first report (0 unless set).
    TrackBuilder& atSpeed(double speedKt);

    // A leg on a constant course (degrees, or the current one) at a speed that changes linearly from the
    // current one to speedKt, with the altitude moving linearly to altitudeFt (the current one when
    // omitted). An altitude of 0 is on the ground.
    TrackBuilder& straight(double seconds, double speedKt, std::optional<double> courseDeg = std::nullopt,
                           std::optional<double> altitudeFt = std::nullopt);
    // Along the great circle to a position at a constant speed.
    TrackBuilder& greatCircleTo(GeoPosition target, double speedKt,
                                std::optional<double> altitudeFt = std::nullopt);
    // Standing still.
    TrackBuilder& stop(double seconds);
    // The next legs move without reports until reported(true).
    TrackBuilder& reported(bool on);
    // The next legs' reports carry this true heading (degrees) with the given change per second, or none.
    TrackBuilder& noseHeading(std::optional<double> headingDeg, double changeDegPerSecond = 0.0);
    // Up to this many metres of random position noise on every report (seeded).
    TrackBuilder& jitter(double metres, std::uint32_t seed);
    // Every n-th report repeats the previous report's position.
    TrackBuilder& repeatEvery(int n);
    // From this second on the reports carry another callsign and registration.
    TrackBuilder& identityChangeAt(double seconds, std::string callsign, std::string registration);

    [[nodiscard]] GeoPosition position() const { return m_position; }
    [[nodiscard]] double seconds() const { return m_time; }

    // The reports, the first received at startTick.
    [[nodiscard]] std::vector<TimedReport> build(std::int64_t startTick) const;

  private:
    struct Point {
        double time = 0.0;
        GeoPosition position;
        double altitudeFt = 0.0;
        double speedKt = 0.0;
        double courseDeg = 0.0;
        double verticalFpm = 0.0;
        std::optional<double> trueHeadingDeg;
        bool reported = true;
    };
    void addPoint(double verticalFpm);

    AircraftKey m_hexId;
    std::string m_callsign;
    std::string m_type;
    std::string m_registration;
    std::string m_origin;
    std::string m_destination;
    double m_interval = 4.0;
    double m_groundFt = 0.0;
    double m_time = 0.0;
    GeoPosition m_position;
    double m_courseDeg = 0.0;
    double m_altitudeFt = 0.0;
    double m_speedKt = 0.0;
    bool m_reported = true;
    std::optional<double> m_noseDeg;
    double m_noseRate = 0.0;
    double m_jitterM = 0.0;
    std::uint32_t m_jitterSeed = 0;
    int m_repeatEvery = 0;
    std::optional<double> m_identityChangeTime;
    std::string m_newCallsign;
    std::string m_newRegistration;
    std::vector<Point> m_points;
    double m_nextReport = 0.0;
};

// ---- the simulator ------------------------------------------------------------------------------------

struct SentEvent {
    std::int64_t tick = 0;
    std::uint32_t objectId = 0;
    std::int32_t eventId = 0;
    std::uint32_t data = 0;
};

struct DirectSet {
    std::int64_t tick = 0;
    std::uint32_t objectId = 0;
    SpoilersThrottles values;
};

struct SimObject {
    std::uint32_t objectId = 0;
    AircraftKey key = 0;
    std::string callsign;
    std::string title;
    PositionUpdate position;  // the latest one sent, or the initial position
    double cgFt = 0.0;
    double staticPitch = 0.0;
    bool removed = false;
    bool unasked = false;  // made by the simulator itself (createObjectFor), not by a request
    double initialHeadingRad = 0.0;
    std::int64_t createdTick = 0;
    std::int64_t removedTick = -1;
};

// A call of the simulator that the engine made itself, with the tick it was made in.
struct DirectCall {
    std::int64_t tick = 0;
    std::uint32_t objectId = 0;
    std::string text;  // the flight plan's path
};

class EngineSimModel final : public EngineSimCalls {
  public:
    explicit EngineSimModel(double groundElevationFt);
    ~EngineSimModel() override;

    // The static CG (feet) and pitch (radians) the model of this type answers; others get 8 ft and 0.7°.
    void setModel(const std::string& type, double cgFt, double pitchRad);
    // Creations of these titles are refused, as the simulator refuses a title it does not have.
    void refuseTitles(std::set<std::string> titles) { m_refusedTitles = std::move(titles); }
    // While set, created objects are not confirmed; the confirmations held back follow once it is cleared.
    void withholdConfirmations(bool withhold);
    // The flight plans are refused.
    void refuseFlightPlans(bool refuse) { m_refuseFlightPlans = refuse; }
    // An object of the simulator itself for the key (as if created earlier); its confirmation follows.
    std::uint32_t createObjectFor(AircraftKey key, const std::string& callsign);
    [[nodiscard]] double elevationFt() const { return m_elevationFt; }

    // The frame flush: when the mutex is free, takes the positions, events, creations and removals.
    void frame();
    // Posts the answers that were due before this frame.
    void dispatch();

    [[nodiscard]] const std::vector<SentEvent>& events() const { return m_events; }
    [[nodiscard]] const std::vector<DirectSet>& directSets() const { return m_directSets; }
    [[nodiscard]] const std::vector<DirectCall>& lightToggles() const { return m_lightToggles; }
    [[nodiscard]] const std::vector<DirectCall>& flightPlans() const { return m_flightPlans; }
    // Every call the engine made itself found the engine-message mutex free (it is not held while the
    // engine handles the messages).
    [[nodiscard]] bool messageMutexWasFree() const { return m_messageMutexWasFree; }
    // Objects of the key that are in the simulator now.
    [[nodiscard]] std::size_t liveObjectsOf(AircraftKey key) const;
    [[nodiscard]] std::size_t objectsInSim() const;
    [[nodiscard]] const std::map<std::uint32_t, SimObject>& objects() const { return m_objects; }
    [[nodiscard]] std::int32_t rangeRequests() const { return m_rangeRequests; }
    // The object of the aircraft with this key (the latest one), or 0.
    [[nodiscard]] std::uint32_t objectOf(AircraftKey key) const;
    // The events sent to the object of this key, in order.
    [[nodiscard]] std::vector<SentEvent> eventsOf(AircraftKey key) const;
    [[nodiscard]] double aglOf(const SimObject& object) const;
    [[nodiscard]] bool onGround(const SimObject& object) const;

    platform::simconnect::Result setSpoilersThrottles(std::uint32_t objectId,
                                                      const SpoilersThrottles& values) override;
    platform::simconnect::Result requestAircraftInRange(std::uint32_t radiusM) override;
    platform::simconnect::Result requestStaticCg(std::uint32_t objectId) override;
    platform::simconnect::Result toggleAllLights(std::uint32_t objectId) override;
    platform::simconnect::Result setFlightPlan(std::uint32_t objectId, std::string_view planPath) override;
    // Answered at once: the user block is what the test put into the simulator link (gf_setSimUserAircraft).
    platform::simconnect::Result requestUserPosition() override { return platform::simconnect::kOk; }

  private:
    void noteMessageMutex();
    struct Answer {
        enum class Kind { created, refused, removed, inRange, staticCg } kind = Kind::created;
        std::uint32_t objectId = 0;
        AircraftKey key = 0;
    };
    double m_elevationFt;
    std::map<std::string, std::pair<double, double>> m_models;
    std::map<std::uint32_t, SimObject> m_objects;
    std::vector<SentEvent> m_events;
    std::vector<DirectSet> m_directSets;
    std::vector<Answer> m_pending;  // collected since the last frame
    std::vector<Answer> m_ready;    // to post at the next dispatch
    std::vector<DirectCall> m_lightToggles;
    std::vector<DirectCall> m_flightPlans;
    std::set<std::string> m_refusedTitles;
    bool m_withholdConfirmations = false;
    std::vector<Answer> m_withheld;
    bool m_messageMutexWasFree = true;
    bool m_refuseFlightPlans = false;
    std::uint32_t m_nextObjectId = 1000;
    std::int32_t m_rangeRequests = 0;
};

// The stand-in simulator in-process on a socket of the test's own, and the program's side of the connection
// as the SimClient thread has it (connection handle, definitions, the dispatch procedure), driven by the
// harness's thread.
class StandInLink {
  public:
    StandInLink(const std::filesystem::path& socketPath, simulator::WorldOptions world);
    ~StandInLink();
    StandInLink(const StandInLink&) = delete;
    StandInLink& operator=(const StandInLink&) = delete;

    // The simulator handles what came in and runs a frame; the program takes what came back.
    void frame();
    [[nodiscard]] simulator::Simulator& simulator() { return *m_simulator; }

  private:
    std::unique_ptr<simulator::Simulator> m_simulator;
    platform::simconnect::Handle m_handle = nullptr;
};

// ---- invariants ---------------------------------------------------------------------------------------

struct PhaseChange {
    std::int64_t tick = 0;
    AircraftKey key = 0;
    LivePhase from = kPhaseNew;
    LivePhase to = kPhaseNew;
};

class InvariantObserver {
  public:
    // `sim`: the model whose objects are checked, none with the stand-in simulator.
    InvariantObserver(const EngineSimModel* sim, double groundElevationFt)
        : m_sim(sim), m_elevationFt(groundElevationFt) {}
    // After every tick.
    void check();
    [[nodiscard]] const std::vector<std::string>& violations() const { return m_violations; }
    [[nodiscard]] const std::vector<PhaseChange>& phaseChanges() const { return m_phaseChanges; }
    // The phases the aircraft went through, starting with its first one.
    [[nodiscard]] std::vector<LivePhase> phasesOf(AircraftKey key) const;
    // The first tick at which the aircraft entered the phase; nullopt when it never did.
    [[nodiscard]] std::optional<std::int64_t> enteredAt(AircraftKey key, LivePhase phase) const;
    [[nodiscard]] std::int64_t checkedAircraftTicks() const { return m_checked; }

  private:
    struct Previous {
        double lat = 0.0;
        double lon = 0.0;
        double altitude = 0.0;
        std::int32_t state = 0;
        LivePhase phase = kPhaseNew;
        bool onGround = false;
    };
    void fail(const LiveAircraft& aircraft, const std::string& what);

    const EngineSimModel* m_sim;
    double m_elevationFt;
    std::unordered_map<AircraftKey, Previous> m_previous;
    std::vector<std::string> m_violations;
    std::vector<PhaseChange> m_phaseChanges;
    std::int64_t m_checked = 0;
};

// ---- the driver ---------------------------------------------------------------------------------------

class EngineHarness {
  public:
    explicit EngineHarness(double groundElevationFt = 0.0);
    // With the stand-in simulator in place of the model.
    explicit EngineHarness(std::unique_ptr<StandInLink> link, double groundElevationFt = 0.0);
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    // Queues a track whose first report is received at the current tick plus the offset.
    void add(const TrackBuilder& track, std::int32_t offsetTicks = 0);
    void add(std::vector<TimedReport> reports);
    // A traffic line, handed to processLine with lineState() at the tick given.
    void addLine(std::int64_t receptionTick, std::string line);
    [[nodiscard]] TrafficLineState& lineState() { return m_lineState; }
    // Runs ticks: due reports into the report queue, one engine tick, the invariants, and every third tick
    // a simulator frame and its dispatch.
    void run(std::int32_t ticks);
    // Runs until the predicate holds after a tick (true), or maxTicks have passed (false).
    bool runUntil(const std::function<bool()>& done, std::int32_t maxTicks);

    [[nodiscard]] static std::int64_t now() { return g_tick.load(); }
    [[nodiscard]] static LiveAircraft* find(AircraftKey key);
    // The record of the key; throws when there is none, so that the test fails instead of the program.
    [[nodiscard]] static LiveAircraft& get(AircraftKey key);

    // The end of the traffic: no more reports, every live aircraft removed, and the ticks run until the
    // records and the objects have gone. False when they do not go within maxTicks.
    bool endTraffic(std::int32_t maxTicks = 20000);

    EngineSimModel& sim() { return m_sim; }
    StandInLink& standIn() { return *m_link; }
    InvariantObserver& observer() { return m_observer; }

  private:
    struct TimedLine {
        std::int64_t receptionTick = 0;
        std::string text;
    };
    void tick();

    EngineSimModel m_sim;
    std::unique_ptr<StandInLink> m_link;
    InvariantObserver m_observer;
    std::vector<TimedReport> m_reports;  // sorted by reception tick
    std::size_t m_nextReport = 0;
    std::vector<TimedLine> m_lines;  // sorted by reception tick
    std::size_t m_nextLine = 0;
    TrafficLineState m_lineState;
    std::vector<std::string_view> m_fields;
};

// The light events of a LightSet as sent (nav first), for comparing with a slice of eventsOf.
std::vector<std::pair<std::int32_t, std::uint32_t>> gf_lightEvents(const LightSet& lights);

}  // namespace orv::test
