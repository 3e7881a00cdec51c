// Stands of the park airport for live aircraft: a taxiing aircraft that comes to a halt claims the nearest
// free stand, and a new aircraft that starts parked settles with the live aircraft already on its stand and
// beside it. In both cases the other aircraft may be removed; the reserved stand and the user's stand are
// never taken.
#include <algorithm>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "traffic/engine/conflicts.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"
#include "traffic/sim_link.h"

namespace orv {

namespace {

// Handed to lf_spansMeet with both half wingspans. Refusing a newcomer and removing a neighbour
// both go through lf_standsTooClose, so a change here shifts both decisions together.
constexpr double kStandSpanFactor = 1.1;

bool lf_inSim(const LiveAircraft& aircraft) {
    return aircraft.inState(StaticState::InSim);
}

// The wings of the two aircraft on stands this far apart would overlap, by the spans of their types.
bool lf_standsTooClose(double apartNm, const AircraftIdentity& a, const AircraftIdentity& b) {
    return lf_spansMeet(apartNm, gf_halfWingspanNm(a.type), gf_halfWingspanNm(b.type), kStandSpanFactor);
}

void lf_log(const std::string& line) {
    if (LOG.value()) {
        gf_writeLogLine(line);
    }
}

}  // namespace

// Returns an iterator into g_stands, with end() meaning that no stand was found. The search looks
// at the occupied flags of the shared stand list, so claims by aircraft still rolling to their
// stand are written into those flags for its duration.
std::vector<Stand>::iterator lf_findUnclaimedStandNear(const GeoPosition& position,
                                                       const LiveAircraft& aircraft, double radiusNm,
                                                       bool stationary) {
    // For the search the claimed stands are marked occupied, and afterwards freed again.
    std::vector<Stand*> marked;
    for (const LiveAircraft& other : g_liveAircraft) {
        // Stand number 0 means no stand. An aircraft that is dropped or being removed no longer
        // holds its claim, and the searching aircraft does not block itself.
        if (&other == &aircraft || other.phase != kPhaseToStand || other.standId == 0 || other.drop ||
            other.inState(StaticState::Removing)) {
            continue;
        }
        Stand* stand = gf_standByNumber(other.standId);
        // Only flags changed here are noted. A stand that was already occupied therefore stays so
        // afterwards, and two claims on one stand give a single entry.
        if (stand != nullptr && !stand->occupied) {
            stand->occupied = true;
            marked.push_back(stand);
        }
    }
    // The destructor runs after the return expression has been evaluated, so the search still sees
    // the marks, and they are cleared even if it throws.
    struct Unmark {
        std::vector<Stand*>& stands;
        ~Unmark() {
            for (Stand* stand : stands) {
                stand->occupied = false;
            }
        }
    } unmark{marked};
    return gf_findFreeStandNear(position, aircraft, radiusNm, stationary);
}

// Empty names match nothing, so without a reservation or a stand under the user, a stand with an
// empty id is not taken for theirs.
bool lf_isUserStand(const Stand& stand, double userLat, double userLon) {
    const std::string reserved = g_reservedStand.get();
    if (!reserved.empty() && stand.id == reserved) {
        return true;
    }
    const std::string underUser = gf_standNameAt(userLat, userLon);
    return !underUser.empty() && stand.id == underUser;
}

// True means that this aircraft held the wanted stand and the contest is decided, whichever side
// won. The outcome is in mayPark, which is set to false when the newcomer loses and otherwise left
// alone.
bool lf_resolveStandOwner(const Stand& wanted, const LiveAircraft& newcomer, LiveAircraft& other,
                          bool& mayPark) {
    if (&other == &newcomer || other.standId != wanted.number || !lf_inSim(other) ||
        (other.phase != kPhaseParked && other.phase != kPhasePushBack && other.phase != kPhaseLeavingStand)) {
        return false;
    }
    const std::string_view mine = newcomer.callsign;
    const std::string_view theirs = other.callsign;
    const auto remove = [&](const std::string& line) {
        lf_log(line);
        gf_removeAircraft(other);
    };
    const auto ghostLine = [&] {
        return fmt::format("{:8}: {:8} ghost, replace by {}", wanted.id, theirs, mine);
    };
    // The order matters: callsigns are compared before presence on the stand, so a ghost loses
    // even if it was there first. With holder ABC1_ and unrelated newcomer XYZ9, the holder is
    // removed; if both end in an underscore, atStand decides.
    if (mine == theirs) {
        remove(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", wanted.id,
                           theirs, mine));
    } else if (lf_isShortenedOf(theirs, mine)) {
        mayPark = false;
    } else if (lf_isShortenedOf(mine, theirs)) {
        remove(ghostLine());
    } else if (lf_endsWithUnderscore(theirs) && !lf_endsWithUnderscore(mine)) {
        remove(ghostLine());
    } else if (lf_endsWithUnderscore(mine) && !lf_endsWithUnderscore(theirs)) {
        mayPark = false;
    } else if (other.atStand) {
        // checkStandSample sets atStand when it handles a report, so a holder confirmed that way
        // keeps its stand against an unrelated callsign.
        mayPark = false;
    } else {
        remove(fmt::format("{:8}: {:8} removed because another live {} wants the stand ...", wanted.id,
                           theirs, mine));
    }
    return true;
}

bool lf_checkNeighbourStand(std::int32_t neighbour, const LiveAircraft& newcomer, const Stand& wanted,
                            const LiveAircraft& other, bool& mayPark) {
    // The callsign test also skips the newcomer itself, so no address comparison is needed. An
    // aircraft in kPhaseLeavingStand does not block from a neighbouring stand, though it does
    // count as holder of the wanted one.
    if (other.standId != neighbour || (other.phase != kPhaseParked && other.phase != kPhasePushBack) ||
        !lf_inSim(other) || other.callsign == newcomer.callsign) {
        return false;
    }
    if (!lf_standsTooClose(gf_distanceNm(lf_standPosition(neighbour), lf_positionOf(wanted)), newcomer,
                           other)) {
        return false;
    }
    mayPark = false;
    return true;
}

// Settles the wanted stand first, which may remove its holder, then looks at the neighbours, which
// can only refuse the newcomer. A refusal there does not bring back a holder already removed.
bool lf_mayParkAt(const Stand& wanted, LiveAircraft& newcomer) {
    bool mayPark = true;
    for (LiveAircraft& other : g_liveAircraft) {
        if (lf_resolveStandOwner(wanted, newcomer, other, mayPark)) {
            break;
        }
    }
    if (!mayPark) {
        return false;
    }
    for (const std::int32_t neighbour : wanted.neighbours) {
        for (const LiveAircraft& other : g_liveAircraft) {
            if (lf_checkNeighbourStand(neighbour, newcomer, wanted, other, mayPark)) {
                return false;
            }
        }
    }
    return true;
}

// Callsigns play no part here, unlike in lf_resolveStandOwner: the parked aircraft gives way to
// the claimer. One in push-back is left alone.
bool lf_removeParkedOnStand(const Stand& stand, const LiveAircraft& claimer, LiveAircraft& other) {
    if (other.standId != stand.number || other.phase != kPhaseParked || !lf_inSim(other)) {
        return false;
    }
    lf_log(fmt::format("{:8}: {:8} removed, {} wants to park there", stand.id, other.callsign,
                       claimer.callsign));
    gf_removeAircraft(other);
    return true;
}

// Here the neighbour yields, whereas lf_checkNeighbourStand turns the newcomer away. The caller
// keeps iterating after a removal, so it relies on gf_removeAircraft leaving g_liveAircraft
// iterable.
void lf_removeCollidingNeighbour(std::int32_t neighbour, const Stand& stand, const LiveAircraft& claimer,
                                 LiveAircraft& other) {
    if (other.standId != neighbour || (other.phase != kPhaseParked && other.phase != kPhasePushBack) ||
        !lf_inSim(other) ||
        !lf_standsTooClose(gf_distanceNm(lf_standPosition(neighbour), lf_positionOf(stand)), other,
                           claimer)) {
        return;
    }
    lf_log(fmt::format("{:8}: {:8} removed by parking {} at adjacent and possibly colliding stand {}",
                       gf_standLabel(neighbour), other.callsign, claimer.callsign, stand.id));
    gf_removeAircraft(other);
}

// Needs at least one queued sample. True means that the stand is taken and the phase is
// kPhaseToStand; on false, phase, stand and samples are unchanged.
bool LiveAircraft::claimStand(bool wide) {
    const PositionSample& back = samples.back();
    if (back.lat == lastClaimLat && back.lon == lastClaimLon) {
        return false;
    }
    // Stored before the search, so a failed attempt counts too: until the last sample's position
    // changes, further calls return at once, whatever the value of wide.
    lastClaimLat = back.lat;
    lastClaimLon = back.lon;
    const auto found = lf_findUnclaimedStandNear(lf_positionOf(back), *this, wide ? kNm55m : kNm20m, wide);
    if (found == g_stands.end()) {
        return false;
    }
    const Stand& stand = *found;
    // The user block of the simulator link: the stand under the user right now.
    const UserAircraftData user = gf_simUserAircraft();
    // Tested before the removals below, so a refused claim costs no other aircraft its place.
    if (lf_isUserStand(stand, user.lat, user.lon)) {
        return false;
    }
    for (LiveAircraft& other : g_liveAircraft) {
        if (&other != this && lf_removeParkedOnStand(stand, *this, other)) {
            break;
        }
    }
    for (const std::int32_t neighbour : stand.neighbours) {
        for (LiveAircraft& other : g_liveAircraft) {
            if (&other != this) {
                lf_removeCollidingNeighbour(neighbour, stand, *this, other);
            }
        }
    }
    makeWayAtStand(stand);
    const GeoPosition standAt = lf_positionOf(stand);
    // checkStandSample measures later reports against this position, and leaveStand uses the
    // number and the cargo flag, so they are filled in before the phase changes.
    standLat = standAt.latitude;
    standLon = standAt.longitude;
    standHeading = stand.heading;
    standId = stand.number;
    atCargoStand = stand.cargo;
    // Drops the queued movement beyond the first sample, so the stop on the stand follows it
    // directly. With a single sample nothing is erased.
    samples.erase(std::next(samples.begin()), samples.end());
    // From here addSample sends reports through checkStandSample, and other aircraft searching for
    // a stand see this one as claimed.
    setPhase(kPhaseToStand);
    addStopSample(standAt, stand.heading);
    return true;
}

}  // namespace orv
