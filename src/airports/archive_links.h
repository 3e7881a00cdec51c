#pragma once
// Where the file of a scanned airport comes from: a link file that points to the archived file of its
// scenery on the download site (the simaddon airports and, per publisher, the third-party airports the
// aircraft data base lists), or an airport file generated from the scanned stands. Runs on the scan's
// worker threads.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "airports/airport_file.h"

namespace orv {

inline constexpr const char* kSimaddonPublisher = "simaddon";
inline constexpr const char* kUnknownPublisher = "unknown";

// Held for the whole of lf_linkToArchive, so that the link, the publisher look-up and their scan-log lines
// of one airport do not interleave with another task's. Taken alone.
extern std::mutex g_archiveLinkMutex;

// The publisher of a scenery file: "simaddon" for a path containing "ORBX" (scan-log line), else the first
// name of the first publisher group one of whose names the path contains, else "unknown". Letters compared
// without regard to case.
std::string gf_publisherFromFilename(const std::string& path);

// Fills BGLpath and publisher from the scenery file's path and writes the link file when the archive has the
// airport; true when a link was written (one that could not be written links nothing, and counts in
// g_scanWriteFailures). `archivedStands` gets the stand count of the archived third-party file (0 when none
// is given).
bool lf_linkToArchive(AirportFile& file, std::int32_t& archivedStands, const std::filesystem::path& bglPath);
// airports/my_ORBX/<ICAO>.txt -> archive/simaddon/<ICAO>.xml, for an airport the data base lists.
bool lf_linkSimaddonAirport(const std::string& icao);
std::optional<std::string> lf_simaddonArchivePath(const std::string& icao);
// airports/my_thirdparty/<ICAO>.txt -> archive/thirdparty/<publisher with %20 for blanks>/<ICAO>.xml, for an
// airport the publisher's data base entry lists.
bool lf_linkThirdpartyAirport(const std::string& publisher, const std::string& icao,
                              std::int32_t& archivedStands);
std::optional<std::string> lf_thirdpartyArchivePath(const std::string& publisher, const std::string& icao,
                                                    std::int32_t& archivedStands);
// The data base entry names the airport (it begins with the ICAO); the number after its fourth character
// becomes the archived stand count (0, with a warning, when there is none).
bool lf_thirdpartyFilePredicate(const std::string& entry, const std::string& publisher,
                                const std::string& icao, std::int32_t& archivedStands);

// Writes airports/my_ORBX/<ICAO>.xml (simaddon) or airports/my_thirdparty/<ICAO>.xml (any other publisher)
// from the stands, sorted by id; nothing for an airport without stands. `helipadCounter` is the reading's
// number of the next helipad. Two tasks never write the same file at once, and the file is replaced only
// when it is written whole.
void lf_generateAirportFile(AirportFile& file, std::int32_t helipadCounter);

}  // namespace orv
