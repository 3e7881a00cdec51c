#pragma once
// Who gives way when two live aircraft want one stand, and the callsign forms by which a ghost (a second
// track of one aircraft, its callsign followed by "_") is told from its main track. Private to the engine;
// main-loop thread.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fleet/live_aircraft.h"

namespace orv {

// The callsign without its last character: a ghost's callsign shortened is its main track's.
inline std::string_view lf_shortened(std::string_view callsign) {
    return callsign.empty() ? callsign : callsign.substr(0, callsign.size() - 1);
}
// `shortened` is `callsign` without its last character. An empty callsign has no shortened form and an empty
// text matches nothing this way.
inline bool lf_isShortenedOf(std::string_view shortened, std::string_view callsign) {
    return !shortened.empty() && !callsign.empty() && lf_shortened(callsign) == shortened;
}
inline bool lf_endsWithUnderscore(std::string_view callsign) {
    return !callsign.empty() && callsign.back() == '_';
}

// The free stand nearest to the position as gf_findFreeStandNear finds it, where a stand that another live
// aircraft is on its way to (phase 5) counts as taken: its occupied flag is only set when it arrives, and
// one stand takes one aircraft.
std::vector<Stand>::iterator lf_findUnclaimedStandNear(const GeoPosition& position,
                                                       const LiveAircraft& aircraft, double radiusNm,
                                                       bool stationary);
// The reserved stand of the park airport, or the stand under the user aircraft at that position: no live
// aircraft takes either.
bool lf_isUserStand(const Stand& stand, double userLat, double userLon);

// A first placement of the new aircraft at the wanted stand: settles the owner of the stand with the live
// aircraft on it (one of them gives way, possibly removed) and checks the neighbour stands for wings that
// would overlap. True when the new aircraft may park there.
bool lf_mayParkAt(const Stand& wanted, LiveAircraft& newcomer);
// The stand owner rules for one live aircraft `other`: false when they do not apply to it; otherwise they
// decide (clearing mayPark when the new aircraft gives way, removing `other` when it does) and give true.
bool lf_resolveStandOwner(const Stand& wanted, const LiveAircraft& newcomer, LiveAircraft& other,
                          bool& mayPark);
// True, with mayPark cleared, when `other` on the neighbour stand would collide with the new aircraft.
bool lf_checkNeighbourStand(std::int32_t neighbour, const LiveAircraft& newcomer, const Stand& wanted,
                            const LiveAircraft& other, bool& mayPark);

// A claim of the stand: `other` parked on it is removed (true).
bool lf_removeParkedOnStand(const Stand& stand, const LiveAircraft& claimer, LiveAircraft& other);
// A claim of the stand: `other` on the neighbour stand whose wings would overlap the claimer's is removed.
void lf_removeCollidingNeighbour(std::int32_t neighbour, const Stand& stand, const LiveAircraft& claimer,
                                 LiveAircraft& other);

}  // namespace orv
