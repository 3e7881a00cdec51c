#pragma once
// The layout of a scenery (BGL) file as far as the airports scan reads it: the 56-byte header with its
// section count, the section table of 20-byte entries, the first subsection of each airport section and the
// records that follow it, each headed by a 16-bit id and a 32-bit size in bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "airports/bgl/bgl_stream.h"

namespace orv {

inline constexpr std::size_t kBglHeaderBytes = 56;
inline constexpr std::uint32_t kBglHeaderSizeWord = 0x38;
inline constexpr std::size_t kBglSectionEntryBytes = 20;
inline constexpr std::uint32_t kBglAirportSection = 3;
inline constexpr std::uint32_t kBglSkippedSectionFlag = 0x10000;
inline constexpr std::uint16_t kBglAirportRecord = 0x3C;
inline constexpr std::uint16_t kBglAirportRecordLong = 0xAB;  // the longer form of later simulator versions

// One record header: where it starts, its id and its size in bytes (header included; signed).
struct BglRecord {
    std::size_t offset = 0;
    std::uint16_t id = 0;
    std::int32_t size = 0;
};

// The quick test of the folder walk: the file opens, is longer than its header and its section table, and
// the table has a section of the airport type (its flags are not looked at). Reads the header and the table
// only; false for any file that cannot be such a file.
bool lf_hasAirportSection(const std::filesystem::path& bglPath);
// The same test on a file image.
bool lf_hasAirportSection(const BglStream& image);

// The byte offsets at which the records of the file's airport sections begin (the first subsection of each
// airport section whose flags lack 0x10000), in table order; an offset inside a word counts from the start of
// that word. None for an image that is no scenery file: a header size word other than 0x38, fewer than 15
// words, or a section table that runs past the end. A subsection header past the end throws
// std::out_of_range.
std::vector<std::size_t> lf_airportRecordStarts(const BglStream& image);

// Visits the records from `start` while they begin before `end`, each after the one before by its size in
// whole words (rounded toward zero); a step below one word ends the walk, and so does a visit that returns
// false. A record header that does not fit the image throws std::out_of_range.
void lf_walkRecords(const BglStream& image, std::size_t start, std::size_t end,
                    const std::function<bool(const BglRecord&)>& visit);

}  // namespace orv
