#pragma once
// The helipad sub-record (id 0x26) of an airport record: position at bytes 12 and 16, width in metres at 28
// and heading in degrees at 32 (floats).
#include <cstddef>

#include "airports/airport_file.h"
#include "airports/bgl/airport_reading.h"
#include "airports/bgl/bgl_stream.h"

namespace orv {

inline constexpr std::uint16_t kBglHelipadRecord = 0x26;

// Appends the helipad at `offset` as the stand "helipad<n>" (half its width as radius), unless its position
// is unusable or a helipad was already taken at exactly that position (a scan-log line each).
void lf_toHelipad(const BglStream& image, std::size_t offset, AirportFile& file, AirportReading& reading);

}  // namespace orv
