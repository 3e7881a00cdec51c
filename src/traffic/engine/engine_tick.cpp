// The engine tick. Until the whole tick is built it runs the parts the movement needs: the simulator's
// messages, the step of every aircraft, one removal every 10 ticks and one live creation every 50, up to two
// reports, one creation request per tick and the range request. No static aircraft, user position,
// MAX_LIVE or container reservation yet.
#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "core/traffic_radius.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/sim_calls.h"
#include "traffic/sim_link.h"

namespace orv {

std::vector<AircraftKey> g_liveCreationKeys;
std::list<AircraftKey> g_twinCheckKeys;
std::set<std::string, std::less<>> g_unmatchedAircraft;
bool g_flareActive = false;
std::deque<CreateRequest> g_liveCreateQueue;

namespace {

constexpr std::int32_t kReportsPerTick = 2;

void lf_buildCreationRequest() {
    if (g_liveCreationKeys.empty()) {
        return;
    }
    const AircraftKey key = g_liveCreationKeys.back();
    g_liveCreationKeys.pop_back();
    const auto aircraft = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                       [&](const LiveAircraft& a) { return a.key == key; });
    if (aircraft == g_liveAircraft.end()) {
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

}  // namespace

// Will also hand over static creations, refresh the user position and send it to RealTraffic.
void gf_trafficTick() {
    const std::int32_t tick = g_tick.load();
    gf_drainEngineMessages();
    lf_advanceLiveAircraft();
    if (tick % 10 == 0) {
        if (!g_removalQueue.empty()) {
            gf_queueRemoveAircraft(g_removalQueue.front());
            g_removalQueue.pop_front();
        }
        if (tick % 50 == 0 && !g_liveCreateQueue.empty()) {
            gf_queueCreateAircraft(std::move(g_liveCreateQueue.front()));
            g_liveCreateQueue.pop_front();
        }
    }
    {
        const std::lock_guard lock(g_reportMutex);
        for (std::int32_t taken = 0; taken < kReportsPerTick && !g_reportQueue.empty(); ++taken) {
            gf_processReport(g_reportQueue.front());
            g_reportQueue.pop_front();
        }
    }
    lf_buildCreationRequest();
    const std::int32_t period = g_flareActive ? 20 : 100;
    if (tick % period == 0 && !g_simConnectFailed.load()) {
        const auto radiusM = static_cast<std::uint32_t>(std::max(0, g_trafficRadiusM.load()));
        if (lf_requestAircraftInRange(radiusM) != 0) {
            gf_writeLogWarning("SimConnect request ac within range fails");
            gf_simConnectRequestFailed();
        }
    }
    g_tick.fetch_add(1);
}

// Will also filter repeated, jumping and redundant reports, identity changes and the park airport's ground.
void gf_processReport(TrafficReport& report) {
    for (LiveAircraft& aircraft : g_liveAircraft) {
        if (aircraft.key != report.hexId) {
            continue;
        }
        if (aircraft.inState(StaticState::LiveryChange) || aircraft.inState(StaticState::Removing)) {
            return;
        }
        if (!aircraft.samples.empty() && report.reportTime - aircraft.lastReportTime <= 1.0) {
            return;
        }
        aircraft.lastReportTime = report.reportTime;
        aircraft.addSample(report.sample);
        return;
    }
    report.coupledCs1 = report.callsign;
    report.coupledCs2.clear();
    report.coupledSearched = false;
    const PositionSample sample = report.sample;
    const double reportTime = report.reportTime;
    AircraftSpec spec(std::move(static_cast<AircraftIdentity&>(report)));
    spec.key = report.hexId;
    gf_applyMotionValues(spec);
    g_liveAircraft.emplace_back(sample, std::move(spec), reportTime);
}

void gf_resetEngine() {
    g_liveCreationKeys.clear();
    g_unmatchedAircraft.clear();
    g_flareActive = false;
    g_liveCreateQueue.clear();
    g_ghosts.clear();
    g_lastStaticCheckPos = {};
    lf_clearCreatedObjects();
}

}  // namespace orv
