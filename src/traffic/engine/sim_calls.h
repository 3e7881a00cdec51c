#pragma once
// The SimConnect calls that the engine makes itself instead of through the command queues: a direct data
// set on an object, the range request and the static centre-of-gravity request. Each is made with
// g_simConnectMutex held (taken by the lf_ functions below), as every SimConnect call outside the SimClient
// thread's dispatch is. Tests put a model of the simulator in place of the connection.
#include <cstdint>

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
};

// nullptr: the simulator link's connection (g_hSimConnect).
void gf_installEngineSimCalls(EngineSimCalls* calls);

// Each takes g_simConnectMutex for its call; not to be called with it held.
platform::simconnect::Result lf_setSpoilersThrottles(std::uint32_t objectId, const SpoilersThrottles& values);
platform::simconnect::Result lf_requestAircraftInRange(std::uint32_t radiusM);
platform::simconnect::Result lf_requestStaticCg(std::uint32_t objectId);

}  // namespace orv
