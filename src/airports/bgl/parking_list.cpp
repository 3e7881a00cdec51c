/*
 * Reads a parking list into stands and gives stands that share an id distinct names.
 * lf_readParkingRecords steps through entries of varying length, drops the unusable ones and takes
 * an id through lf_freeId, which adds a letter on a clash and notes the clash in the
 * AirportReading. Such stands are flagged, and once the list is done the airport reader calls
 * lf_resolveDuplicateNames, which hands out the ids of a group anew by radius. That pass relies on
 * unique ids and on flagged ids ending in the added letter.
 */
#include "airports/bgl/parking_list.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "airports/bgl/bgl_values.h"
#include "airports/scan_log.h"
#include "core/geodesy.h"
#include "core/log.h"

namespace orv {

namespace {

// This offset and the next count from the start of the list; the four after them count from the
// start of an entry.
constexpr std::size_t kCountOffset = 6;
constexpr std::size_t kFirstEntryOffset = 8;
constexpr std::size_t kRadiusOffset = 4;
constexpr std::size_t kHeadingOffset = 8;
constexpr std::size_t kLongitudeOffset = 28;
constexpr std::size_t kLatitudeOffset = 32;
// Nine words are 36 bytes, so the latitude at byte 32 is the last fixed word of a short entry.
constexpr std::size_t kEntryWords = 9;
constexpr std::size_t kLongEntryWords = 10;
constexpr std::uint32_t kCargoType = 5;
constexpr std::uint32_t kLastRampType = 7;
constexpr std::uint32_t kLastReadType = 11;
constexpr float kSmallestRadiusM = 1.0F;
constexpr float kLargestRadiusM = 200.0F;
constexpr std::string_view kLetters = "abcdef";
constexpr std::uint8_t kFirstLetterCode = 12;
constexpr std::uint8_t kLastNameCode = 63;

// Indexed by the name codes 0 to 11; codes 0 and 11 have no prefix, so their ids are the bare
// number.
constexpr std::array<const char*, kFirstLetterCode> kPrefixes = {"",   "r",   "p",  "np",  "ep", "sep",
                                                                 "sp", "swp", "wp", "nwp", "g",  ""};

// The entry's id, or the first of id + "a".."f" not used yet; empty when all seven are used.
std::string lf_freeId(const std::string& id, AirportReading& reading, bool& changed) {
    changed = false;
    // Three entries with the id A5 become A5, A5a and A5b. An eighth finds the letters a to f used
    // up and gets the empty text.
    if (reading.ids.insert(id).second) {
        return id;
    }
    reading.duplicate = true;
    changed = true;
    for (const char letter : kLetters) {
        std::string candidate = id + letter;
        if (reading.ids.insert(candidate).second) {
            return candidate;
        }
    }
    return {};
}

}  // namespace

std::string lf_parkingNamePrefix(std::uint8_t nameCode) {
    if (nameCode < kFirstLetterCode) {
        return kPrefixes[nameCode];
    }
    if (nameCode <= kLastNameCode) {
        // Code 12 gives 65, the letter A, and code 37 gives Z.
        return std::string(1, static_cast<char>(nameCode + 53));
    }
    return {};
}

void lf_readParkingRecords(const BglStream& image, std::size_t offset, AirportFile& file,
                           AirportReading& reading, bool isLongForm, const std::string& bglPath) {
    const std::uint16_t count = image.u16(offset + kCountOffset);
    const std::size_t entryWords = isLongForm ? kLongEntryWords : kEntryWords;
    std::size_t entry = offset + kFirstEntryOffset;
    // Room for the entries the file can hold at all, whatever count it gives.
    const std::size_t fits = entry < image.size() ? (image.size() - entry) / (entryWords * 4) : 0;
    file.stands.reserve(file.stands.size() + std::min<std::size_t>(count, fits));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t bits = image.u32(entry);
        const std::size_t here = entry;
        // The top byte counts additional words: 2 in a short entry makes (9 + 2) * 4 = 44 bytes.
        // The step is taken before the tests, so that a skipped entry still leads to the next one.
        entry += (entryWords + (bits >> 24U)) * 4;

        const float radiusM = image.f32(here + kRadiusOffset);
        // Written so that a radius that is no number fails it as well.
        if (!(radiusM > kSmallestRadiusM && radiusM < kLargestRadiusM)) {
            gf_addScanLogLine(
                fmt::format("skipped position with radius {:.1F} meters, in {}", radiusM, bglPath));
            continue;
        }
        // With bits 0x0200510C the low six bits are 12, the letter A, and bits 12 to 23 hold 5,
        // which gives A5; bits 8 to 11 hold type 1.
        const std::string id = lf_parkingNamePrefix(static_cast<std::uint8_t>(bits & 0x3FU)) +
                               std::to_string((bits >> 12U) & 0xFFFU);
        const std::uint32_t type = (bits >> 8U) & 0xFU;
        // Types 0 and 12 to 15 are dropped without a log line.
        if (type < 1 || type > kLastReadType) {
            continue;
        }
        const GeoPosition position =
            lf_bglPosition(image.u32(here + kLongitudeOffset), image.u32(here + kLatitudeOffset));
        if (!lf_isUsablePosition(position)) {
            gf_addScanLogLine(fmt::format("lat/lon: {}, incorrect (skipped) ", lf_positionText(position)));
            continue;
        }
        bool changed = false;
        // An id is taken after the other tests, so an entry they reject does not use one up.
        std::string standId = lf_freeId(id, reading, changed);
        if (standId.empty()) {
            gf_addScanLogLine(
                fmt::format("{}Warning more then 6 the same ids {}, in {}", kWarningPrefix, id, bglPath));
            continue;
        }
        const float heading = image.f32(here + kHeadingOffset);
        Stand& stand = file.stands.emplace_back(
            std::move(standId), std::vector<StandOption>{}, position.latitude, position.longitude,
            lf_standHeading(heading), radiusM, type == kCargoType, type <= kLastRampType, false);
        // Marks a stand whose id got a letter, which is how lf_resolveDuplicateNames finds the
        // groups.
        stand.duplicateName = changed;
    }
}

std::vector<std::size_t> lf_collectDuplicateName(AirportFile& file,
                                                 const std::unordered_map<std::string, std::size_t>& places,
                                                 const std::string& base) {
    std::vector<std::size_t> group;
    // k = 0 looks up the plain id, 1 to 6 the ids with a to f.
    for (std::size_t k = 0; k <= kLetters.size(); ++k) {
        const auto place = places.find(k == 0 ? base : base + kLetters[k - 1]);
        if (place != places.end()) {
            group.push_back(place->second);
        }
    }
    // The caller's stable sort builds on this order: stands of equal radius stay in the order of
    // the file's stands.
    std::sort(group.begin(), group.end());
    for (const std::size_t place : group) {
        // Clearing the flags makes the caller's loop pass over the rest of the group, so a group
        // is renamed once.
        file.stands[place].duplicateName = false;
    }
    return group;
}

void lf_resolveDuplicateNames(AirportFile& file) {
    // Ids are unique within the record, so every id has one place; a look-up per name keeps a list of
    // thousands of stands quick.
    std::unordered_map<std::string, std::size_t> places;
    places.reserve(file.stands.size());
    for (std::size_t i = 0; i < file.stands.size(); ++i) {
        places.emplace(file.stands[i].id, i);
    }
    for (std::size_t i = 0; i < file.stands.size(); ++i) {
        if (!file.stands[i].duplicateName) {
            continue;
        }
        // A flagged id is the plain one with one letter added, so dropping the last character
        // turns A5a into A5.
        const std::string base = file.stands[i].id.substr(0, file.stands[i].id.size() - 1);
        std::vector<std::size_t> group = lf_collectDuplicateName(file, places, base);
        // The largest stand gets the plain id. With radii 10, 25 and 10 for A5, A5a and A5b, the
        // second becomes A5, the first A5a and the third stays A5b.
        std::stable_sort(group.begin(), group.end(), [&file](std::size_t a, std::size_t b) {
            return file.stands[a].radius > file.stands[b].radius;
        });
        for (std::size_t k = 0; k < group.size(); ++k) {
            std::string finalId = k == 0 ? base : base + kLetters[k - 1];
            // Letters were handed out without gaps, so the new ids are the group's old ones in
            // another order. The map is kept in step with them; the stands themselves do not move,
            // so the places stay valid.
            places[finalId] = group[k];
            file.stands[group[k]].id = std::move(finalId);
        }
    }
}

}  // namespace orv
