#pragma once
// The three nested records of every aircraft the program shows: who it is (AircraftIdentity), what it is
// and how it moves (AircraftSpec), and where it stands and what its simulator object is doing
// (StaticAircraft). A live aircraft begins with a StaticAircraft; a traffic report begins with an identity.
// The records hold fields only; they live by value in vectors and deques and are moved, never shared.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/day_slot.h"

namespace orv {

// The key of an aircraft across the program: a live aircraft's RealTraffic hex id (above 10000, the full
// unsigned 32-bit range), a static aircraft's number 1..9999. Unsigned, so that a hex id of 2^31 or more
// never turns negative and never falls into the static range.
using AircraftKey = std::uint32_t;
inline constexpr AircraftKey kMaxStaticKey = 9999;
inline constexpr AircraftKey kMinLiveKey = 10001;
constexpr bool gf_isStaticKey(AircraftKey key) {
    return key >= 1 && key <= kMaxStaticKey;
}

inline constexpr int kCategoryLight = 0;
inline constexpr int kCategoryBuzjets = 1;
inline constexpr int kCategoryLarge = 2;
inline constexpr int kCategoryHeavy = 3;
inline constexpr int kCategoryHighPerf = 4;
inline constexpr int kCategoryRotorcraft = 5;
inline constexpr int kCategoryCount = 6;

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; any other value throws std::out_of_range.
std::string_view gf_categoryName(std::int32_t category);

struct AircraftIdentity {
    std::string airline;
    std::string type;
    std::string origin;
    std::string destination;
    std::string callsign;
    std::string coupledCs1;
    std::string coupledCs2;
    std::string registration;
    bool coupledSearched = false;

    AircraftIdentity() = default;
    AircraftIdentity(AircraftIdentity&&) noexcept = default;
    AircraftIdentity& operator=(AircraftIdentity&&) noexcept = default;
    AircraftIdentity(const AircraftIdentity&) = default;
    AircraftIdentity& operator=(const AircraftIdentity&) = default;
    ~AircraftIdentity() = default;

    // "{:3} {:4}" of airline and type.
    [[nodiscard]] std::string airlineTypeText() const;
    // "{:8}" of the callsign.
    [[nodiscard]] std::string callsignText() const;
    // "{:3}->{:3}" of origin and destination, or eight blanks when both are empty.
    [[nodiscard]] std::string routeText() const;
    // callsignText, then " <registration> <airlineTypeText>".
    [[nodiscard]] std::string summaryText() const;
    // callsignText, "{:8}" of the registration, routeText and airlineTypeText, separated by blanks.
    [[nodiscard]] std::string lineText() const;
    // airlineTypeText, a blank and the registration: the key of the set of unmatched aircraft.
    [[nodiscard]] std::string textWithReg() const;

    // Non-empty, not "@@@@@@@@" and at most 8 characters.
    [[nodiscard]] bool hasCallsign() const;
    // Three upper-case letters and a digit at the start of the callsign give the airline; true when set.
    bool airlineFromCallsign();
};

// Pitch values are in radians, positive nose down; tick counts in 10-ms engine ticks.
struct AircraftSpec : AircraftIdentity {
    std::int32_t category = 0;
    double halfSpanNm = 0.0;
    double staticCgFt = 0.0;
    double staticPitch = 0.0;
    double rotationPitch = 0.0;
    double climbPitch = 0.0;
    double baseTurnRate = 0.0;     // live aircraft only, radians per tick
    double turnRate = 0.0;         // live aircraft only, radians per tick
    double maxClimbPerTick = 0.0;  // live aircraft only, feet
    double slowGroundKt = 0.0;     // live aircraft only
    // Not owned: the title string lives in the livery index, which is not rebuilt while aircraft exist.
    std::string_view liveryTitle;
    AircraftKey key = 0;
    std::int32_t flareTicks = 0;
    std::int32_t onGroundTicks = 0;
    std::int32_t rotationTicks = 0;
    std::int32_t climbTicks = 0;
    bool cargo = false;
    bool fsltlModel = false;

    AircraftSpec() = default;
    // Takes the identity's strings (the source is left with empty strings); category, half span, tick
    // counts and jittered pitch targets from the type.
    explicit AircraftSpec(AircraftIdentity&& source);
    AircraftSpec(AircraftSpec&&) noexcept = default;
    AircraftSpec& operator=(AircraftSpec&&) noexcept = default;
    AircraftSpec(const AircraftSpec&) = default;
    AircraftSpec& operator=(const AircraftSpec&) = default;
    ~AircraftSpec() = default;

    // Move-assigns the eight strings (leaving the source's empty) and copies coupledSearched.
    void assignIdentity(AircraftIdentity&& source);
};

// The motion values a new live aircraft gets from its category.
struct MotionValues {
    double turnRateRad = 0.0;  // per tick
    double maxClimbPerTickFt = 0.0;
    double slowGroundKt = 0.0;
};
// Throws std::out_of_range for a category outside 0..5.
const MotionValues& gf_motionValues(std::int32_t category);
// Sets baseTurnRate, turnRate, maxClimbPerTick and slowGroundKt from the spec's category.
void gf_applyMotionValues(AircraftSpec& spec);

enum class StaticState : std::int32_t {
    NotInSim = 0,
    CreationQueued = 1,
    InSim = 2,
    LiveryChange = 3,
    Removing = 4,
};

inline constexpr std::int32_t kThrottleNoneSent = 5;
inline constexpr std::int32_t kFlapsNoneSent = 4;

struct StaticAircraft : AircraftSpec {
    std::uint32_t objectId = 0;
    double standLat = 0.0;
    double standLon = 0.0;
    double standHeading = 0.0;  // radians
    DaySlot arrival;
    std::int32_t standId = 0;
    std::int32_t state = 0;  // a StaticState
    std::int32_t throttleIndex = kThrottleNoneSent;
    std::int32_t flapsIndex = kFlapsNoneSent;
    bool atCargoStand = false;
    bool removeWhenCreated = false;
    bool drop = false;

    StaticAircraft() = default;
    StaticAircraft(AircraftSpec&& spec, std::int32_t standNumber, double lat, double lon, double headingRad,
                   bool cargoStand);
    StaticAircraft(StaticAircraft&&) noexcept = default;
    StaticAircraft& operator=(StaticAircraft&&) noexcept = default;
    StaticAircraft(const StaticAircraft&) = default;
    StaticAircraft& operator=(const StaticAircraft&) = default;
    ~StaticAircraft() = default;

    // Queues FLAPS_SET for index 0..3 unless already sent or a rotorcraft; index outside 0..4 throws
    // std::out_of_range.
    void setFlaps(std::int32_t index);
    // Queues GEAR_SET (1 down, 0 up) unless a rotorcraft.
    void setGear(std::uint32_t down);
    // Queues THROTTLE_SET unless already sent; index 5 only records "none sent"; outside 0..5 throws.
    void setThrottle(std::int32_t index);
    // Throttle idle, flaps up, engines off and the lights of a parked aircraft.
    void setParkedConfiguration();
};

// Asks for the removal of a static or live aircraft. Never sent to the simulator (state 0): only marked to
// drop. Otherwise its stand is freed and it goes to state 4, once: a second removal, or the removal of one
// whose object is already on its way out (livery change), queues nothing more. With an object its id joins
// g_removalQueue; without one yet (creation queued or not confirmed) it is removed as soon as the
// creation is confirmed, or its queued request is taken back (removeWhenCreated).
void gf_removeAircraft(StaticAircraft& aircraft);
// Takes every queued static creation with this callsign off g_staticCreateQueue and erases its record from
// g_staticAircraft (the last record moves into its place). False when none was queued.
bool gf_cancelQueuedStaticCreation(std::string_view callsign);

}  // namespace orv
