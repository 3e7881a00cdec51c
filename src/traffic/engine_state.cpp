/*
 * Defines the traffic state shared through the header; the counter starts at 0, the containers
 * empty.
 */
#include "traffic/engine_state.h"

namespace orv {

std::atomic<std::int32_t> g_tick{0};
std::vector<StaticAircraft> g_staticAircraft;
std::deque<std::uint32_t> g_removalQueue;
std::deque<CreateRequest> g_staticCreateQueue;
UserAircraftData g_userAircraft;

}  // namespace orv
