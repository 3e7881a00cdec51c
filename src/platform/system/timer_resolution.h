#pragma once
// The system timer resolution that the main loop raises for its life. Linux sleeps are fine-grained
// already, so both calls only answer success.
#include <cstdint>

namespace orv::platform {

// 0 (success) for any period.
std::uint32_t timeBeginPeriod(std::uint32_t periodMs);
std::uint32_t timeEndPeriod(std::uint32_t periodMs);

}  // namespace orv::platform
