#include "airports/airport_list.h"

#include <algorithm>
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

// Sorts by code in plain byte order, airports of equal code in file order. The sort moves small keys (the
// first eight bytes of the code and the place in the file) rather than the airports; then each airport moves
// once, along the cycles of the order, into its place.
void lf_sortByCode(std::vector<Airport>& airports) {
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
    const auto before = [&](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        const int order = airports[a.index].code.compare(airports[b.index].code);
        return order != 0 ? order < 0 : a.index < b.index;
    };
    if (std::is_sorted(keys.begin(), keys.end(), before)) {
        return;
    }
    std::sort(keys.begin(), keys.end(), before);
    // keys[i].index is the airport that belongs at i; a place that has its airport points at itself.
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start) {
            continue;
        }
        Airport first = std::move(airports[start]);
        std::size_t at = start;
        while (true) {
            const std::size_t from = keys[at].index;
            keys[at].index = static_cast<std::uint32_t>(at);
            if (from == start) {
                airports[at] = std::move(first);
                break;
            }
            airports[at] = std::move(airports[from]);
            at = from;
        }
    }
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
                const std::string_view name = a.name();
                pugi::xml_attribute* slot = name == "code"   ? &code
                                            : name == "iata" ? &iata
                                            : name == "lat"  ? &lat
                                            : name == "lon"  ? &lon
                                            : name == "alt"  ? &alt
                                                             : nullptr;
                if (slot != nullptr && !*slot) {
                    *slot = a;
                }
            }
            Airport airport;
            airport.alt = static_cast<double>(lf_number(alt.as_string(), lf_stof));
            airport.lat = lf_number(lat.as_string(), lf_stod);
            airport.lon = lf_number(lon.as_string(), lf_stod);
            airport.iata = iata.as_string();
            airport.code = code.as_string();
            g_airports.push_back(std::move(airport));
        }
        lf_sortByCode(g_airports);
        gf_writeLogString(fmt::format("{} airports read from \"{}\"", g_airports.size(), path));
        g_airports.shrink_to_fit();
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
