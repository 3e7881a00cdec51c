#pragma once
// Made-up airport data as the program's sources would offer it: the airport list input/airports_p3d.xml
// and archived airport files of the download site (P3D/archive/stock/<ICAO>.xml), written from a short
// clear-text description, one entry a line:
/*
    # comments and blank lines are ignored
    airport LSZH ZRH 47.458056 8.548056 1416     # code, IATA ("-": none), latitude, longitude, elevation ft
    archive LSZH 1416 30 12 62 35 Zurich Kloten   # archived file: altitude, WEEK, RT_traffic_week, Qf_real,
                                                  # Qf_soft (-1: none), airport name
    row LSZH A 1 12 47.45800 8.55500 200 60 290 32 gate
        # a row of stands A1..A12: first stand's latitude and longitude, the bearing (degrees) along which the
        # row runs, the spacing and radius (metres), the stands' heading (degrees), gate|cargo|ramp|heli
    traffic LSZH gate 3 7 SWR:A320 SWR:A321 DLH:A320   # options per stand of that kind, seed, airline:type
*/
// Every archived file is written with its stands in row order and, for each stand, that many options of
// airlines and types drawn from its kind's traffic: a weekday and a run of two to six half-hours each, a
// callsign of the airline and a flight number, no registration. The same seed gives the same options.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::airportdata {

struct ListedAirport {
    std::string code;
    std::string iata;
    double lat = 0.0;
    double lon = 0.0;
    double altFt = 0.0;
};

enum class StandKind { gate, cargo, ramp, heli };

struct StandRow {
    std::string prefix;
    int first = 1;
    int count = 1;
    double lat = 0.0;
    double lon = 0.0;
    double bearingDeg = 0.0;
    double spacingM = 0.0;
    double headingDeg = 0.0;
    double radiusM = 0.0;
    StandKind kind = StandKind::gate;
};

struct Traffic {
    int optionsPerStand = 0;
    std::uint32_t seed = 1;
    std::vector<std::pair<std::string, std::string>> airlineTypes;
};

struct ArchivedAirport {
    std::string code;
    std::string name;
    int altitudeFt = 0;
    int week = 0;
    int rtTrafficWeek = 0;
    int qfReal = -1;
    int qfSoft = -1;
    std::vector<StandRow> rows;
    std::map<StandKind, Traffic> traffic;
};

struct SiteDescription {
    std::vector<ListedAirport> airports;
    std::vector<ArchivedAirport> archived;
};

struct ParsedSite {
    SiteDescription site;
    std::vector<std::string> errors;  // "line {}: ..." for each line that was not used
};

[[nodiscard]] ParsedSite parseSiteDescription(std::string_view text);

// The airport list document.
[[nodiscard]] std::string writeAirportListXml(const std::vector<ListedAirport>& airports);
// An archived airport file.
[[nodiscard]] std::string writeArchivedFileXml(const ArchivedAirport& airport);
// <folder>/airports_p3d.xml and <folder>/P3D/archive/stock/<ICAO>.xml for every archived airport. Throws
// std::runtime_error when a file cannot be written.
void writeSite(const SiteDescription& site, const std::filesystem::path& folder);

// For measurements: `count` airports with made-up codes spread over the globe.
[[nodiscard]] std::vector<ListedAirport> syntheticAirports(std::size_t count, std::uint32_t seed);
// For measurements: an archived file of `stands` stands without options, and a learned file of the same
// stands with `optionsPerStand` options each, of the registrations given (in turn; "" for none) and of
// airlines and types otherwise.
struct LearnedPair {
    std::string archived;
    std::string learned;
};
[[nodiscard]] LearnedPair syntheticLearnedPair(std::size_t stands, std::size_t optionsPerStand,
                                               const std::vector<std::string>& registrations,
                                               std::uint32_t seed);

}  // namespace orv::airportdata
