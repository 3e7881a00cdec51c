#pragma once
// The name sub-record (id 0x19) of an airport record: the airport's name as one-byte characters from byte 6.
#include <cstdint>
#include <string>

#include "airports/bgl/bgl_file.h"
#include "airports/bgl/bgl_stream.h"

namespace orv {

inline constexpr std::uint16_t kBglNameRecord = 0x19;

// The name sub-record: its size − 6 one-byte characters from byte 6 (at most 45), without trailing zero
// characters, as UTF-8 (the bytes are Windows-1252). A name that runs past the end of the image gives what
// is there (logged).
std::string lf_decodeAirportNAME(const BglStream& image, const BglRecord& name);

}  // namespace orv
