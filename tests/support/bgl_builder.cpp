/*
 * Builds scenery file images as byte strings, from the inside out. The number encoders feed the
 * record builders, airportRecord wraps finished sub-records in an airport header, and file() lays
 * sections out as header, section table, subsection headers and record data, working out the
 * offsets that link them. An optional override replaces only the number written, while the bytes
 * around it stay as they are, so a test can make one field disagree with the real layout. writeBgl
 * puts the finished image on disk.
 */
#include "support/bgl_builder.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace orv::test::bgl {

namespace {

constexpr std::size_t kHeaderBytes = 56;
constexpr std::size_t kSectionEntryBytes = 20;
constexpr std::size_t kSubsectionBytes = 16;
constexpr std::uint32_t kMagic = 0x19920201;

void lf_pad(std::string& bytes) {
    while (bytes.size() % 4 != 0) {
        bytes += '\0';
    }
}

// Overwrites in place, so offset plus value must lie within bytes. Past the end, replace would
// lengthen the string and shift whatever is appended later.
void lf_put(std::string& bytes, std::size_t offset, const std::string& value) {
    bytes.replace(offset, value.size(), value);
}

}  // namespace

std::string u16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFFU), static_cast<char>(value >> 8U)};
}

std::string u32(std::uint32_t value) {
    return {static_cast<char>(value & 0xFFU), static_cast<char>((value >> 8U) & 0xFFU),
            static_cast<char>((value >> 16U) & 0xFFU), static_cast<char>(value >> 24U)};
}

std::string i32(std::int32_t value) {
    return u32(static_cast<std::uint32_t>(value));
}

std::string f32(float value) {
    return u32(std::bit_cast<std::uint32_t>(value));
}

// Each character is one base 38 digit: blank 0, digits from 2, capitals from 12. "A1" gives 12 *
// 38 + 3 = 459, and shifted left by five 14688. Five characters fit in 32 bits; a sixth
// significant one wraps around.
std::uint32_t identifierCode(std::string_view ident) {
    std::uint32_t value = 0;
    for (const char c : ident) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0') + 2;
        } else if (c >= 'A' && c <= 'Z') {
            digit = static_cast<std::uint32_t>(c - 'A') + 12;
        } else if (c != ' ') {
            throw std::invalid_argument("identifier characters are blanks, digits and capitals");
        }
        value = value * 38 + digit;
    }
    return value << 5U;
}

// Counts steps eastward from 180 W, so -180 gives 0 and longitude 0 gives 402653184.
std::uint32_t longitudeCode(double lon) {
    return static_cast<std::uint32_t>(std::llround((lon + 180.0) / 4.470348358154297e-07));
}

// Counts southward from the north pole: 90 gives 0 and the equator 268435456, so a larger code
// lies further south.
std::uint32_t latitudeCode(double lat) {
    return static_cast<std::uint32_t>(std::llround((90.0 - lat) / 3.3527612686157227e-07));
}

std::string record(std::uint16_t id, const std::string& payload, std::optional<std::int32_t> size) {
    // The 6 is the id (2 bytes) plus the size field itself (4), so a 10-byte payload announces 16.
    return u16(id) + i32(size.value_or(static_cast<std::int32_t>(6 + payload.size()))) + payload;
}

std::string nameRecord(const std::string& name) {
    std::string payload = name;
    // The whole record is aligned, not the name alone: "KTST" makes 6 + 4 = 10 bytes and gets two
    // zeros to reach 12.
    while ((6 + payload.size()) % 4 != 0) {
        payload += '\0';
    }
    return record(0x19, payload);
}

std::string helipadRecord(double lat, double lon, float widthM, float headingDeg) {
    // surface, type and colour (6 bytes), position, altitude, length, width, heading
    return record(0x26, std::string(6, '\0') + u32(longitudeCode(lon)) + u32(latitudeCode(lat)) + i32(0) +
                            f32(widthM) + f32(widthM) + f32(headingDeg));
}

std::string parkingList(bool longForm, const std::vector<Parking>& entries,
                        std::optional<std::uint16_t> count) {
    std::string payload = u16(count.value_or(static_cast<std::uint16_t>(entries.size())));
    for (const Parking& p : entries) {
        // From the low end: name code in 6 bits, two set bits, type in 4, number in 12 and the
        // airline count in the top 8. Name 10, type 8, number 1 and no airlines give 0x18CA. The
        // masks keep an oversized value out of its neighbours' bits.
        const std::uint32_t bits = (p.nameCode & 0x3FU) | (3U << 6U) | ((p.type & 0xFU) << 8U) |
                                   ((p.number & 0xFFFU) << 12U) |
                                   (static_cast<std::uint32_t>(p.airlines.size()) << 24U);
        payload += u32(bits) + f32(p.radiusM) + f32(p.headingDeg) + std::string(16, '\0') +
                   u32(longitudeCode(p.lon)) + u32(latitudeCode(p.lat));
        if (longForm) {
            payload += i32(0);  // altitude
        }
        for (std::string code : p.airlines) {
            // Codes have a fixed width of four bytes: "SWR" gains a zero byte, a longer code is
            // cut.
            code.resize(4, '\0');
            payload += code;
        }
    }
    return record(longForm ? 0xAD : 0x3D, payload);
}

std::string airportRecord(const Airport& airport) {
    // The buffer includes the 6 bytes of id and size, so the offsets below count from the start of
    // the record. Those 6 stay blank here and are replaced when the record is put together.
    std::string header(airport.longForm ? 60 : 56, '\0');
    lf_put(header, 12, u32(longitudeCode(airport.lon)));
    lf_put(header, 16, u32(latitudeCode(airport.lat)));
    lf_put(header, 20, i32(airport.altitudeMm));
    // The argument of value_or is evaluated in either case, so ident must be encodable even when
    // identCode is given.
    lf_put(header, 40, u32(airport.identCode.value_or(identifierCode(airport.ident))));
    std::string bytes =
        u16(airport.longForm ? 0xAB : 0x3C) +
        i32(airport.size.value_or(static_cast<std::int32_t>(header.size() + airport.subRecords.size()))) +
        header.substr(6) + airport.subRecords;
    // Padding comes after the size was taken, so the announced size leaves it out.
    lf_pad(bytes);
    return bytes;
}

std::string file(const File& f) {
    const std::size_t sections = f.sections.size();
    std::string bytes(kHeaderBytes, '\0');
    lf_put(bytes, 0, u32(kMagic));
    lf_put(bytes, 4, u32(f.headerSize));
    lf_put(bytes, 20, u32(f.sectionCount.value_or(static_cast<std::uint32_t>(sections))));
    // With two sections the subsection headers start at 56 + 2 * 20 = 96 and the records at 96 + 2
    // * 16 = 128.
    const std::size_t subsections = kHeaderBytes + kSectionEntryBytes * sections;
    std::size_t records = subsections + kSubsectionBytes * sections;
    std::string table;
    std::string headers;
    std::string data;
    for (std::size_t i = 0; i < sections; ++i) {
        const Section& s = f.sections[i];
        std::string records4 = s.records;
        lf_pad(records4);
        table +=
            u32(s.type) + u32(s.flags) + u32(1) +
            u32(s.subsectionOffset.value_or(static_cast<std::uint32_t>(subsections + kSubsectionBytes * i))) +
            u32(kSubsectionBytes);
        headers += u32(0) + u32(1) + u32(s.recordsOffset.value_or(static_cast<std::uint32_t>(records))) +
                   u32(static_cast<std::uint32_t>(records4.size()));
        // Advances by the padded length, which keeps the next section's offset in step with data.
        // An overridden recordsOffset has no influence here.
        records += records4.size();
        data += records4;
    }
    return bytes + table + headers + data;
}

std::string file(std::vector<Section> sections) {
    File f;
    f.sections = std::move(sections);
    return file(f);
}

std::string airportFile(const std::string& records) {
    return file({section(records)});
}

Parking parking(std::uint16_t number, float radiusM, std::uint8_t type) {
    Parking p;
    p.number = number;
    p.radiusM = radiusM;
    p.type = type;
    return p;
}

Airport airport(std::string subRecords, std::string ident) {
    Airport a;
    a.subRecords = std::move(subRecords);
    a.ident = std::move(ident);
    return a;
}

Section section(std::string records, std::uint32_t type, std::uint32_t flags) {
    Section s;
    s.records = std::move(records);
    s.type = type;
    s.flags = flags;
    return s;
}

void writeBgl(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    // Binary mode keeps a 0x0A byte from being expanded on Windows. A failed open also leaves the
    // stream in error, so the one check after the write catches it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace orv::test::bgl
