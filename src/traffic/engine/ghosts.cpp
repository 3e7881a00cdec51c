// Duplicate tracks and twins. The traffic data can carry one aircraft twice, the second track's callsign
// followed by "_" (a ghost): only the main track is shown, and a ghost goes when its main track shows up.
// A static aircraft of the park airport may stand for the flight of a live one (the same registration, or a
// learned callsign coupled to the live one): the live aircraft replaces it.
#include <algorithm>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "traffic/engine/conflicts.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"

namespace orv {

std::set<std::string, std::less<>> g_ghosts;

namespace {

// Gone or going: not a track that counts any more.
bool lf_leaving(const LiveAircraft& aircraft) {
    return aircraft.drop || aircraft.inState(StaticState::Removing);
}

// Takes the aircraft out whatever its state. One whose creation waits in the engine's lists is dropped with
// its request at once; one whose creation has gone to the simulator is removed as soon as its object is
// confirmed.
void lf_removeLive(LiveAircraft& aircraft) {
    if (!aircraft.inState(StaticState::CreationQueued)) {
        gf_removeAircraft(aircraft);
        return;
    }
    const AircraftKey key = aircraft.key;
    const auto keyQueued = std::find(g_liveCreationKeys.begin(), g_liveCreationKeys.end(), key);
    const auto requestQueued = std::find_if(g_liveCreateQueue.begin(), g_liveCreateQueue.end(),
                                            [&](const CreateRequest& r) { return r.key == key; });
    if (keyQueued != g_liveCreationKeys.end()) {
        g_liveCreationKeys.erase(keyQueued);
        lf_releaseStandOfUnsent(aircraft);
        aircraft.drop = true;
    } else if (requestQueued != g_liveCreateQueue.end()) {
        g_liveCreateQueue.erase(requestQueued);
        lf_releaseStandOfUnsent(aircraft);
        aircraft.drop = true;
    } else {
        gf_removeAircraft(aircraft);  // removed as soon as it is created
    }
}

const char* lf_groundText(bool onGround) {
    return onGround ? "on ground" : "airborne";
}

}  // namespace

void LiveAircraft::removeGhost(std::string_view mainCallsign) {
    if (mainCallsign.empty()) {
        return;
    }
    const std::string ghostCallsign = std::string(mainCallsign) + "_";
    const auto ghost = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(), [&](const LiveAircraft& a) {
        return a.callsign == ghostCallsign && !lf_leaving(a);
    });
    if (ghost == g_liveAircraft.end()) {
        return;
    }
    if (LOG.value()) {
        if (ghost->phase == kPhaseParked) {
            gf_writeLogLine(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}",
                                        gf_standLabel(ghost->standId), ghostCallsign, mainCallsign));
        } else {
            gf_writeLogLine(fmt::format("          {:8} is a ghost and will be removed, continue with {}",
                                        ghostCallsign, mainCallsign));
        }
    }
    g_ghosts.insert(ghostCallsign);
    lf_removeLive(*ghost);
}

bool gf_ghostHasMainTrack(std::string_view callsign) {
    const std::string_view mainCallsign = lf_shortened(callsign);
    if (mainCallsign.empty()) {
        return false;
    }
    return std::any_of(g_liveAircraft.begin(), g_liveAircraft.end(),
                       [&](const LiveAircraft& a) { return a.callsign == mainCallsign && !lf_leaving(a); });
}

bool gf_isReplacedByLive(const LiveAircraft& live, std::string_view shortened, bool onGround,
                         const StaticAircraft& parked) {
    if (parked.state != static_cast<std::int32_t>(StaticState::InSim)) {
        return false;
    }
    const bool log = LOG.value();
    if (!live.registration.empty() && live.registration == parked.registration) {
        if (log) {
            gf_writeLogLine(fmt::format("{:8}: {:8} {} removed, new {} {} has same regcode {}",
                                        gf_standLabel(parked.standId), parked.callsign, parked.registration,
                                        lf_groundText(onGround), live.callsign, live.registration));
        }
        return true;
    }
    const auto coupled = [&](std::string_view callsign) {
        return !callsign.empty() && (callsign == parked.coupledCs1 || callsign == parked.coupledCs2);
    };
    const bool sameFlight = coupled(live.callsign) || coupled(live.coupledCs2) ||
                            (lf_endsWithUnderscore(live.callsign) && coupled(shortened));
    if (!sameFlight) {
        return false;
    }
    if (log) {
        gf_writeLogLine(fmt::format("{:8}: {:8} \"{} {}\" removed, new {} {} \"{} {}\" has {} callsign",
                                    gf_standLabel(parked.standId), parked.callsign, parked.coupledCs1,
                                    parked.coupledCs2, lf_groundText(onGround), live.callsign,
                                    live.coupledCs1, live.coupledCs2,
                                    live.callsign == parked.coupledCs1 ? "same" : "coupled"));
    }
    return true;
}

bool gf_removeReplacedStatic(const LiveAircraft& live) {
    if (live.callsign.empty()) {
        return false;
    }
    const std::string_view shortened = lf_shortened(live.callsign);
    for (StaticAircraft& parked : g_staticAircraft) {
        if (gf_isReplacedByLive(live, shortened, live.onGround, parked)) {
            gf_removeAircraft(parked);
            return true;
        }
    }
    return false;
}

}  // namespace orv

namespace orv {

void gf_clearGhosts() {
    g_ghosts.clear();
}

}  // namespace orv
