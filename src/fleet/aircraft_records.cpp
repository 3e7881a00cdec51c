/*
 * Derives an aircraft's category, timings and pitch targets from its type, formats its identity
 * for display, and turns configuration changes into queued simulator events. Data builds up in
 * layers: an identity is moved into a spec, and a spec into a static record with its stand. The
 * record remembers the last flaps and throttle index sent, so repeats queue nothing. Removal works
 * through the record's state together with the shared stand list and the removal and creation
 * queues, so it belongs on the thread that owns those.
 */
#include "fleet/aircraft_records.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/containers.h"
#include "core/geodesy.h"
#include "core/random.h"
#include "core/settings.h"
#include "fleet/aircraft_lists.h"
#include "fleet/sim_queues.h"
#include "fleet/stands.h"
#include "liveries/services.h"

namespace orv {

namespace {

// The texts of the out-of-range failures are the program's own; callers and logs rely on them.
constexpr const char* kBadCategory = "invalid unordered_map<K, T> key";
constexpr const char* kBadIndex = "invalid array<T, N> subscript";

struct CategoryTimes {
    std::int32_t flareTicks;
    std::int32_t onGroundTicks;
    std::int32_t rotationTicks;
    std::int32_t climbTicks;
    double rotationPitchDeg;
    double climbPitchDeg;
};

// Rows are picked by category number, so their order must follow the kCategory constants. At 10 ms
// a tick, the first row's flare of 250 ticks lasts 2.5 seconds.
constexpr std::array<CategoryTimes, kCategoryCount> kCategoryTimes = {{
    {250, 250, 100, 200, -9.0, -15.0},   // Light
    {300, 300, 200, 250, -8.0, -18.0},   // Buzjets
    {400, 350, 200, 300, -6.0, -16.5},   // Large
    {450, 450, 250, 400, -5.0, -12.5},   // Heavy
    {150, 150, 100, 200, -6.0, -20.0},   // HighPerf
    {100, 100, 100, 100, -20.0, -30.0},  // Rotorcraft
}};

constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {"Light", "Buzjets",  "Large",
                                                                         "Heavy", "HighPerf", "Rotorcraft"};

// Rates are per 10-ms tick: the first row turns 0.15 degrees a tick, which is 15 degrees a second,
// and climbs at most 0.5 ft a tick, which is 3000 ft a minute.
const std::array<MotionValues, kCategoryCount> kMotionValues = {{
    {0.15 * kDegreesToRadians, 0.5, 5.0},
    {0.1 * kDegreesToRadians, 0.75, 4.5},
    {0.07 * kDegreesToRadians, 0.6, 4.0},
    {0.05 * kDegreesToRadians, 0.5, 3.0},
    {0.1 * kDegreesToRadians, 1.0, 4.5},
    {0.2 * kDegreesToRadians, 0.75, 5.0},
}};

// Indexed by flaps setting. The "none sent" index 4 lies inside this table, while the throttle's 5
// lies outside its own and has to be handled before the look-up.
constexpr std::array<std::uint32_t, 5> kFlapsValues = {0, 3072, 10240, 16383, 0};
constexpr std::array<std::uint32_t, 5> kThrottleValues = {0, 4914, 8191, 11468, 16383};

// Checked look-up for all the tables here. The negative test comes before the cast to an unsigned
// type, and the caller's text becomes the exception's message.
template <typename T, std::size_t N>
const T& lf_at(const std::array<T, N>& table, std::int32_t index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) {
        throw std::out_of_range(what);
    }
    return table[static_cast<std::size_t>(index)];
}

// A moved-from string may hold anything, so the clear is what guarantees an empty source. The two
// must be different strings, or the text is lost.
void lf_moveString(std::string& target, std::string& source) {
    target = std::move(source);
    source.clear();
}

}  // namespace

std::string_view gf_categoryName(std::int32_t category) {
    return lf_at(kCategoryNames, category, kBadCategory);
}

std::string AircraftIdentity::airlineTypeText() const {
    return fmt::format("{:3} {:4}", airline, type);
}

// The width is a minimum: "DLH4AB" gets two trailing blanks, while a longer callsign is not cut
// and shifts what follows.
std::string AircraftIdentity::callsignText() const {
    return fmt::format("{:8}", callsign);
}

// One missing end still keeps the column, as in "   ->JFK". Codes of more than three letters make
// the text wider than the eight blanks.
std::string AircraftIdentity::routeText() const {
    if (origin.empty() && destination.empty()) {
        return std::string(8, ' ');
    }
    return fmt::format("{:3}->{:3}", origin, destination);
}

std::string AircraftIdentity::summaryText() const {
    return callsignText() + fmt::format(" {} {}", registration, airlineTypeText());
}

std::string AircraftIdentity::lineText() const {
    return fmt::format("{} {:8} {} {}", callsignText(), registration, routeText(), airlineTypeText());
}

std::string AircraftIdentity::textWithReg() const {
    return airlineTypeText() + " " + registration;
}

bool AircraftIdentity::hasCallsign() const {
    return !callsign.empty() && callsign != "@@@@@@@@" && callsign.size() <= 8;
}

// "DLH4AB" gives DLH. "DLHA1" fails on its fourth character and leaves the airline as it was.
bool AircraftIdentity::airlineFromCallsign() {
    if (callsign.size() < 4) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (callsign[i] < 'A' || callsign[i] > 'Z') {
            return false;
        }
    }
    if (callsign[3] < '0' || callsign[3] > '9') {
        return false;
    }
    airline = callsign.substr(0, 3);
    return true;
}

AircraftSpec::AircraftSpec(AircraftIdentity&& source) {
    // The strings must be taken over first: the look-ups below read this object's own type, and
    // the source's is empty from here on.
    assignIdentity(std::move(source));
    halfSpanNm = gf_halfWingspanNm(type);
    category = gf_aircraftCategory(type);
    const CategoryTimes& times = lf_at(kCategoryTimes, category, kBadCategory);
    flareTicks = times.flareTicks;
    onGroundTicks = times.onGroundTicks;
    rotationTicks = times.rotationTicks;
    climbTicks = times.climbTicks;
    // A little variation per aircraft, whatever RANDOM says, so that a queue of one type does not rotate
    // in lockstep.
    rotationPitch = gf_randomJitter(times.rotationPitchDeg, 2.5) * kDegreesToRadians;
    climbPitch = gf_randomJitter(times.climbPitchDeg, 5.0) * kDegreesToRadians;
}

void AircraftSpec::assignIdentity(AircraftIdentity&& source) {
    lf_moveString(airline, source.airline);
    lf_moveString(type, source.type);
    lf_moveString(origin, source.origin);
    lf_moveString(destination, source.destination);
    lf_moveString(callsign, source.callsign);
    lf_moveString(coupledCs1, source.coupledCs1);
    lf_moveString(coupledCs2, source.coupledCs2);
    lf_moveString(registration, source.registration);
    coupledSearched = source.coupledSearched;
}

const MotionValues& gf_motionValues(std::int32_t category) {
    return lf_at(kMotionValues, category, kBadCategory);
}

void gf_applyMotionValues(AircraftSpec& spec) {
    const MotionValues& values = gf_motionValues(spec.category);
    spec.baseTurnRate = values.turnRateRad;
    spec.turnRate = values.turnRateRad;
    spec.maxClimbPerTick = values.maxClimbPerTickFt;
    spec.slowGroundKt = values.slowGroundKt;
}

// The object id stays 0, the state NotInSim and both indices "none sent", so the first flaps and
// throttle settings are really queued.
StaticAircraft::StaticAircraft(AircraftSpec&& spec, std::int32_t standNumber, double lat, double lon,
                               double headingRad, bool cargoStand)
    : AircraftSpec(std::move(spec)),
      standLat(lat),
      standLon(lon),
      standHeading(headingRad),
      standId(standNumber),
      atCargoStand(cargoStand) {}

void StaticAircraft::setFlaps(std::int32_t index) {
    if (index == flapsIndex || category == kCategoryRotorcraft) {
        return;
    }
    // The index is recorded only after the look-up has succeeded, so a bad index throws and leaves
    // the remembered setting unchanged.
    gf_queueEvent(objectId, kFlapsSet, lf_at(kFlapsValues, index, kBadIndex));
    flapsIndex = index;
}

void StaticAircraft::setGear(std::uint32_t down) {
    if (category == kCategoryRotorcraft) {
        return;
    }
    // Unlike flaps and throttle, the gear setting is not remembered, so a repeated call queues the
    // event again.
    gf_queueEvent(objectId, kGearSet, down);
}

void StaticAircraft::setThrottle(std::int32_t index) {
    if (index == throttleIndex) {
        return;
    }
    // Forgetting the last setting makes the next call send even an equal value: after 0, then 5, a
    // second 0 is queued again.
    if (index == kThrottleNoneSent) {
        throttleIndex = index;
        return;
    }
    gf_queueEvent(objectId, kThrottleSet, lf_at(kThrottleValues, index, kBadIndex));
    throttleIndex = index;
}

// Calling this again repeats the engine shutdown and the lights, but not an unchanged throttle or
// flaps setting.
void StaticAircraft::setParkedConfiguration() {
    setThrottle(0);
    setFlaps(0);
    gf_queueEvent(objectId, kEngineAutoShutdown, 0);
    LightSet lights;
    lights.nav = NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0;
    lights.logo = 1;
    lights.cabin = atCargoStand ? 0 : 1;
    // One parked passenger aircraft in ten stays dark.
    if (!atCargoStand && gf_randomOn() && gf_randomIndex(10) == 9) {
        lights.cabin = 0;
    }
    gf_setLights(objectId, lights);
}

void gf_removeAircraft(StaticAircraft& aircraft) {
    const auto state = static_cast<StaticState>(aircraft.state);
    if (state == StaticState::NotInSim) {
        aircraft.drop = true;
        return;
    }
    if (state == StaticState::Removing) {
        return;
    }
    // Stand number 0 means no stand. A number no longer in the list is passed over.
    if (aircraft.standId != 0) {
        const auto stand = std::find_if(g_stands.begin(), g_stands.end(),
                                        [&](const Stand& s) { return s.number == aircraft.standId; });
        if (stand != g_stands.end()) {
            stand->occupied = false;
        }
    }
    // The earlier state was copied above, so the livery change test below still sees it after this
    // overwrite.
    aircraft.state = static_cast<std::int32_t>(StaticState::Removing);
    if (state == StaticState::LiveryChange) {
        return;  // its object's removal is queued already; the removed message now erases the record
    }
    if (aircraft.objectId != 0) {
        g_removalQueue.push_back(aircraft.objectId);
    } else {
        // A plain removal later would come too late: the object the simulator is about to create would
        // stay for good.
        aircraft.removeWhenCreated = true;
    }
}

// Requests are matched by callsign, their records by key, and duplicates all go. Erasing a record
// moves another into its place, so iterators and references into the aircraft list do not survive
// this call. The callsign must not view a string inside either container, since it is still
// compared after the first erasure.
bool gf_cancelQueuedStaticCreation(std::string_view callsign) {
    bool cancelled = false;
    for (auto request = g_staticCreateQueue.begin(); request != g_staticCreateQueue.end();) {
        if (request->callsign != callsign) {
            ++request;
            continue;
        }
        const AircraftKey key = request->key;
        const auto record = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                         [&](const StaticAircraft& a) { return a.key == key; });
        if (record != g_staticAircraft.end()) {
            gf_eraseUnordered(g_staticAircraft, record);
        }
        // Erasing returns the next request, so the loop advances here without stepping. The
        // request goes even when no record carries its key.
        request = g_staticCreateQueue.erase(request);
        cancelled = true;
    }
    return cancelled;
}

}  // namespace orv
