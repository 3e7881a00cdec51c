/*
 * Forwards both calls to the Windows multimedia timer; each begin needs an end with the same
 * period.
 */
#include "platform/system/timer_resolution.h"

#include <windows.h>

#include <timeapi.h>

namespace orv::platform {

std::uint32_t timeBeginPeriod(std::uint32_t periodMs) {
    // Without the leading :: this function would call itself.
    return ::timeBeginPeriod(periodMs);
}

std::uint32_t timeEndPeriod(std::uint32_t periodMs) {
    return ::timeEndPeriod(periodMs);
}

}  // namespace orv::platform
