// The per-tick step of every live aircraft: movement of those in the simulator with their positions into
// the fill buffer, the spawn decision of those not yet in it, the end of a wait for a creation the
// simulator never confirms, and the purge of dropped records.
#include <algorithm>

#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"

namespace orv {

void lf_advanceLiveAircraft() {
    bool purge = false;
    for (std::size_t i = 0; i < g_liveAircraft.size(); ++i) {
        LiveAircraft& aircraft = g_liveAircraft[i];
        if (aircraft.inState(StaticState::InSim)) {
            if (aircraft.samples.empty() || g_tick.load() >= aircraft.samples.front().dueTick) {
                nextPosMain(aircraft);
                aircraft.verticalSpeed = aircraft.targetVerticalSpeed / 60.0;
                const bool stationary = !aircraft.samples.empty() && aircraft.samples.front().stationary;
                aircraft.trueAirspeed = stationary ? 0.0 : aircraft.targetSpeed;
            }
            if (aircraft.inState(StaticState::InSim)) {
                if (!aircraft.samples.empty() && !aircraft.samples.front().stationary) {
                    aircraft.integrateTick();
                }
                // A stationary aircraft is sent unchanged: the simulator keeps nothing of a frozen object.
                if (aircraft.objectId != 0) {
                    g_simPositionFill->push_back({aircraft.lat, aircraft.lon, aircraft.pitch, aircraft.bank,
                                                  aircraft.heading, aircraft.altitude, aircraft.verticalSpeed,
                                                  aircraft.trueAirspeed, aircraft.objectId});
                }
            }
        } else if (aircraft.inState(StaticState::NotInSim)) {
            gf_considerNewLiveAircraft(aircraft);
        } else if (aircraft.creationSentTick >= 0) {
            lf_giveUpUnconfirmedCreation(aircraft);
        }
        purge = purge || aircraft.drop;
    }
    if (purge) {
        std::erase_if(g_liveAircraft, [](const LiveAircraft& a) { return a.drop; });
        gf_liveAircraftChanged();
    }
    gf_swapPositionBuffers();
}

}  // namespace orv
