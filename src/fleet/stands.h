#pragma once
// The stands of the park airport: where the traffic engine parks live aircraft and the static parking puts
// its aircraft. Both sides work on the same list, so it lives below both. A stand also carries what was
// learned about its use: stand options, each saying that an aircraft of an airline, type and registration
// stood there on one weekday in a set of half-hours.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/day_slot.h"
#include "fleet/aircraft_records.h"

namespace orv {

// One use of a stand: on weekday `day`, in the half-hours of `hh`.
struct StandOption {
    std::string airl;
    std::string type;
    std::string reg;        // may be empty
    std::string cs;         // the callsign seen with the option; may be empty
    std::string coupledCs;  // a second callsign (the other flight of a turnaround); may be empty
    HalfHourSet hh;
    std::int32_t ordinal = 0;   // 1-based within its stand; 0 marks an inactive option
    std::int32_t day = 0;       // 1..7
    std::int32_t fromFile = 0;  // 1: read from an airport file; 0: learned in this run
    std::int32_t real = 0;      // 1: an aircraft was seen parked here; 0: inferred (soft)

    [[nodiscard]] bool active() const { return ordinal != 0; }
};

// The last learning of one aircraft at one stand.
struct LastLearning {
    DaySlot stamp;
    std::int32_t ordinal = 0;  // of the option that learning wrote
};

struct Stand {
    std::vector<StandOption> options;  // in the order of their ordinals
    std::unordered_map<AircraftKey, LastLearning> realKeys;
    std::unordered_map<AircraftKey, LastLearning> softKeys;
    std::string id;                        // unique within an airport file
    std::vector<std::int32_t> neighbours;  // numbers of the stands that overlap this one
    double lat = 0.0;                      // degrees
    double lon = 0.0;
    double heading = 0.0;       // radians
    double radius = 0.0;        // nautical miles
    std::int32_t number = 0;    // 1..N, its place in g_stands once numbered; 0 until then (and "none")
    bool manual = false;        // made by hand in a learned file
    bool radiusChange = false;  // the radius differs from the archived file's
    bool cargoChange = false;   // the cargo flag differs from the archived file's
    bool duplicateName = false;
    bool selected = false;  // chosen for a static aircraft in the current plan
    bool occupied = false;  // a live aircraft is parked at it or has claimed it
    bool blocked = false;   // the reserved stand or the user's stand: never for a static aircraft
    bool nextToSelected = false;
    bool cargo = false;
    bool ramp = false;  // general aviation; neither ramp, cargo nor heli is a gate
    bool heli = false;

    // An empty stand at 0, 0 (records built field by field).
    Stand();
    // The radius is given in metres and kept in nautical miles.
    Stand(std::string id, std::vector<StandOption> options, double lat, double lon, double heading,
          double radiusM, bool cargo, bool ramp, bool heli);

    [[nodiscard]] bool isGate() const { return !ramp && !cargo && !heli; }

    // No active option of the stamp's weekday has its slot set. A slot outside 0..47 throws
    // std::out_of_range.
    [[nodiscard]] bool isSlotFree(DaySlot stamp) const;
    // Some active real option has the callsign as its callsign or coupled callsign, or the aircraft's
    // airline and type. False for an empty callsign.
    [[nodiscard]] bool hasRealOptionFor(std::string_view callsign, const AircraftIdentity& aircraft) const;
    // Appends an option of the stamp's day and slot for the aircraft and returns its ordinal (the last
    // active one's plus 1; inactive options at the end are dropped first). Airline and type come from the
    // data base record of the registration when it has one, else from the aircraft. A slot outside 0..47
    // throws std::out_of_range before anything changes.
    std::int32_t addOption(const AircraftIdentity& aircraft, std::int32_t real, DaySlot stamp,
                           std::string_view callsign, std::string_view registration);
    // Sets the stamp's slot in the option with that ordinal and notes the callsign. False when no option has
    // the ordinal (0 matches none) or the slot is out of range (logged).
    bool markOptionSeen(DaySlot stamp, std::int32_t ordinal, std::string_view callsign);
    // The first active real option of the stamp's day and that registration whose slots include the
    // stamp's slot or a slot next to it (47 and 0 are neighbours); null when none. A slot outside 0..47
    // throws std::out_of_range.
    [[nodiscard]] const StandOption* findOptionNearSlot(DaySlot stamp, std::string_view registration) const;
    // Ordinals 1, 2, 3, ... in list order, which also makes every inactive option active again.
    void renumberOptions();
};

// Whether the option has a slot set from `start` back over `offset` slots. When the window reaches back past
// slot 0, `rest` becomes the number of slots to look at on the previous day, counted back from slot 47 (at
// most 46); otherwise -1. A start above 47 is logged and gives false.
bool testRange(const StandOption& option, std::int32_t start, std::int32_t offset, std::int32_t& rest);

// The option is active and real, and has the callsign as callsign or coupled callsign, or the aircraft's
// airline and type.
bool lf_realOptionMatches(std::string_view callsign, const AircraftIdentity& aircraft,
                          const StandOption& option);

// One step of Stand::markOptionSeen: the stamp's slot set (std::out_of_range for a slot outside 0..47) and
// the callsign noted: as the callsign when there is none yet, else as the coupled one when it is new.
void lf_markOptionSlot(StandOption& option, DaySlot stamp, std::string_view callsign);

// The slot before (d, 0) is (d - 1, 47), Monday going back to Sunday; the slot after (d, 47) is (d + 1, 0).
DaySlot gf_previousSlot(DaySlot stamp);
DaySlot gf_nextSlot(DaySlot stamp);

// False exactly for a position that was never filled in (the simulator's no-flight box).
bool lf_positionIsSet(double lat, double lon);

// The stands of the park airport in file order; empty when none is loaded. Main-loop thread only.
extern std::vector<Stand> g_stands;

// Counts the stand lists: each load of a park airport's stands, and each emptying of g_stands by a reset,
// begins a new one. What is kept about a stand list (the stand under the user aircraft) is kept with the
// version it was computed for. Owner thread.
void gf_noteNewStandList();
std::uint64_t gf_standListVersion();

// The first stand of g_stands with exactly that id / that number; null when none.
Stand* gf_findStandByName(std::string_view id);
Stand* gf_findStandByNumber(std::int32_t number);

// Marks the stand selected and its neighbours next to a selected one.
void lf_blockAdjacentStands(Stand& stand);

}  // namespace orv
