// The engine tick, 100 a second while a flight runs: the simulator's messages, the step of every aircraft,
// one removal every 10 ticks and one creation every 50 (live before static), the waiting reports, one
// creation request, the request for the aircraft around the user and, once a second, the user position.
// Also the MAX_LIVE rule on the aircraft already shown, the one-time reservation of the containers and the
// reset of the traffic state.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "airports/services.h"
#include "core/containers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/traffic_radius.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"
#include "traffic/engine/sim_calls.h"
#include "traffic/rt_link.h"
#include "traffic/services.h"
#include "traffic/sim_link.h"

namespace orv {

std::vector<AircraftKey> g_liveCreationKeys;
std::list<AircraftKey> g_twinCheckKeys;
std::set<std::string, std::less<>> g_unmatchedAircraft;
bool g_flareActive = false;
std::deque<CreateRequest> g_liveCreateQueue;
bool g_trafficContainersReserved = false;

namespace {

constexpr std::int64_t kRemovalPeriod = 10;
constexpr std::int64_t kCreationPeriod = 50;
constexpr std::int64_t kRangePeriod = 100;
constexpr std::int64_t kFlareRangePeriod = 20;
constexpr std::int64_t kUserPositionPeriod = 100;

// The reports of one tick, taken out of the report queue so that the reader threads can go on queueing
// meanwhile. Keeps its room between ticks.
std::deque<TrafficReport> g_reportBatch;

bool lf_isLiveKeyWaiting(const LiveAircraft& aircraft) {
    return aircraft.inState(StaticState::CreationQueued) && aircraft.objectId == 0 &&
           aircraft.creationSentTick < 0;
}

LiveAircraft* lf_liveByKey(AircraftKey key) {
    const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                    [&](const LiveAircraft& a) { return a.key == key; });
    return found == g_liveAircraft.end() ? nullptr : &*found;
}

// A removal asked for before the request left: the request is taken back and the record dropped.
bool lf_takenBack(StaticAircraft* aircraft) {
    if (aircraft == nullptr || aircraft->objectId != 0 || !aircraft->removeWhenCreated ||
        aircraft->state != static_cast<std::int32_t>(StaticState::Removing)) {
        return false;
    }
    aircraft->drop = true;
    return true;
}

// The front live request goes to the simulator; those whose aircraft has gone or is to be removed are
// dropped on the way. False when no live request waited.
bool lf_handOverLiveCreation(std::int64_t tick) {
    while (!g_liveCreateQueue.empty()) {
        CreateRequest request = std::move(g_liveCreateQueue.front());
        g_liveCreateQueue.pop_front();
        LiveAircraft* aircraft = lf_liveByKey(request.key);
        if (lf_takenBack(aircraft) || aircraft == nullptr || !lf_isLiveKeyWaiting(*aircraft)) {
            continue;
        }
        aircraft->creationSentTick = tick;
        gf_queueCreateAircraft(std::move(request));
        return true;
    }
    return false;
}

void lf_handOverStaticCreation() {
    while (!g_staticCreateQueue.empty()) {
        CreateRequest request = std::move(g_staticCreateQueue.front());
        g_staticCreateQueue.pop_front();
        const auto parked = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                         [&](const StaticAircraft& a) { return a.key == request.key; });
        if (parked == g_staticAircraft.end()) {
            continue;
        }
        if (lf_takenBack(&*parked)) {
            gf_eraseUnordered(g_staticAircraft, parked);
            continue;
        }
        gf_queueCreateAircraft(std::move(request));
        return;
    }
}

// The newest placed aircraft gets its creation request.
void lf_buildCreationRequest() {
    if (g_liveCreationKeys.empty()) {
        return;
    }
    const AircraftKey key = g_liveCreationKeys.back();
    g_liveCreationKeys.pop_back();
    LiveAircraft* aircraft = lf_liveByKey(key);
    if (lf_takenBack(aircraft) || aircraft == nullptr || !lf_isLiveKeyWaiting(*aircraft)) {
        return;
    }
    CreateRequest request;
    request.initPosition.latitude = aircraft->lat;
    request.initPosition.longitude = aircraft->lon;
    request.initPosition.altitude = aircraft->altitude;
    request.initPosition.pitch = aircraft->pitch * kRadiansToDegrees;
    request.initPosition.bank = aircraft->bank * kRadiansToDegrees;
    request.initPosition.heading = aircraft->heading * kRadiansToDegrees;
    request.initPosition.onGround =
        aircraft->samples.empty() || !aircraft->samples.front().airborne ? 1U : 0U;
    request.initPosition.airspeed = 0;
    request.callsign = aircraft->callsign;
    request.liveryTitle = aircraft->liveryTitle;
    request.key = key;
    g_liveCreateQueue.push_back(std::move(request));
}

// Every report waiting at the start of the tick, up to kMaxReportsPerTick: at a second's worth of reports
// of 1,000 aircraft none waits longer than a tick, so no sample is overdue when it is taken. They are
// handled without the report mutex; should one throw, the rest go back to the front of the queue.
void lf_takeReports() {
    {
        const std::lock_guard lock(g_reportMutex);
        const std::size_t n = std::min(g_reportQueue.size(), kMaxReportsPerTick);
        for (std::size_t i = 0; i < n; ++i) {
            g_reportBatch.push_back(std::move(g_reportQueue.front()));
            g_reportQueue.pop_front();
        }
    }
    try {
        while (!g_reportBatch.empty()) {
            TrafficReport report = std::move(g_reportBatch.front());
            g_reportBatch.pop_front();
            gf_processReport(report);
        }
    } catch (...) {
        const std::lock_guard lock(g_reportMutex);
        g_reportQueue.insert(g_reportQueue.begin(), std::make_move_iterator(g_reportBatch.begin()),
                             std::make_move_iterator(g_reportBatch.end()));
        g_reportBatch.clear();
        throw;
    }
}

void lf_requestAircraftAroundUser(std::int64_t tick) {
    const std::int64_t period = g_flareActive ? kFlareRangePeriod : kRangePeriod;
    if (tick % period != 0 || g_simConnectFailed.load()) {
        return;
    }
    const auto radiusM = static_cast<std::uint32_t>(std::max(0, g_trafficRadiusM.load()));
    if (lf_requestAircraftInRange(radiusM) != platform::simconnect::kOk) {
        gf_writeLogWarning("SimConnect request ac within range fails");
        gf_simConnectRequestFailed();
    }
}

// Those on their way into the simulator, farthest from the user first; true when one was removed.
bool lf_removeFarthestUnderWay() {
    const GeoPosition userAt{g_userAircraft.lat, g_userAircraft.lon};
    LiveAircraft* victim = nullptr;
    double best = -1.0;
    for (LiveAircraft& aircraft : g_liveAircraft) {
        if (!aircraft.inState(StaticState::CreationQueued)) {
            continue;
        }
        const double d = gf_distanceNm(userAt, {aircraft.lat, aircraft.lon});
        if (d > best) {
            best = d;
            victim = &aircraft;
        }
    }
    if (victim == nullptr) {
        return false;
    }
    gf_removeAircraft(*victim);
    return true;
}

}  // namespace

void gf_trafficTick() {
    const std::int64_t tick = g_tick.load();
    gf_drainEngineMessages();
    lf_advanceLiveAircraft();
    if (tick % kRemovalPeriod == 0) {
        if (!g_removalQueue.empty()) {
            gf_queueRemoveAircraft(g_removalQueue.front());
            g_removalQueue.pop_front();
        }
        if (tick % kCreationPeriod == 0 && !lf_handOverLiveCreation(tick)) {
            lf_handOverStaticCreation();
            lf_prepareNextStatic();
        }
    }
    lf_takeReports();
    lf_buildCreationRequest();
    lf_requestAircraftAroundUser(tick);
    if (tick % kUserPositionPeriod == 0) {
        gf_sendUserPosition();
        lf_refreshUserAircraft();
    }
    g_tick.fetch_add(1);
}

bool gf_removeCreationsUnderWay() {
    gf_drainEngineMessages();
    // Sent towards the simulator, to be removed once created, and not created yet.
    const bool underWay =
        std::any_of(g_liveAircraft.begin(), g_liveAircraft.end(), [](const LiveAircraft& a) {
            return a.creationSentTick >= 0 && a.objectId == 0 && a.removeWhenCreated &&
                   a.inState(StaticState::Removing);
        });
    if (underWay && !g_simConnectFailed.load()) {
        const auto radiusM = static_cast<std::uint32_t>(std::max(0, g_trafficRadiusM.load()));
        static_cast<void>(lf_requestAircraftInRange(radiusM));
    }
    return underWay && !g_simConnectFailed.load();
}

void gf_applyMaxLive() {
    const std::int32_t maxLive = MAX_LIVE.value();
    if (maxLive < 0) {
        return;
    }
    // Those on their way in count too: created, they would be more than MAX_LIVE.
    for (std::int32_t excess = lf_countShownLive() - maxLive; excess > 0; --excess) {
        if (lf_removeFarthestLive(-1.0) && !lf_removeFarthestUnderWay()) {
            return;
        }
    }
}

void gf_reserveTrafficContainers() {
    if (g_trafficContainersReserved) {
        return;
    }
    g_trafficContainersReserved = true;
    g_liveAircraft.reserve(kMaxLiveAircraft);
    g_staticAircraft.reserve(256);
    g_liveCreationKeys.reserve(64);
    g_createdObjects.reserve(128);
    g_stands.reserve(512);
    {
        const std::lock_guard lock(g_engineMessageMutex);
        g_engineMessages.reserve(256);
    }
    lf_reserveMessageBatch(256);
}

void gf_resetEngine() {
    g_liveCreationKeys.clear();
    g_unmatchedAircraft.clear();
    g_flareActive = false;
    g_liveCreateQueue.clear();
    g_ghosts.clear();
    g_lastStaticCheckPos = {};
    g_createdObjects.clear();
    g_liveryCache.clear();
    g_reportBatch.clear();
    lf_resetReportIntakeLog();
}

}  // namespace orv
