#pragma once
// The engine's record of one aircraft that RealTraffic reports: the StaticAircraft head (identity, static
// data, simulator object and stand), the position and attitude sent to the simulator every tick, the queue
// of timed samples it flies through about 30 s behind the live data, and the state of the movement model.
//
// The record and its lists live here because the airports read them too. The operations below that move
// the aircraft are the traffic engine's: only the engine calls them, and they are defined with it in
// src/traffic/engine. Everything here belongs to the main-loop thread.
//
// Units: positions in degrees, angles in radians (pitch positive nose down, bank with the simulator's
// sign), altitudes in feet, speeds in knots, sample vertical speeds in feet per minute, time in engine ticks
// of 10 ms (g_tick).
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geodesy.h"
#include "fleet/aircraft_records.h"
#include "fleet/position_sample.h"
#include "fleet/stands.h"

namespace orv {

// The movement phase of a live aircraft.
enum LivePhase : std::int32_t {
    kPhasePushBack = 0,      // being pushed back from its stand
    kPhaseLeavingStand = 1,  // push-back finished, about to taxi
    kPhaseTaxi = 2,          // moving on the ground
    kPhaseTakeOff = 3,       // rotation and climb-out until 800 ft above ground
    kPhaseAirborne = 4,      // flying
    kPhaseToStand = 5,       // taxiing to a claimed stand
    kPhaseParked = 6,        // at its stand
    kPhaseNew = 7,           // not yet placed
};

// Default of both timing windows, in ticks.
inline constexpr std::int32_t kTimingWindowTicks = 1000;
// Height above ground a new aircraft assumes until the simulator reports one.
inline constexpr double kUnknownAglFt = 2500.0;

struct LiveAircraft : StaticAircraft {
    double lat = 0.0;
    double lon = 0.0;
    double pitch = 0.0;
    double bank = 0.0;
    double heading = 0.0;  // kept in [0, 2 pi)
    double altitude = 0.0;
    double verticalSpeed = 0.0;  // feet per second, from targetVerticalSpeed when a sample falls due
    double trueAirspeed = 0.0;   // from targetSpeed when a sample falls due; 0 while stationary
    // Front: the sample last reached; the next one is the target of the current segment.
    std::deque<PositionSample> samples;
    double lastReportTime = 0.0;  // RealTraffic time stamp of the last accepted report, seconds
    double lastStaticTestLat = 0.0;
    double lastStaticTestLon = 0.0;
    std::int64_t parkedSince = 0;         // system clock, 100-ns units since 1970-01-01 UTC
    std::int32_t extrapolationSteps = 0;  // dead-reckoning steps still to add; 0 none; -1 used up
    std::int64_t holdStartTick = 0;
    LivePhase phase = kPhaseNew;
    LivePhase previousPhase = kPhaseNew;
    bool atStand = false;
    bool onGround = false;
    bool flightPlanWritten = false;
    bool nearUserSkipped = false;
    bool recreated = false;
    bool holding = false;
    double dLat = 0.0;  // degrees per tick
    double dLon = 0.0;
    double dPitch = 0.0;  // radians per tick
    double dBank = 0.0;
    double dHeading = 0.0;
    double dAltitude = 0.0;            // feet per tick
    double targetVerticalSpeed = 0.0;  // feet per minute
    double targetSpeed = 0.0;          // knots; negative while being pushed back
    // A taxi turn: origin where the turn starts, control point at the skipped sample, end point at the
    // sample after it. A NaN control point means no curve is flown.
    BezierPath curve{0.0,
                     0.0,
                     0.0,
                     0.0,
                     0.0,
                     0.0,
                     std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::quiet_NaN()};
    double curveParam = 0.0;           // 0 to 0.999999
    double curveStep = 0.0;            // curveParam increase per tick
    double curveTurnDeg = 0.0;         // heading change of the curve (90 for a push-back turn)
    PositionSample pushBackAltSample;  // end point of a push-back to the other side
    double lastClaimLat = 0.0;
    double lastClaimLon = 0.0;
    std::int32_t maxAdvanceTicks = kTimingWindowTicks;  // a retimed sample may fall due this much early
    std::int32_t maxDelayTicks = kTimingWindowTicks;    // ... or this much late
    std::int32_t pushBackStep = 0;                      // 2 on the straight leg, counted down at each sample
    std::int32_t takeOffTicks = 1;                      // countdown through rotation and climb-out
    std::int32_t standApproachCount = 0;
    double segmentCourse = 0.0;  // great-circle course of the current segment
    double agl = kUnknownAglFt;  // height above ground as the simulator reports it
    double flareHeight = 0.0;
    double runwayHeading = 0.0;    // heading at touchdown
    double pullOutJump = 0.0;      // nm; distance of the last report while leaving the stand
    double standDistFirst = 0.0;   // nm
    double standDistLast = 0.0;    // nm
    double straightTurnDeg = 0.0;  // heading change still to make on a straight segment
    double keptHeading = 0.0;      // heading kept across a livery change
    bool keptHeadingValid = false;
    bool pushBackTurnRight = false;
    bool pushBackTurnKnown = false;
    double flareElevation = 0.0;  // ground elevation of the flare (the park airport's)
    bool flareElevationKnown = false;
    std::int32_t flareStage = 0;   // 0 no flare; 1 to 4 the flare stages
    bool approaching = false;      // landing configuration set
    bool landedLive = false;       // parked after a landing seen live
    bool towed = false;            // left its stand soon after such a landing
    bool cleanedUp = false;        // climb configuration set
    bool departing = false;        // take-off power set
    bool highLightsSet = false;    // lights for flight at or above 10000 ft sent
    bool lowLightsSet = false;     // lights for flight below 10000 ft sent
    bool noseLowering = false;     // after touchdown: pitch moving to the static pitch
    bool rollingOut = false;       // on the runway after touchdown
    bool pushBackPending = false;  // the parked aircraft leaves its stand at its next sample
    bool turnOnSegment = false;    // the heading still turns toward the course on a straight segment
    // The tick at which the creation request went to the simulator; -1 while it has not. A creation the
    // simulator never confirms is given up after a while.
    std::int64_t creationSentTick = -1;

    LiveAircraft() = default;
    // The first report's sample becomes the only sample; the AircraftSpec is moved in. State "not in sim",
    // phase new, nothing sent yet.
    LiveAircraft(const PositionSample& first, AircraftSpec&& spec, double reportTime);
    LiveAircraft(LiveAircraft&&) noexcept = default;
    LiveAircraft& operator=(LiveAircraft&&) noexcept = default;
    LiveAircraft(const LiveAircraft&) = default;
    LiveAircraft& operator=(const LiveAircraft&) = default;
    ~LiveAircraft() = default;

    // The old phase goes to previousPhase; the phase already held changes nothing.
    void setPhase(LivePhase newPhase);
    [[nodiscard]] bool inState(StaticState s) const { return state == static_cast<std::int32_t>(s); }
    [[nodiscard]] bool hasCurve() const;

    // ---- the traffic engine's operations (src/traffic/engine) ----

    // Estimates on the sample queue (front = the sample last reached, next = the one after it).
    [[nodiscard]] bool allLaterAirborne() const;
    [[nodiscard]] bool laterSamplesAtRotationSpeed() const;
    [[nodiscard]] double turnToFollowingSegment() const;  // radians, (-pi, pi]
    [[nodiscard]] double segmentSpeedKt() const;          // at least 1 kt, always finite
    [[nodiscard]] double approachDescentRate() const;     // feet per minute
    [[nodiscard]] bool nearUserInAir() const;

    // Segment stepping and the integrator.
    void nextSegment();
    void setNextDue(std::int64_t ticks);
    void retimeAirSegment();
    void retimeGroundSegment();
    void planGroundSegment();
    void setUpCurve();
    void insertMidpoint();
    void insertSpeedMidpoint();
    void integrateTick();
    void relaxTimingWindows();
    void clearCurve();
    // Ticks from now to the next sample, at least 25 and at most about 115 days.
    [[nodiscard]] std::int32_t ticksToNext() const;
    // Route fields from a report: before the aircraft is in the simulator, and after (true: unchanged).
    void takeRoute(const AircraftIdentity& report);
    bool mergeRoute(const AircraftIdentity& report);

    // Ground movement.
    void setUpTaxiSegment();
    void rollOut();
    void startPushBack();
    void startPullOut();
    bool extrapolateOrHold();
    void addExtrapolatedSample(std::int32_t steps);
    void checkArrivalAtStand();
    void addStopSample(const GeoPosition& position, double headingRad);
    void makeWayAtStand(const Stand& stand);
    void learnCargoStand();

    // Take-off, climb-out, approach and flare.
    void beginTakeOffRun();
    void onTookOff();
    void setUpAirSegment();
    void setClimbCruiseConfiguration();
    void setApproachConfiguration();
    void setFinalDescent();
    bool findAirborneData(std::int32_t n);
    void setBankTarget(double turnRad, std::int32_t ticks);

    // Spawn and placement.
    void place();
    void onLiveryChange();

    // Identity updates and the track filter.
    bool updateIdentity(const AircraftIdentity& report);
    void addSample(PositionSample sample);
    bool checkStop(PositionSample& sample) const;
    bool checkStandSample(PositionSample& sample);
    void leaveStand();
    bool filterLandingSample(PositionSample& sample);

    // Stand claims, ghosts, collisions and the simulator's answers.
    bool claimStand(bool wide);
    void removeGhost(std::string_view mainCallsign);
    bool removeStaticInMyWay(StaticAircraft& parked) const;
    void onTouchdown();
    void setupAfterCreation();
    void createFlightPlan();
    bool findLivery();
};

// The live aircraft, room for 512. Erasing one moves the last record into its place.
extern std::vector<LiveAircraft> g_liveAircraft;

// The record of a key through an index beside g_liveAircraft, so that a report need not walk the list;
// null when none has the key. Owner thread. The index follows the records appended by
// gf_appendLiveAircraft; any other change of the list (an erasure, the purge, the reset) must call
// gf_liveAircraftChanged, after which the index is built again at the next look-up. A list whose size
// differs from the index's is taken as changed as well.
LiveAircraft* gf_findLiveAircraft(AircraftKey key);
LiveAircraft& gf_appendLiveAircraft(LiveAircraft aircraft);
void gf_liveAircraftChanged();
// {key, half-hour slot} of the last stand learning of each live aircraft, real or soft (the day is not
// kept): soft learning waits two half-hours after it. Emptied only by the restart's reset.
extern std::vector<std::pair<AircraftKey, std::int32_t>> g_parkedLive;
extern std::vector<std::pair<AircraftKey, std::int32_t>>& g_lastLearned;  // the same list

// Adds the entry for the key or updates its slot.
void gf_noteParkedLive(AircraftKey key, std::int32_t slot);

// The traffic engine's operations on live aircraft that the airports use (leaving the park airport), which
// the engine installs when it is part of the program; without it a queued live creation is never taken back
// and MAX_LIVE is not applied again.
struct LiveEngineOperations {
    // Takes the queued creation of the callsign back and erases its record; true when one was queued.
    bool (*cancelQueuedLiveCreation)(std::string_view callsign) = nullptr;
    // Removes the farthest live aircraft while more than MAX_LIVE are shown.
    void (*applyMaxLive)() = nullptr;
};
// Installed once, during static initialisation or before other threads start.
bool gf_installLiveEngineOperations(const LiveEngineOperations& operations);
const LiveEngineOperations& gf_liveEngineOperations();

// The system clock in 100-ns units since 1970-01-01 UTC: the clock of a parked aircraft's latest report at
// its stand (parkedSince).
std::int64_t gf_clockHundredNs();

// The stand of g_stands with this number; null when there is none.
Stand* gf_standByNumber(std::int32_t number);
// The stand's id text for log lines: "sid==0?" for number 0, "unknown" when no stand has the number.
std::string gf_standLabel(std::int32_t number);

}  // namespace orv
