#pragma once
// The SimConnect calls that the engine makes itself instead of through the command queues: a direct data
// set on an object, the range request, the static centre-of-gravity request, the light toggle of a fresh
// object, the AI flight plan and the request of the user block. Each is made with
// g_simConnectMutex held (taken by the lf_ functions below), as every SimConnect call outside the SimClient
// thread's dispatch is. Tests put a model of the simulator in place of the connection.
#include <cstdint>
#include <string_view>

#include "platform/simconnect/simconnect.h"

namespace orv {

// The three values of the spoilers-and-throttles definition, percent.
struct SpoilersThrottles {
    double spoilers = 0.0;
    double throttle1 = 0.0;
    double throttle2 = 0.0;
};

class EngineSimCalls {
  public:
    EngineSimCalls() = default;
    EngineSimCalls(const EngineSimCalls&) = delete;
    EngineSimCalls& operator=(const EngineSimCalls&) = delete;
    virtual ~EngineSimCalls();

    // Called with g_simConnectMutex held; the answers come later, through the dispatch.
    virtual platform::simconnect::Result setSpoilersThrottles(std::uint32_t objectId,
                                                              const SpoilersThrottles& values) = 0;
    virtual platform::simconnect::Result requestAircraftInRange(std::uint32_t radiusM) = 0;
    virtual platform::simconnect::Result requestStaticCg(std::uint32_t objectId) = 0;
    // ALL_LIGHTS_TOGGLE sent at once (not through the event queue).
    virtual platform::simconnect::Result toggleAllLights(std::uint32_t objectId) = 0;
    virtual platform::simconnect::Result setFlightPlan(std::uint32_t objectId, std::string_view planPath) = 0;
    // The user block, once; its answer is kept by the simulator link (gf_simUserAircraft).
    virtual platform::simconnect::Result requestUserPosition() = 0;
};

// nullptr: the simulator link's connection (g_hSimConnect).
void gf_installEngineSimCalls(EngineSimCalls* calls);

// Each takes g_simConnectMutex for its call; not to be called with it held.
platform::simconnect::Result lf_setSpoilersThrottles(std::uint32_t objectId, const SpoilersThrottles& values);
platform::simconnect::Result lf_requestAircraftInRange(std::uint32_t radiusM);
platform::simconnect::Result lf_requestStaticCg(std::uint32_t objectId);
platform::simconnect::Result lf_toggleAllLights(std::uint32_t objectId);
platform::simconnect::Result lf_setFlightPlan(std::uint32_t objectId, std::string_view planPath);
// The engine's refresh of its user block: a fresh request (unless the layer has failed; a failed one is
// logged and counted), and the previous answer into g_userAircraft.
void lf_refreshUserAircraft();

}  // namespace orv
