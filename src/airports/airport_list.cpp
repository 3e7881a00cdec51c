#include "airports/airport_list.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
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
            Airport airport;
            airport.alt = static_cast<double>(std::stof(element.attribute("alt").as_string()));
            airport.lat = std::stod(element.attribute("lat").as_string());
            airport.lon = std::stod(element.attribute("lon").as_string());
            airport.iata = element.attribute("iata").as_string();
            airport.code = element.attribute("code").as_string();
            g_airports.push_back(std::move(airport));
        }
        std::stable_sort(g_airports.begin(), g_airports.end(),
                         [](const Airport& a, const Airport& b) { return a.code < b.code; });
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
