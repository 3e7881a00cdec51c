#include "airports/airport_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"

namespace orv {

std::vector<Airport> g_airports;

namespace {

constexpr std::size_t kAirportRoom = 44000;

// Never cleared by a restart: the list is read once per process.
bool airportsLoaded = false;

// A number as std::stod (or std::stof) reads it, errors included. A plain decimal text, read whole, takes the
// quick way; anything else (blanks, a sign "+", hexadecimal, trailing text, no number) goes to the standard
// conversion itself, so that its results and its errors stay as they are.
template <class T>
T lf_number(const char* text, T (*standard)(const std::string&, std::size_t*)) {
    const char* end = text + std::strlen(text);
    T value{};
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc{} && stop == end) {
        return value;
    }
    return standard(text, nullptr);
}

// Sorts by code in plain byte order, airports of equal code in file order, into storage of exactly their
// number: the sort orders small keys (the first eight bytes of the code and the place in the file) rather
// than the airports, and each airport then moves once, straight into its place in the new storage. The
// room reserved for the reading goes with the old storage.
void lf_sortAndShrink(std::vector<Airport>& airports) {
    struct Key {
        std::uint64_t prefix = 0;
        std::uint32_t index = 0;
    };
    std::vector<Key> keys(airports.size());
    for (std::size_t i = 0; i < airports.size(); ++i) {
        const std::string& code = airports[i].code;
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            prefix = (prefix << 8U) | (b < code.size() ? static_cast<unsigned char>(code[b]) : 0U);
        }
        keys[i] = {prefix, static_cast<std::uint32_t>(i)};
    }
    // A stable radix sort of the prefixes, byte by byte from the last; a byte that all codes share costs no
    // pass (four-letter codes leave four). Codes longer than eight bytes then settle within their run of
    // equal prefixes; equal codes keep file order throughout.
    std::vector<Key> spare(keys.size());
    for (std::uint32_t shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> counts{};
        for (const Key& key : keys) {
            ++counts[((key.prefix >> shift) & 0xFFU) + 1];
        }
        if (std::any_of(counts.begin() + 1, counts.end(),
                        [&keys](std::size_t count) { return count == keys.size(); })) {
            continue;
        }
        for (std::size_t b = 1; b < counts.size(); ++b) {
            counts[b] += counts[b - 1];
        }
        for (const Key& key : keys) {
            spare[counts[(key.prefix >> shift) & 0xFFU]++] = key;
        }
        keys.swap(spare);
    }
    for (std::size_t run = 0; run < keys.size();) {
        std::size_t end = run + 1;
        while (end < keys.size() && keys[end].prefix == keys[run].prefix) {
            ++end;
        }
        if (end - run > 1) {
            std::stable_sort(
                keys.begin() + static_cast<std::ptrdiff_t>(run),
                keys.begin() + static_cast<std::ptrdiff_t>(end),
                [&](const Key& a, const Key& b) { return airports[a.index].code < airports[b.index].code; });
        }
        run = end;
    }
    std::vector<Airport> sorted;
    sorted.reserve(airports.size());
    for (const Key& key : keys) {
        sorted.push_back(std::move(airports[key.index]));
    }
    airports.swap(sorted);
}

double lf_stod(const std::string& text, std::size_t* index) {
    return std::stod(text, index);
}

float lf_stof(const std::string& text, std::size_t* index) {
    return std::stof(text, index);
}

}  // namespace

std::string Airport::displayName(const Airport& airport) {
    std::string name = airport.code.empty() ? std::string("?") : airport.code;
    if (!airport.iata.empty()) {
        name += " (" + airport.iata + ")";
    }
    return name;
}

bool gf_readAirports() {
    if (airportsLoaded) {
        return !g_airports.empty();
    }
    const std::string path = (g_inputFolder / g_airportListName).string();
    try {
        // A read after a failed one starts afresh, so that the airports of the failed read are not listed
        // twice.
        g_airports.clear();
        g_airports.reserve(kAirportRoom);
        pugi::xml_document doc;
        const pugi::xml_parse_result loaded = doc.load_file(path.c_str());
        if (!loaded) {
            throw std::runtime_error(fmt::format("{} not loaded {}", path, loaded.description()));
        }
        const pugi::xml_node list = doc.child("airports");
        if (!list) {
            throw std::runtime_error(path + " not found");
        }
        for (pugi::xml_node element = list.child("airport"); element;
             element = element.next_sibling("airport")) {
            // One walk over the attributes; the first of a name counts, as in a search by name.
            pugi::xml_attribute code;
            pugi::xml_attribute iata;
            pugi::xml_attribute lat;
            pugi::xml_attribute lon;
            pugi::xml_attribute alt;
            for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                pugi::xml_attribute* slot = nullptr;
                switch (name[0]) {
                    case 'c':
                        slot = std::strcmp(name, "code") == 0 ? &code : nullptr;
                        break;
                    case 'i':
                        slot = std::strcmp(name, "iata") == 0 ? &iata : nullptr;
                        break;
                    case 'l':
                        slot = std::strcmp(name, "lat") == 0   ? &lat
                               : std::strcmp(name, "lon") == 0 ? &lon
                                                               : nullptr;
                        break;
                    case 'a':
                        slot = std::strcmp(name, "alt") == 0 ? &alt : nullptr;
                        break;
                    default:
                        break;
                }
                if (slot != nullptr && !*slot) {
                    *slot = a;
                }
            }
            // Converted before the airport is added: a value that does not convert adds nothing.
            const auto altitude = static_cast<double>(lf_number(alt.as_string(), lf_stof));
            const double latitude = lf_number(lat.as_string(), lf_stod);
            const double longitude = lf_number(lon.as_string(), lf_stod);
            Airport& airport = g_airports.emplace_back();
            airport.alt = altitude;
            airport.lat = latitude;
            airport.lon = longitude;
            airport.iata = iata.as_string();
            airport.code = code.as_string();
        }
        lf_sortAndShrink(g_airports);
        gf_writeLogString(fmt::format("{} airports read from \"{}\"", g_airports.size(), path));
        airportsLoaded = true;
        return !g_airports.empty();
    } catch (const pugi::xpath_exception& e) {
        throw UserErrorException(87, e.what());
    } catch (const std::exception& e) {
        throw UserErrorException(88, e.what());
    }
}

std::optional<Airport> gf_findAirport(const std::string& code) {
    // A walk, not a binary search: after a failed read the airports read before the failure stay, unsorted.
    const auto first =
        std::find_if(g_airports.begin(), g_airports.end(), [&](const Airport& a) { return a.code == code; });
    if (first == g_airports.end()) {
        return std::nullopt;
    }
    return *first;
}

void gf_resetAirportListForTests() {
    g_airports.clear();
    g_airports.shrink_to_fit();
    airportsLoaded = false;
}

}  // namespace orv
