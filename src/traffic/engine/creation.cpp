// Until creation and removal are built, the simulator's messages do only what the movement needs: a created
// object takes its id and goes into the simulator 200 passes later, a removed one is erased, the near-ground
// reports give the height above ground and the touchdown, the static centre of gravity is taken, and a
// refused live creation is reported. No flight plans, lights, set-up commands or static aircraft yet.
#include <algorithm>

#include "core/containers.h"
#include "fleet/engine_messages.h"
#include "traffic/creation_failures.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"
#include "traffic/engine/sim_calls.h"

namespace orv {

namespace {

constexpr std::int32_t kSetupPasses = 200;
constexpr double kDefaultStaticPitch = 0.012217304763960306;  // 0.7 degrees

// Copies of the created messages of live aircraft, waiting for their set-up.
std::vector<EngineMessage> g_createdObjects;

LiveAircraft* lf_liveByKey(AircraftKey key) {
    const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                    [&](const LiveAircraft& a) { return a.key == key; });
    return found == g_liveAircraft.end() ? nullptr : &*found;
}

LiveAircraft* lf_liveByObject(std::uint32_t objectId) {
    const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                    [&](const LiveAircraft& a) { return a.objectId == objectId; });
    return found == g_liveAircraft.end() ? nullptr : &*found;
}

bool lf_onObjectIdAssigned(LiveAircraft& aircraft, const EngineMessage& message) {
    if (message.objectId <= 2) {
        return false;
    }
    aircraft.objectId = message.objectId;
    aircraft.agl = message.b;
    if (!aircraft.samples.empty() && !aircraft.samples.front().airborne) {
        aircraft.onGround = true;
        aircraft.dAltitude = 0.0;
        aircraft.recreated = false;
        aircraft.takeOffTicks = 1;
    }
    lf_requestStaticCg(aircraft.objectId);
    return true;
}

void lf_onEngineMessage(const EngineMessage& message) {
    switch (message.kind) {
        case kMsgLiveCreated:
            if (LiveAircraft* aircraft = lf_liveByKey(message.value)) {
                if (lf_onObjectIdAssigned(*aircraft, message)) {
                    g_createdObjects.push_back(message);
                }
            }
            break;
        case kMsgObjectRemoved: {
            const auto found =
                std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                             [&](const LiveAircraft& a) { return a.objectId == message.objectId; });
            if (found != g_liveAircraft.end()) {
                gf_eraseUnordered(g_liveAircraft, found);
            }
            break;
        }
        case kMsgNearGround:
            if (LiveAircraft* aircraft = lf_liveByObject(message.objectId)) {
                if (message.value == 1 && !aircraft->onGround && aircraft->takeOffTicks <= 1) {
                    aircraft->onTouchdown();
                }
                aircraft->agl = message.b;
                if (aircraft->onGround || aircraft->takeOffTicks >= 2) {
                    aircraft->altitude = aircraft->staticCgFt + message.a;
                }
            }
            break;
        case kMsgStaticCg:
            if (LiveAircraft* aircraft = lf_liveByObject(message.objectId)) {
                if (message.a >= 1.0 && message.a <= 35.0) {
                    aircraft->staticCgFt = message.a;
                }
                const bool plausible = message.b > -kDegreesToRadians && message.b <= 2.5 * kDegreesToRadians;
                aircraft->staticPitch = plausible ? message.b : kDefaultStaticPitch;
            }
            break;
        case kMsgCreateFailed: {
            const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                            [&](const LiveAircraft& a) { return a.key == message.value; });
            if (found != g_liveAircraft.end()) {
                gf_reportCreationFailure(*found);
                gf_eraseUnordered(g_liveAircraft, found);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Will also write flight plans, toggle the lights and handle static aircraft and their failed creations.
void gf_drainEngineMessages() {
    const std::lock_guard lock(g_engineMessageMutex);
    for (const EngineMessage& message : g_engineMessages) {
        lf_onEngineMessage(message);
    }
    g_engineMessages.clear();
    bool anyDone = false;
    for (EngineMessage& entry : g_createdObjects) {
        if (entry.waited >= kSetupPasses) {
            if (LiveAircraft* aircraft = lf_liveByKey(entry.value)) {
                aircraft->setupAfterCreation();
                entry.waited = -1;
                anyDone = true;
                if (aircraft->removeWhenCreated) {
                    gf_removeAircraft(*aircraft);
                }
            }
        } else {
            ++entry.waited;
        }
    }
    if (anyDone) {
        std::erase_if(g_createdObjects, [](const EngineMessage& e) { return e.waited < 0; });
    }
}

// Will send the engine, spoiler, light, throttle and flaps commands of the aircraft's phase.
void LiveAircraft::setupAfterCreation() {
    state = static_cast<std::int32_t>(StaticState::InSim);
}

// Will also log the landing, deploy the spoilers and set the throttles.
void LiveAircraft::onTouchdown() {
    if (inState(StaticState::Removing) || phase == kPhaseTakeOff) {
        return;
    }
    if (flareStage != 0 || approaching) {
        noseLowering = true;
        rollingOut = true;
        g_flareActive = false;
        runwayHeading = heading;
        approaching = false;
        landedLive = true;
        const double n = std::max(1, onGroundTicks);
        dPitch = (staticPitch - pitch) / n;
        dBank = -bank / n;
        g_twinCheckKeys.push_back(key);
    }
    onGround = true;
    dAltitude = 0.0;
    takeOffTicks = 1;
}

// Will take the livery from the engine's cache (unless the simulator has refused it since, gf_isFailedTitle)
// or the livery matcher.
bool LiveAircraft::findLivery() {
    return true;
}

void lf_clearCreatedObjects() {
    g_createdObjects.clear();
}

}  // namespace orv
