#pragma once
// Reading the park airport's airport file into g_stands: the archived (or generated, or local) file, the
// learned file laid over it, stand numbers, neighbours and the quality of what is known about the stands.
// Also the nearest stand of another airport's file. Main-loop thread.
#include <cstdint>
#include <filesystem>
#include <string>

#include "airports/airport_list.h"
#include "airports/park_airport_state.h"

namespace orv {

// Where a downloaded file of the park airport and of another airport is kept.
std::filesystem::path gf_parkAirportCopyPath();   // airports/park_airport.xml
std::filesystem::path gf_otherAirportCopyPath();  // airports/airport.xml

// Reads the file at the location (what gf_findApf gave, not empty) into g_stands, `info` and `quality`, with
// the learned file of the airport laid over it. "" when stands were read, else why not. A missing altitude
// (UserErrorException 65) and a repeated stand id (94) go to the caller; the stands read before stay.
std::string gf_readApf(const std::string& location, ParkAirportInfo& info, QualityPair& quality);
// The same for a file already at hand: `readable` is where the file of `location` can be read now (the
// local file, or a fetched copy of an archived one), so nothing is downloaded.
std::string gf_readApf(const std::string& location, const std::filesystem::path& readable,
                       ParkAirportInfo& info, QualityPair& quality);

// The learned file of an airport with this file location and publisher: below airports/learned/stock,
// .../simaddon or .../thirdparty/<publisher or scenery name>. "" (logged once) when the result would not
// stay below airports/learned.
std::string lf_learnedFilePath(const std::string& location, const std::string& publisher);

// Each stand's neighbours: the other stands whose circles overlap its own (radii sum above 1.1 x distance),
// in list order.
void lf_setNeighbours();

// The quality factors of g_stands: -1 for both when no stand has an option; else per kind the weighted mean
// stand score scaled to 0..100.
QualityPair lf_QualityFactor();

// MAX_FIT (limited to its range) and the hours field MAX_FIT_FL, in memory only.
void lf_setMaxFit(std::int32_t halfHours);

// The distance (nm) from the position to the nearest stand of the airport's file, and that stand's id in
// `standId`; 100 when the airport has no file or no stand nearer than 100 nm.
double gf_readDestApfForClosestStand(const Airport& airport, double lat, double lon, std::string& standId);
// The same for an airport file at hand: 100 when it does not load or has no stand nearer than 100 nm.
double lf_nearestStandInFile(const std::filesystem::path& file, double lat, double lon, std::string& standId);

}  // namespace orv
