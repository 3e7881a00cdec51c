#pragma once
// The stands of the park airport for a position or an aircraft: the stand under the user aircraft, the free
// stand a live aircraft stands at or rolls onto, and a plausible stand for an aircraft whose stand was never
// seen. Owner thread (other threads post their look-ups to it).
#include <cstdint>
#include <string>
#include <vector>

#include "core/day_slot.h"
#include "core/geodesy.h"
#include "fleet/services.h"

namespace orv {

// An aircraft fits a stand when its half wingspan exceeds the stand's radius by at most 1.8 m.
inline constexpr double kStandFitMarginNm = 0.0009719222462203025;
// The stand under the user aircraft lies within 55 m of it.
inline constexpr double kUserStandReachNm = 0.029697624190064796;

// Whether the aircraft of this half wingspan (nm) fits the stand.
bool lf_fitsStand(double halfSpanNm, const Stand& stand);

// The id of the stand nearest to the position among those within 55 m; "" when none lies that close, when
// there are no stands, or when the user aircraft is not on the ground. The last position and its result are
// kept: the same position again gives the kept result without a walk, unless a new stand list has been
// loaded since (gf_standListVersion), so that a reload never names a stand of the old list.
std::string gf_standNameAt(double lat, double lon);

// The stand nearest to the position within maxNm that is not occupied and fits the aircraft; a stand that
// is too small is taken only within 20 m, and is then enlarged to the aircraft's half wingspan less 1 m
// (learned). With optionFallback, and no such stand, a fitting stand within 85 m with an active real option
// for the aircraft's callsign (or its airline and type) is the result. Helipads go to rotorcraft only, and
// rotorcraft only to helipads. The end of g_stands when none qualifies; the iterator is valid until the
// stand list changes.
std::vector<Stand>::iterator gf_findFreeStandNear(const GeoPosition& position, const StaticAircraft& aircraft,
                                                  double maxNm, bool optionFallback);

// One candidate stand of lf_chooseStand.
struct StandCandidate {
    std::string id;
    std::int32_t bucket = 0;  // how much larger than the aircraft the stand is; smaller fits closer
    std::int32_t match = 0;   // 1: the stand has a real option of the aircraft's callsign or airline and type
};

// One candidate pass of lf_chooseStand: which stands it takes and how it judges them.
struct CandidatePass {
    enum class Kinds : std::uint8_t { ramp, gates, cargo, notHeli, heli };
    Kinds kinds = Kinds::ramp;
    bool fitRequired = true;
    bool freeRequired = true;
    bool anySize = false;     // the rounded difference in whole nautical miles in place of the bucket
    bool matchFilter = true;  // a candidate's match must be at least the best one's
};
// The best bucket and match among the candidates of a pass so far.
struct CandidateBests {
    std::int32_t bucket = 100;
    std::int32_t match = 0;
};

// A plausible stand, free in the half-hour of the stamp, for an aircraft whose stand was never seen: by its
// kind (helipads, cargo stands, ramp or gates), its size and what the stands learned. With `retry`, an
// airport of at most 10 stands is tried once more with the next half-hour. Null when none.
Stand* lf_chooseStand(DaySlot stamp, const StaticAircraft& aircraft, bool retry);

// The candidate passes of lf_chooseStand; each pass runs only while the list is still empty.
// The per-stand test of a pass: the stand becomes a candidate when it passes and is at least as good as
// the candidates before it.
void lf_passengerCandidateStep(const Stand& stand, const CandidatePass& pass, DaySlot stamp,
                               const StaticAircraft& aircraft, std::vector<StandCandidate>& candidates,
                               CandidateBests& bests);
void lf_collectPassengerCandidates(DaySlot stamp, bool gates, const StaticAircraft& aircraft,
                                   std::vector<StandCandidate>& candidates);
void lf_collectCargoCandidates(DaySlot stamp, const StaticAircraft& aircraft,
                               std::vector<StandCandidate>& candidates);
void lf_collectHelicopterCandidates(DaySlot stamp, const StaticAircraft& aircraft,
                                    std::vector<StandCandidate>& candidates);

}  // namespace orv
