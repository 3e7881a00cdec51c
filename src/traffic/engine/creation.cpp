// What the simulator did with the engine's aircraft, as the SimClient thread posts it: created objects are
// taken over (object id, flight plan, static centre of gravity) and set up for their phase 200 passes
// later, refused creations are reported and erased, removed objects erase their records or, after a
// livery change, let them be created again; near-ground reports give the height above ground and the
// touchdown. Also the livery of a live aircraft and its cache, the touchdown, and the cancelling and
// giving up of creations.
//
// Objects the engine has no use for never stay in the simulator: one created for an aircraft that has gone
// (or created twice for one) is removed at once, as is one whose aircraft was to be removed while its
// creation was under way.
#include <algorithm>
#include <cstddef>
#include <mutex>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/containers.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "fleet/engine_messages.h"
#include "liveries/services.h"
#include "traffic/creation_failures.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"
#include "traffic/engine/movement.h"
#include "traffic/engine/sim_calls.h"
#include "traffic/flight_plans.h"
#include "traffic/services.h"
#include "traffic/sim_link.h"

namespace orv {

std::vector<CreatedObject> g_createdObjects;
std::unordered_map<AircraftKey, std::string_view> g_liveryCache;

namespace {

constexpr std::int32_t kSetupPasses = 200;
constexpr std::int32_t kFirstLightsToggle = 50;
constexpr std::int32_t kSecondLightsToggle = 100;
constexpr double kMinStaticCgFt = 1.0;
constexpr double kMaxStaticCgFt = 35.0;
constexpr double kMinStaticPitch = -0.017453292519943295;     // -1 degree, excluded
constexpr double kMaxStaticPitch = 0.04363323129985824;       // 2.5 degrees
constexpr double kDefaultStaticPitch = 0.012217304763960306;  // 0.7 degrees
constexpr std::uint32_t kSpoilersOut = 16383;
constexpr double kHighFlightFt = 10000.0;
constexpr double kCabinDarkBelowAglFt = 2000.0;
// Object ids of 2 or less are never AI objects of ours.
constexpr std::uint32_t kLastReservedObjectId = 2;

// The messages taken out of g_engineMessages for one drain; the engine's own, so that the SimClient thread
// can post meanwhile. Keeps its room between drains.
std::vector<EngineMessage> g_messageBatch;

template <class Record, class Match>
Record* lf_first(std::vector<Record>& records, Match match) {
    const auto found = std::find_if(records.begin(), records.end(), match);
    return found == records.end() ? nullptr : &*found;
}

LiveAircraft* lf_liveByKey(AircraftKey key) {
    return lf_first(g_liveAircraft, [&](const LiveAircraft& a) { return a.key == key; });
}

LiveAircraft* lf_liveByObject(std::uint32_t objectId) {
    return lf_first(g_liveAircraft, [&](const LiveAircraft& a) { return a.objectId == objectId; });
}

StaticAircraft* lf_staticByKey(AircraftKey key) {
    return lf_first(g_staticAircraft, [&](const StaticAircraft& a) { return a.key == key; });
}

bool lf_inState(const StaticAircraft& aircraft, StaticState state) {
    return aircraft.state == static_cast<std::int32_t>(state);
}

// The record waits for exactly this creation: it has no object yet and its creation is queued, or it was
// to be removed meanwhile.
bool lf_awaitsObject(const StaticAircraft& aircraft) {
    return aircraft.objectId == 0 &&
           (lf_inState(aircraft, StaticState::CreationQueued) ||
            (lf_inState(aircraft, StaticState::Removing) && aircraft.removeWhenCreated));
}

// An object the simulator created that no record of ours wants.
void lf_removeStrayObject(std::uint32_t objectId) {
    if (objectId > kLastReservedObjectId) {
        g_removalQueue.push_back(objectId);
    }
}

// The removal asked for while the creation was under way, now that there is an object to remove.
void lf_removeAsCreated(StaticAircraft& aircraft, std::uint32_t objectId) {
    aircraft.objectId = objectId;
    aircraft.removeWhenCreated = false;
    lf_removeStrayObject(objectId);
}

// A queued creation of the key is not needed any more (its aircraft has an object).
void lf_forgetQueuedCreation(AircraftKey key) {
    std::erase(g_liveCreationKeys, key);
    std::erase_if(g_liveCreateQueue, [&](const CreateRequest& r) { return r.key == key; });
}

bool lf_onObjectIdAssigned(LiveAircraft& aircraft, const EngineMessage& message) {
    if (message.objectId <= kLastReservedObjectId) {
        return false;
    }
    aircraft.objectId = message.objectId;
    aircraft.agl = message.b;
    if (aircraft.creationSentTick < 0) {
        // The object of an earlier record of this hex id: the request of this one is not needed.
        lf_forgetQueuedCreation(aircraft.key);
    }
    if (!aircraft.samples.empty() && !aircraft.samples.front().airborne) {
        aircraft.onGround = true;
        aircraft.dAltitude = 0.0;
        if (aircraft.phase == kPhaseParked) {
            aircraft.arrival = g_nowDaySlot.load();
            if (LOG.value() && !aircraft.recreated) {
                gf_writeLogLine(
                    fmt::format("{:8}: {:8} parks", gf_standLabel(aircraft.standId), aircraft.callsign));
            }
            lf_dropParkRequestsOfStand(aircraft.standId);
        }
        aircraft.recreated = false;
        aircraft.takeOffTicks = 1;
    }
    aircraft.createFlightPlan();
    if (lf_requestStaticCg(aircraft.objectId) != platform::simconnect::kOk) {
        gf_writeLogWarning("SimConnect request StaticCG fails");
        gf_simConnectRequestFailed();
    }
    return true;
}

void lf_onLiveCreated(const EngineMessage& message) {
    LiveAircraft* aircraft = lf_liveByKey(message.value);
    if (aircraft == nullptr || !lf_awaitsObject(*aircraft)) {
        lf_removeStrayObject(message.objectId);
        return;
    }
    if (aircraft->removeWhenCreated) {
        if (message.objectId > kLastReservedObjectId) {
            lf_removeAsCreated(*aircraft, message.objectId);
        }
        return;
    }
    if (lf_onObjectIdAssigned(*aircraft, message)) {
        g_createdObjects.push_back(message);
    }
}

// The static aircraft takes its object at once (so that a removal meanwhile removes it) and is set up 200
// passes later.
void lf_onStaticCreated(const EngineMessage& message) {
    StaticAircraft* parked = lf_staticByKey(message.value);
    if (parked == nullptr || !lf_awaitsObject(*parked) || message.objectId <= kLastReservedObjectId) {
        lf_removeStrayObject(message.objectId);
        return;
    }
    if (parked->removeWhenCreated) {
        lf_removeAsCreated(*parked, message.objectId);
        return;
    }
    parked->objectId = message.objectId;
    g_createdObjects.push_back(message);
}

void lf_onObjectRemoved(std::uint32_t objectId) {
    if (objectId == 0) {
        return;  // no object: records without one carry 0
    }
    const auto live = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                   [&](const LiveAircraft& a) { return a.objectId == objectId; });
    if (live != g_liveAircraft.end()) {
        if (live->inState(StaticState::LiveryChange)) {
            // Created again with its new livery by the spawn decision.
            live->state = static_cast<std::int32_t>(StaticState::NotInSim);
            live->recreated = true;
            live->throttleIndex = kThrottleNoneSent;
            live->flapsIndex = kFlapsNoneSent;
            live->objectId = 0;
            live->creationSentTick = -1;
            return;
        }
        if (live->flightPlanWritten) {
            gf_deleteFlightPlan(gf_flightPlanPath(objectId));
        }
        gf_eraseUnordered(g_liveAircraft, live);
        gf_liveAircraftChanged();
        return;
    }
    const auto parked = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                     [&](const StaticAircraft& a) { return a.objectId == objectId; });
    if (parked != g_staticAircraft.end()) {
        gf_eraseUnordered(g_staticAircraft, parked);
    }
}

void lf_onNearGround(const EngineMessage& message) {
    LiveAircraft* aircraft = lf_liveByObject(message.objectId);
    if (aircraft == nullptr || message.objectId == 0) {
        return;
    }
    if (message.value == 1 && !aircraft->onGround && aircraft->takeOffTicks <= 1) {
        aircraft->onTouchdown();
    }
    aircraft->agl = message.b;
    if (aircraft->onGround || aircraft->takeOffTicks >= 2) {
        aircraft->altitude = aircraft->staticCgFt + message.a;
    }
}

void lf_onStaticCg(const EngineMessage& message) {
    LiveAircraft* aircraft = lf_liveByObject(message.objectId);
    if (aircraft == nullptr || message.objectId == 0) {
        return;
    }
    if (message.a >= kMinStaticCgFt && message.a <= kMaxStaticCgFt) {
        aircraft->staticCgFt = message.a;
    } else if (LOG.value()) {
        gf_writeLogWarning(fmt::format("{}: static CG {:.1F}ft wrong?", aircraft->lineText(), message.a));
    }
    const bool plausible = message.b > kMinStaticPitch && message.b <= kMaxStaticPitch;
    aircraft->staticPitch = plausible ? message.b : kDefaultStaticPitch;
}

// The record goes before the report, which may end the tick with user error 81: the message is then done
// and the record with it.
void lf_onCreateFailed(AircraftKey key) {
    if (key > kLastStaticCreateKey) {
        const auto live = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                       [&](const LiveAircraft& a) { return a.key == key; });
        // One that has an object is not the one refused (an earlier record of the hex id was).
        if (live == g_liveAircraft.end() || live->objectId != 0) {
            return;
        }
        const AircraftSpec refused = *live;
        lf_releaseStandOfUnsent(*live);
        gf_eraseUnordered(g_liveAircraft, live);
        gf_liveAircraftChanged();
        gf_reportCreationFailure(refused);
        return;
    }
    const auto parked = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                     [&](const StaticAircraft& a) { return a.key == key; });
    if (parked == g_staticAircraft.end() || parked->objectId != 0) {
        return;
    }
    const AircraftSpec refused = *parked;
    gf_eraseUnordered(g_staticAircraft, parked);
    gf_reportCreationFailure(refused);
}

void lf_onEngineMessage(const EngineMessage& message) {
    switch (message.kind) {
        case kMsgLiveCreated:
            lf_onLiveCreated(message);
            break;
        case kMsgStaticCreated:
            lf_onStaticCreated(message);
            break;
        case kMsgObjectRemoved:
            lf_onObjectRemoved(message.objectId);
            break;
        case kMsgNearGround:
            lf_onNearGround(message);
            break;
        case kMsgStaticCg:
            lf_onStaticCg(message);
            break;
        case kMsgCreateFailed:
            lf_onCreateFailed(message.value);
            break;
        default:
            break;
    }
}

// One pass of a created object; `done` when it has finished (set up, or its aircraft gone or going: a
// record being removed is never set up into the simulator again).
void lf_processCreatedObject(CreatedObject& entry, bool& anyDone) {
    const auto finish = [&] {
        entry.waited = -1;
        anyDone = true;
    };
    if (entry.kind == kMsgLiveCreated) {
        LiveAircraft* aircraft = lf_liveByKey(entry.value);
        if (aircraft == nullptr || aircraft->objectId != entry.objectId ||
            !aircraft->inState(StaticState::CreationQueued)) {
            finish();
            return;
        }
        if (entry.waited >= kSetupPasses) {
            aircraft->setupAfterCreation();
            finish();
            return;
        }
        ++entry.waited;
        if (entry.waited == kFirstLightsToggle || entry.waited == kSecondLightsToggle) {
            if (lf_toggleAllLights(entry.objectId) != platform::simconnect::kOk) {
                gf_writeLogWarning("SimConnect gf_allLightsToggle fails");
            }
        }
        return;
    }
    StaticAircraft* parked = lf_staticByKey(entry.value);
    if (parked == nullptr || parked->objectId != entry.objectId ||
        !lf_inState(*parked, StaticState::CreationQueued)) {
        finish();
        return;
    }
    if (entry.waited < kSetupPasses) {
        ++entry.waited;
        return;
    }
    parked->state = static_cast<std::int32_t>(StaticState::InSim);
    parked->setParkedConfiguration();
    if (LOG.value()) {
        gf_writeLogLine(fmt::format("{:8}: {:8} parked", gf_standLabel(parked->standId), parked->callsign));
    }
    finish();
}

// The messages after `from` wait for the next drain, before any posted since.
void lf_putBackMessages(std::size_t from) {
    const std::lock_guard lock(g_engineMessageMutex);
    g_engineMessages.insert(g_engineMessages.begin(),
                            g_messageBatch.begin() + static_cast<std::ptrdiff_t>(from), g_messageBatch.end());
    g_messageBatch.clear();
}

LightSet lf_lightsAtSetup(const LiveAircraft& aircraft, bool airborne) {
    if (airborne) {
        const std::int32_t low = aircraft.altitude <= kHighFlightFt ? 1 : 0;
        return LightSet{1, 1, low, 0, 1, low, aircraft.agl >= kCabinDarkBelowAglFt ? 1 : 0};
    }
    if (aircraft.phase == kPhaseParked) {
        return LightSet{NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0, 0, 0, 0, 0, 1, 1};
    }
    return LightSet{1, 1, 0, aircraft.phase == kPhaseTaxi ? 1 : 0, 0, 1, 1};
}

}  // namespace

void gf_drainEngineMessages() {
    {
        const std::lock_guard lock(g_engineMessageMutex);
        g_messageBatch.swap(g_engineMessages);
    }
    std::size_t handled = 0;
    try {
        for (; handled < g_messageBatch.size(); ++handled) {
            lf_onEngineMessage(g_messageBatch[handled]);
        }
    } catch (...) {
        lf_putBackMessages(handled + 1);
        throw;
    }
    g_messageBatch.clear();

    bool anyDone = false;
    for (CreatedObject& entry : g_createdObjects) {
        lf_processCreatedObject(entry, anyDone);
    }
    if (anyDone) {
        std::erase_if(g_createdObjects, [](const CreatedObject& e) { return e.waited < 0; });
    }
}

namespace {
// The airports leave their park airport through these.
[[maybe_unused]] const bool g_liveEngineOperationsInstalled = gf_installLiveEngineOperations(
    {.cancelQueuedLiveCreation = gf_cancelQueuedLiveCreation, .applyMaxLive = gf_applyMaxLive});
}  // namespace

bool gf_cancelQueuedLiveCreation(std::string_view callsign) {
    bool cancelled = false;
    for (auto request = g_liveCreateQueue.begin(); request != g_liveCreateQueue.end();) {
        if (request->callsign != callsign) {
            ++request;
            continue;
        }
        const AircraftKey key = request->key;
        const auto record = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                         [&](const LiveAircraft& a) { return a.key == key; });
        if (record != g_liveAircraft.end()) {
            lf_releaseStandOfUnsent(*record);
            gf_eraseUnordered(g_liveAircraft, record);
            gf_liveAircraftChanged();
        }
        request = g_liveCreateQueue.erase(request);
        cancelled = true;
    }
    return cancelled;
}

void gf_removeAllLiveAircraft() {
    // By key, since a cancel erases records and moves others: each aircraft is visited once.
    std::vector<AircraftKey> keys;
    keys.reserve(g_liveAircraft.size());
    for (const LiveAircraft& aircraft : g_liveAircraft) {
        keys.push_back(aircraft.key);
    }
    for (const AircraftKey key : keys) {
        LiveAircraft* aircraft = lf_liveByKey(key);
        if (aircraft == nullptr) {
            continue;
        }
        switch (static_cast<StaticState>(aircraft->state)) {
            case StaticState::CreationQueued:
                if (!gf_cancelQueuedLiveCreation(std::string(aircraft->callsign))) {
                    gf_removeAircraft(*aircraft);  // removed once created, or its request taken back
                }
                break;
            case StaticState::InSim:
            case StaticState::LiveryChange:
                gf_removeAircraft(*aircraft);
                break;
            case StaticState::NotInSim:
            case StaticState::Removing:
                break;
        }
    }
}

void lf_reserveMessageBatch(std::size_t count) {
    g_messageBatch.reserve(count);
}

void lf_releaseStandOfUnsent(const StaticAircraft& aircraft) {
    if (aircraft.standId == 0 || !lf_inState(aircraft, StaticState::CreationQueued)) {
        return;
    }
    if (Stand* stand = gf_standByNumber(aircraft.standId)) {
        stand->occupied = false;
    }
}

void lf_giveUpUnconfirmedCreation(LiveAircraft& aircraft) {
    if (aircraft.objectId != 0 || aircraft.creationSentTick < 0 ||
        g_tick.load() - aircraft.creationSentTick < kCreationTimeoutTicks) {
        return;
    }
    gf_writeLogWarning(fmt::format("{} not created by the simulator within {} s, given up",
                                   aircraft.lineText(), kCreationTimeoutTicks / 100));
    lf_releaseStandOfUnsent(aircraft);
    aircraft.drop = true;
}

void LiveAircraft::createFlightPlan() {
    if (origin.empty() || destination.empty()) {
        return;
    }
    std::filesystem::path path = gf_flightPlanPath(objectId);
    if (!gf_writeFlightPlan(path, *this)) {
        path.clear();
    }
    if (path.empty() || lf_setFlightPlan(objectId, path.string()) != platform::simconnect::kOk) {
        gf_showStatus(summaryText() + " creating a flight plan failed !", true);
        flightPlanWritten = false;
        return;
    }
    flightPlanWritten = true;
}

void LiveAircraft::setupAfterCreation() {
    const bool airborne = !samples.empty() && samples.front().airborne;
    const bool rotorcraft = category == kCategoryRotorcraft;
    if (airborne) {
        gf_queueEvent(objectId, kEngineAutoStart, 0);
        if (!rotorcraft) {
            gf_queueEvent(objectId, kSpoilersSet, 0);
        }
        gf_setLights(objectId, lf_lightsAtSetup(*this, true));
    } else {
        if (!rotorcraft) {
            gf_queueEvent(objectId, kSpoilersSet, 0);
        }
        gf_queueEvent(objectId, phase == kPhaseParked ? kEngineAutoShutdown : kEngineAutoStart, 0);
        gf_setLights(objectId, lf_lightsAtSetup(*this, false));
        setThrottle(rotorcraft ? 4 : 0);
        setFlaps(phase == kPhaseTaxi ? 1 : 0);
    }
    state = static_cast<std::int32_t>(StaticState::InSim);
}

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
        if (LOG.value()) {
            const bool fromAway =
                !origin.empty() && !destination.empty() && destination == g_parkAirport.get().iata;
            gf_writeLogIndented(fmt::format("{:8} landed{}", callsign, fromAway ? " from " + origin : ""));
        }
        if (category != kCategoryRotorcraft) {
            gf_queueEvent(objectId, kSpoilersSet, kSpoilersOut);
        }
        if (category != kCategoryLight) {
            const double throttle = fsltlModel ? -100.0 : 100.0;
            lf_setSpoilersThrottles(objectId, SpoilersThrottles{100.0, throttle, throttle});
        }
        // Pitch and bank reach their parked values over the run after the touchdown.
        const double n = std::max(1, onGroundTicks);
        dPitch = (staticPitch - pitch) / n;
        dBank = -bank / n;
        g_twinCheckKeys.push_back(key);
    }
    onGround = true;
    dAltitude = 0.0;
    takeOffTicks = 1;
}

bool LiveAircraft::findLivery() {
    if (!liveryTitle.empty()) {
        return true;
    }
    const auto cached = g_liveryCache.find(key);
    if (cached != g_liveryCache.end()) {
        if (!gf_isFailedTitle(cached->second)) {
            liveryTitle = cached->second;
            return true;
        }
        g_liveryCache.erase(cached);
    }
    gf_matchLiveLivery(*this);
    if (liveryTitle.empty()) {
        return false;
    }
    g_liveryCache[key] = liveryTitle;
    return true;
}

}  // namespace orv

namespace orv {

void gf_clearLiveryCache() {
    g_liveryCache.clear();
}

}  // namespace orv
