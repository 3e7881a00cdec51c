#pragma once
// Scenery (BGL) files built at run time: the header, the section table, subsections and the records the
// airports scan reads (airport records of both forms with names, helipads and parking lists), each piece
// open to a wrong size, offset or count for the cases that real files do not hold.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::bgl {

// Little-endian bytes.
std::string u16(std::uint16_t value);
std::string u32(std::uint32_t value);
std::string i32(std::int32_t value);
std::string f32(float value);

// The identifier word of a text of blanks, digits and capitals (base 38 above the low five bits).
std::uint32_t identifierCode(std::string_view ident);
// The position words: longitude (x) and latitude (y).
std::uint32_t longitudeCode(double lon);
std::uint32_t latitudeCode(double lat);

// A record: id, size (6 + the payload unless given) and payload.
std::string record(std::uint16_t id, const std::string& payload, std::optional<std::int32_t> size = {});
// A name sub-record, the name padded with zero bytes to whole words.
std::string nameRecord(const std::string& name);
// A helipad sub-record.
std::string helipadRecord(double lat, double lon, float widthM, float headingDeg);

struct Parking {
    std::uint8_t nameCode = 10;  // "g"
    std::uint8_t type = 8;       // a gate
    std::uint16_t number = 1;
    float radiusM = 20.0F;
    float headingDeg = 90.0F;
    double lat = 47.46;
    double lon = 8.55;
    std::vector<std::string> airlines;  // the 4-byte codes after the entry
};
// A gate of that number.
Parking parking(std::uint16_t number, float radiusM = 20.0F, std::uint8_t type = 8);
// A parking list of the short (0x3D, 36-byte entries) or long form (0xAD, 40-byte entries); `count`
// overrides the number of entries it says it has.
std::string parkingList(bool longForm, const std::vector<Parking>& entries,
                        std::optional<std::uint16_t> count = {});

struct Airport {
    bool longForm = true;  // 0xAB, else 0x3C
    std::string ident = "KTST";
    std::optional<std::uint32_t> identCode;  // instead of the code of `ident`
    std::int32_t altitudeMm = 0;
    double lat = 47.46;
    double lon = 8.55;
    std::string subRecords;
    std::optional<std::int32_t> size;  // instead of the header and the sub-records
};
// A record of the long form holding these sub-records.
Airport airport(std::string subRecords, std::string ident = "KTST");
std::string airportRecord(const Airport& airport);

struct Section {
    std::uint32_t type = 3;  // airport
    std::uint32_t flags = 1;
    std::string records;
    std::optional<std::uint32_t> subsectionOffset;  // instead of where its subsection header lies
    std::optional<std::uint32_t> recordsOffset;     // instead of where its records lie
};
// An airport section (or one of another type) of these records.
Section section(std::string records, std::uint32_t type = 3, std::uint32_t flags = 1);
struct File {
    std::vector<Section> sections;
    std::uint32_t headerSize = 0x38;
    std::optional<std::uint32_t> sectionCount;  // instead of the number of sections
};
std::string file(const File& file);
std::string file(std::vector<Section> sections);
// A file of one airport section holding these records.
std::string airportFile(const std::string& records);

void writeBgl(const std::filesystem::path& path, const std::string& bytes);

}  // namespace orv::test::bgl
