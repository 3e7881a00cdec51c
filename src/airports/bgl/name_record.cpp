/*
 * Extracts the airport name from its sub-record as UTF-8. lf_decodeAirportNAME works out the
 * length from the record size, takes the bytes the image has, strips the zero padding and passes
 * the rest to lf_nameUtf8.
 */
#include "airports/bgl/name_record.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "core/log.h"
#include "platform/system/code_pages.h"

namespace orv {

namespace {

constexpr std::int64_t kNameOffset = 6;
constexpr std::int64_t kLongestName = 45;

// One-byte text of the file as UTF-8; a byte Windows-1252 leaves unassigned becomes "?".
std::string lf_nameUtf8(std::string_view bytes) {
    // Bytes below 0x80 are the same in Windows-1252 and UTF-8, so plain ASCII needs no conversion.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80U; })) {
        return std::string(bytes);
    }
    std::string text;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80U) {
            text += c;
            continue;
        }
        // Converting byte by byte confines a failure to one character, and the rest of the name
        // survives.
        const platform::AnsiConversion converted = platform::ansiToUtf8(std::string_view(&c, 1));
        text += converted.error == 0 ? converted.text : "?";
    }
    return text;
}

}  // namespace

std::string lf_decodeAirportNAME(const BglStream& image, const BglRecord& name) {
    // Signed 64-bit arithmetic keeps a small or negative size from wrapping: size 14 gives 8
    // bytes, size 4 gives -2, and size 100 is held to 45.
    const std::int64_t length = std::min<std::int64_t>(std::int64_t{name.size} - kNameOffset, kLongestName);
    if ((length - 2) / 4 >= static_cast<std::int64_t>(image.words())) {
        gf_writeLogString(
            fmt::format("! o3: {} of d out of range nrDWORDS: {}", name.offset / 4, image.words()));
        return {};
    }
    // The cast to std::size_t below would turn a negative length into a huge one.
    if (length <= 0) {
        return {};
    }
    std::string_view bytes = image.bytesUpTo(name.offset + kNameOffset, static_cast<std::size_t>(length));
    if (bytes.size() < static_cast<std::size_t>(length)) {
        gf_writeLogLine("lf_decodeAirportNAMEEXCEPTION");
    }
    // Zeros at the end go; one inside the name stays.
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.remove_suffix(1);
    }
    return lf_nameUtf8(bytes);
}

}  // namespace orv
