/*
 * Keeps the list of live aircraft with a hash index from key to place, and beside it the
 * stand-learning list, the engine's installed callbacks, the clock and the stand look-ups. An
 * append extends the index while it is current; other changes leave it stale, and the next look-up
 * pays for one walk of the whole list. Neither the list nor the index takes a lock, so both rely
 * on staying on one thread.
 */
#include "fleet/live_aircraft.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

namespace orv {

std::vector<LiveAircraft> g_liveAircraft;
std::vector<std::pair<AircraftKey, std::int32_t>> g_parkedLive;
std::vector<std::pair<AircraftKey, std::int32_t>>& g_lastLearned = g_parkedLive;

namespace {

// Key to place in g_liveAircraft; owner thread. Valid while g_liveIndexValid and the list has
// g_liveIndexSize records.
std::unordered_map<AircraftKey, std::size_t> g_liveIndex;
bool g_liveIndexValid = false;
std::size_t g_liveIndexSize = 0;

bool lf_liveIndexCurrent() {
    // The size alone misses an erasure followed by an append, which is why such changes must also
    // be announced through gf_liveAircraftChanged.
    return g_liveIndexValid && g_liveIndexSize == g_liveAircraft.size();
}

void lf_buildLiveIndex() {
    g_liveIndex.clear();
    for (std::size_t i = 0; i < g_liveAircraft.size(); ++i) {
        // The first record of a key is the one a walk would find.
        g_liveIndex.try_emplace(g_liveAircraft[i].key, i);
    }
    g_liveIndexSize = g_liveAircraft.size();
    g_liveIndexValid = true;
}

}  // namespace

LiveAircraft* gf_findLiveAircraft(AircraftKey key) {
    if (!lf_liveIndexCurrent()) {
        lf_buildLiveIndex();
    }
    const auto found = g_liveIndex.find(key);
    if (found == g_liveIndex.end()) {
        return nullptr;
    }
    // The place is in range because the sizes matched, but another record may have moved into it,
    // hence the key test.
    LiveAircraft& aircraft = g_liveAircraft[found->second];
    if (aircraft.key == key) {
        return &aircraft;
    }
    // A change nobody announced: the index is built anew.
    lf_buildLiveIndex();
    const auto again = g_liveIndex.find(key);
    return again == g_liveIndex.end() ? nullptr : &g_liveAircraft[again->second];
}

// The reference returned holds only until the list next changes, since growth can move every
// record.
LiveAircraft& gf_appendLiveAircraft(LiveAircraft aircraft) {
    // Read before the append: with 5 records indexed, the list then has 6 and the check would fail
    // every time.
    const bool current = lf_liveIndexCurrent();
    LiveAircraft& added = g_liveAircraft.emplace_back(std::move(aircraft));
    if (current) {
        g_liveIndex.try_emplace(added.key, g_liveAircraft.size() - 1);
        g_liveIndexSize = g_liveAircraft.size();
    }
    return added;
}

void gf_liveAircraftChanged() {
    g_liveIndexValid = false;
}

LiveAircraft::LiveAircraft(const PositionSample& first, AircraftSpec&& spec, double reportTime)
    : StaticAircraft(std::move(spec), 0, 0.0, 0.0, 0.0, false), lastReportTime(reportTime) {
    samples.push_back(first);
}

void LiveAircraft::setPhase(LivePhase newPhase) {
    // Without this return, setting kPhaseTaxi twice would overwrite the phase before it in
    // previousPhase with kPhaseTaxi.
    if (newPhase == phase) {
        return;
    }
    previousPhase = phase;
    phase = newPhase;
}

bool LiveAircraft::hasCurve() const {
    return !std::isnan(curve.controlEast) && !std::isnan(curve.controlNorth);
}

void gf_noteParkedLive(AircraftKey key, std::int32_t slot) {
    const auto entry = std::find_if(g_parkedLive.begin(), g_parkedLive.end(),
                                    [&](const auto& parked) { return parked.first == key; });
    if (entry != g_parkedLive.end()) {
        entry->second = slot;
    } else {
        g_parkedLive.emplace_back(key, slot);
    }
}

namespace {
// Constant initialisation means an installation made while other files initialise their statics is
// not overwritten later.
constinit LiveEngineOperations g_liveEngineOperations{};
}  // namespace

bool gf_installLiveEngineOperations(const LiveEngineOperations& operations) {
    g_liveEngineOperations = operations;
    return true;
}

const LiveEngineOperations& gf_liveEngineOperations() {
    return g_liveEngineOperations;
}

std::int64_t gf_clockHundredNs() {
    using HundredNs = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<HundredNs>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Stand* gf_standByNumber(std::int32_t number) {
    const auto stand =
        std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    // The pointer leads into g_stands itself, so it must not be kept across a change of that list.
    return stand == g_stands.end() ? nullptr : &*stand;
}

std::string gf_standLabel(std::int32_t number) {
    if (number == 0) {
        return "sid==0?";
    }
    const Stand* stand = gf_standByNumber(number);
    return stand == nullptr ? std::string("unknown") : stand->id;
}

}  // namespace orv
