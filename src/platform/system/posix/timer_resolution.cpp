/*
 * Accepts timer period requests without acting on them and returns 0 for both.
 */
#include "platform/system/timer_resolution.h"

namespace orv::platform {

std::uint32_t timeBeginPeriod(std::uint32_t /*periodMs*/) {
    return 0;
}

std::uint32_t timeEndPeriod(std::uint32_t /*periodMs*/) {
    return 0;
}

}  // namespace orv::platform
