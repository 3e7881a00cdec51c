#pragma once
// The airport list: every known airport with its ICAO and IATA codes, position and elevation, read once per
// process from input/airports_p3d.xml. The park-airport list, the park-airport selection and DESTINATION
// take their airports from it.
#include <optional>
#include <string>
#include <vector>

namespace orv {

// An entry of the airport list.
struct Airport {
    std::string code;  // ICAO, the key of the list
    std::string iata;  // may be empty
    double lat = 0.0;  // degrees
    double lon = 0.0;
    double alt = 0.0;  // elevation, feet

    // The code ("?" when it is empty), followed by " (<IATA>)" when the IATA code is set.
    static std::string displayName(const Airport& airport);
};

// Sorted by code (plain byte order); airports of equal code keep their file order. Written by the start-up
// before other threads read it, never changed afterwards.
extern std::vector<Airport> g_airports;

// Reads the list unless it was read successfully before in this process; true when the list is not empty.
// Throws UserErrorException 87 (an XPath error of the XML library) or 88 (the file does not load, has no
// "airports" element, or a value does not convert); the next call then reads the file again from the start.
bool gf_readAirports();

// A copy of the first airport with exactly that code (case matters); none when there is none.
std::optional<Airport> gf_findAirport(const std::string& code);

// Tests: the list emptied and marked as not read, so that the next gf_readAirports reads the file.
void gf_resetAirportListForTests();

}  // namespace orv
