#include "traffic/engine/sim_calls.h"

#include <array>
#include <atomic>
#include <mutex>

#include "fleet/sim_queues.h"
#include "traffic/sim_link.h"

namespace orv {

namespace sc = platform::simconnect;

EngineSimCalls::~EngineSimCalls() = default;

namespace {

class ConnectionCalls final : public EngineSimCalls {
  public:
    sc::Result setSpoilersThrottles(std::uint32_t objectId, const SpoilersThrottles& values) override {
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
};

ConnectionCalls g_connectionCalls;
std::atomic<EngineSimCalls*> g_engineSimCalls{nullptr};

EngineSimCalls& lf_calls() {
    EngineSimCalls* calls = g_engineSimCalls.load();
    return calls != nullptr ? *calls : g_connectionCalls;
}

}  // namespace

void gf_installEngineSimCalls(EngineSimCalls* calls) {
    g_engineSimCalls.store(calls);
}

sc::Result lf_setSpoilersThrottles(std::uint32_t objectId, const SpoilersThrottles& values) {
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

}  // namespace orv
