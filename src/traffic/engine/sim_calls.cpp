/*
 * Sends the engine's direct simulator requests, one function per request. Each takes
 * g_simConnectMutex, picks the installed implementation or, without one, the real connection, and
 * passes the arguments on. The result tells only how the sending went; requested data arrives
 * later through the dispatch. The user block is handled differently: its refresh also reports a
 * failure and copies the answer the simulator link holds into g_userAircraft.
 */
#include "traffic/engine/sim_calls.h"

#include <array>
#include <atomic>
#include <mutex>

#include "core/log.h"
#include "fleet/sim_queues.h"
#include "fleet/user_aircraft.h"
#include "traffic/sim_link.h"

namespace orv {

namespace sc = platform::simconnect;

EngineSimCalls::~EngineSimCalls() = default;

namespace {

// Takes no lock itself and relies on the lf_ functions below to hold the mutex.
class ConnectionCalls final : public EngineSimCalls {
  public:
    sc::Result setSpoilersThrottles(std::uint32_t objectId, const SpoilersThrottles& values) override {
        // The order of the three doubles must match the definition registered under
        // kDefSpoilersThrottle, since the block is sent as raw bytes.
        const std::array<double, 3> block{values.spoilers, values.throttle1, values.throttle2};
        return sc::SimConnect_SetDataOnSimObject(g_hSimConnect, kDefSpoilersThrottle, objectId, 0, 0,
                                                 sizeof(block), block.data());
    }
    sc::Result requestAircraftInRange(std::uint32_t radiusM) override {
        return sc::SimConnect_RequestDataOnSimObjectType(g_hSimConnect, kReqAircraftInRange, kDefNearGround,
                                                         radiusM, sc::SimObjectType::aircraft);
    }
    sc::Result requestStaticCg(std::uint32_t objectId) override {
        return sc::SimConnect_RequestDataOnSimObject(g_hSimConnect, kReqStaticCg, kDefStaticCg, objectId,
                                                     sc::Period::once);
    }
    sc::Result toggleAllLights(std::uint32_t objectId) override {
        return sc::SimConnect_TransmitClientEvent(
            g_hSimConnect, objectId, static_cast<std::uint32_t>(kAllLightsToggle), 0, kSimGroup, 0);
    }
    sc::Result setFlightPlan(std::uint32_t objectId, std::string_view planPath) override {
        return sc::SimConnect_AISetAircraftFlightPlan(g_hSimConnect, objectId, planPath, kReqFlightPlan);
    }
    sc::Result requestUserPosition() override {
        return sc::SimConnect_RequestDataOnSimObject(g_hSimConnect, kReqUserPosition, kDefUserAircraft,
                                                     sc::kObjectIdUser, sc::Period::once);
    }
};

ConnectionCalls g_connectionCalls;
// Null selects g_connectionCalls, so the real connection serves until something else is installed.
std::atomic<EngineSimCalls*> g_engineSimCalls{nullptr};

EngineSimCalls& lf_calls() {
    EngineSimCalls* calls = g_engineSimCalls.load();
    return calls != nullptr ? *calls : g_connectionCalls;
}

}  // namespace

// The object is not owned here: it must outlive every call made through it, and null must be
// installed before it goes.
void gf_installEngineSimCalls(EngineSimCalls* calls) {
    g_engineSimCalls.store(calls);
}

sc::Result lf_setSpoilersThrottles(std::uint32_t objectId, const SpoilersThrottles& values) {
    // Taken before lf_calls picks the target, so the implementation runs with the mutex held, as
    // its interface demands. The same holds for the functions below.
    const std::lock_guard lock(g_simConnectMutex);
    return lf_calls().setSpoilersThrottles(objectId, values);
}

sc::Result lf_requestAircraftInRange(std::uint32_t radiusM) {
    const std::lock_guard lock(g_simConnectMutex);
    return lf_calls().requestAircraftInRange(radiusM);
}

sc::Result lf_requestStaticCg(std::uint32_t objectId) {
    const std::lock_guard lock(g_simConnectMutex);
    return lf_calls().requestStaticCg(objectId);
}

sc::Result lf_toggleAllLights(std::uint32_t objectId) {
    const std::lock_guard lock(g_simConnectMutex);
    return lf_calls().toggleAllLights(objectId);
}

sc::Result lf_setFlightPlan(std::uint32_t objectId, std::string_view planPath) {
    const std::lock_guard lock(g_simConnectMutex);
    return lf_calls().setFlightPlan(objectId, planPath);
}

void lf_refreshUserAircraft() {
    if (!g_simConnectFailed.load()) {
        sc::Result result = sc::kOk;
        {
            // The inner block releases the mutex before the failure is logged and counted.
            const std::lock_guard lock(g_simConnectMutex);
            result = lf_calls().requestUserPosition();
        }
        if (result != sc::kOk) {
            gf_writeLogWarning("SimConnect request user ac position fails");
            gf_simConnectRequestFailed();
        }
    }
    // Runs even when the request failed or was not made. The answer to a request just sent is
    // still on its way, so the position is normally the one asked for by an earlier refresh.
    g_userAircraft = gf_simUserAircraft();
}

}  // namespace orv
