#pragma once
// The park-airport list: the airports that may become the park airport, each with the stand where the user
// last parked there (the reserved stand), read from "my_park_airports.txt" and the my_thirdparty folders.
// Owner thread, under the park-state lock (park_airport_state.h).
#include <list>
#include <string>
#include <string_view>

#include "core/geodesy.h"

namespace orv {

struct ParkAirport {
    std::string icao;
    std::string stand;  // the user's stand at this airport; may be empty
    double lat = 0.0;   // degrees
    double lon = 0.0;
    double distance = 0.0;  // to the user, nautical miles
};

// File order after reading; by distance to the user while the user flies without a DESTINATION; with the
// DESTINATION airport first otherwise. Only the first entry may be chosen while airborne, and only the
// first entry is ever written back.
extern std::list<ParkAirport> g_parkAirports;

// The list file's name as its messages give it.
inline constexpr const char* kParkAirportsFileName = "my_park_airports.txt";
// Beyond this many entries the list costs noticeable time at every distance update.
inline constexpr std::size_t kManyParkAirports = 3000;

// Reads the list file into g_parkAirports (replacing it) and adds the airports of the my_thirdparty
// folders; false when a line named an airport that is not in the airport list, or on an exception.
bool lf_readMyParkAirports();
// One line of the file; clears `ok` when its airport is not in the airport list.
void lf_parseParkAirportLine(std::string_view line, bool& ok);
// Some entry has exactly this code.
bool lf_isParkAirport(std::string_view icao);
// Appends the known airports that have a folder in airports/my_thirdparty and are not listed yet.
void lf_addThirdpartyParkAirports();

// Writes the first entry's code and stand into the file: its line updated, or added; the lines sorted,
// each ended by CR LF, through a temporary file. The list must not be empty; it is not changed.
void gf_saveMyParkAirports();
// When the line's code is the first entry's, the line becomes code, comma and the first entry's stand
// (logged); true then.
bool lf_updateParkAirportLine(std::string& line);

// The Re-read button: reads the list again; with `applyReservedStand`, a changed reserved stand of the park
// airport is taken over and the aircraft on it removed. `message` gets what the status line is to say.
// False when the read failed (the message is left as it was).
bool gf_rereadParkAirports(bool applyReservedStand, std::string& message);

// Puts the airport first (a new entry with that position, written to the file, when it is not listed).
void gf_moveParkAirportToFront(const std::string& icao, const GeoPosition& position);

}  // namespace orv
