#pragma once
// Windows error codes as the platform stand-ins report them, and a category that describes them.
#include <cstdint>
#include <system_error>

namespace orv::platform {

inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorInsufficientBuffer = 122;
inline constexpr std::int32_t kErrorMoreData = 234;
inline constexpr std::int32_t kErrorNoUnicodeTranslation = 1113;
inline constexpr std::int32_t kErrorUnsupportedType = 1630;

// The codes above are Windows codes, not errno values: the generic system category of this platform would
// describe them wrongly (5 would read "Input/output error"), so they get a category of their own.
const std::error_category& windowsErrorCategory();

}  // namespace orv::platform
