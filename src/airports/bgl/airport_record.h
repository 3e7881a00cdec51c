#pragma once
// The airport record of a scenery file (id 0x3C, or 0xAB for the longer form): altitude in millimetres at
// byte 20, the identifier at byte 40, and its sub-records from byte 56 (0x3C) or 60 (0xAB) to its end:
// names (0x19), helipads (0x26) and the parking list (0x3D or 0xAD). The reader turns one record into an
// airport file and hands it to the archive links and the file generation.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "airports/airport_file.h"
#include "airports/bgl/airport_reading.h"
#include "airports/bgl/bgl_file.h"
#include "airports/bgl/bgl_stream.h"

namespace orv {

inline constexpr std::size_t kBglIdentifierOffset = 40;

// Calls `visit` for every airport record (0x3C or 0xAB) of the image's airport sections whose identifier
// decodes to four characters, with its form and its ICAO code, once per record however many sections lead
// to it. The records are walked from the first subsection of each section to the end of the image, or to a
// record walked already. std::out_of_range as lf_walkRecords.
void lf_forEachAirportRecord(
    const BglStream& image,
    const std::function<void(const BglRecord& record, bool isLongForm, const std::string& icao)>& visit);

// Altitude, name and stands of the record (helipads in the order met, then the first parking list; nothing
// after that list is read). The sub-records run to the end of the record's whole words. `reading` starts
// afresh. std::out_of_range when a sub-record runs past the end of the image.
void lf_readAirportContent(const BglStream& image, const BglRecord& record, bool isLongForm,
                           const std::string& bglPath, AirportFile& file, AirportReading& reading);

// The whole record: the archive link, the content, the comparison with the archived stand count, and the
// generated file when the airport is not linked or has more stands than its archived third-party file.
void lf_readAirportRecord(const BglStream& image, const BglRecord& record, bool isLongForm,
                          const std::string& icao, const std::filesystem::path& bglPath);

}  // namespace orv
