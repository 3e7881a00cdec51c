#pragma once
// The parking list of an airport record (id 0x3D in a 0x3C record, 0xAD in a 0xAB record): a count at byte
// 6 and the entries from byte 8, each 36 (0x3D) or 40 (0xAD) bytes followed by a count of 4-byte airline
// codes. The first word of an entry is a bit field: name code (bits 0..5), parking type (8..11), number
// (12..23) and the code count (24..31); then radius and heading (floats) at 4 and 8, position at 28 and 32.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "airports/airport_file.h"
#include "airports/bgl/airport_reading.h"
#include "airports/bgl/bgl_stream.h"

namespace orv {

inline constexpr std::uint16_t kBglParkingList = 0x3D;
inline constexpr std::uint16_t kBglParkingListLong = 0xAD;

// Appends the usable entries of the list at `offset` as stands. An entry is left out for a radius outside
// 1..200 m (bounds excluded; a scan-log line), a parking type outside 1..11 (silently), an unusable position
// (a scan-log line), or an id already used with all six letters "a".."f" (a warning line). An id used before
// gets the first free letter, the stand its duplicateName flag, and the reading its duplicate flag.
void lf_readParkingRecords(const BglStream& image, std::size_t offset, AirportFile& file,
                           AirportReading& reading, bool isLongForm, const std::string& bglPath);

// The id prefix of a name code: none, "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", none for
// 0..11; for 12..63 the one character of code + 53 (12: A, 37: Z, then the characters after Z).
std::string lf_parkingNamePrefix(std::uint8_t nameCode);

// Among stands that share an id (the flagged ones and those named like them), the largest keeps the plain id
// and the smaller ones get "a", "b", ... in order of radius (stands of equal size in file order).
void lf_resolveDuplicateNames(AirportFile& file);

// The step of lf_resolveDuplicateNames for one base id: the places in `file.stands` of the stands named
// `base` or `base` + "a".."f", in file order, their flags cleared. `places` maps every id to its stand's
// place.
std::vector<std::size_t> lf_collectDuplicateName(AirportFile& file,
                                                 const std::unordered_map<std::string, std::size_t>& places,
                                                 const std::string& base);

}  // namespace orv
