#pragma once
// One installed livery as the scan found it, the list of all of them, and the livery cache file
// output/LiveriesScanned.xml that keeps the list of the last scan for the starts without a rescan.
#include <cstdint>
#include <filesystem>
#include <list>
#include <string>

#include <pugixml.hpp>

namespace orv {

struct LiveryData {
    std::string airl;   // ICAO airline code, "PVT" for a private aircraft, "ZZZ" for a generic livery
    std::string type;   // aircraft type code (the model)
    std::string title;  // the name under which the simulator creates the aircraft
    std::string atcid;  // the registration painted on the livery; empty when it has none
    // The livery folder the livery was found in, counted from 1 in scan order and capped at 10; 0 for a
    // record read from the cache file.
    std::int32_t folderIndex = 0;
    bool cargo = false;

    // Equal in title, airl, type, atcid and cargo; folderIndex does not count.
    bool operator==(const LiveryData& other) const;
    // By airl, type, atcid, then title, byte-wise: within one airline and type the liveries without a
    // registration come first. cargo and folderIndex take no part.
    bool operator<(const LiveryData& other) const;
};

// The liveries of the last scan or of the cache file, in the order they were delivered; the livery
// processing turns them into the livery index and then empties the list.
extern std::list<LiveryData> g_scannedLiveries;

// Writes g_scannedLiveries to output/LiveriesScanned.xml: the meta block, then <liveries> with one <liv> per
// record. An empty list writes nothing and logs nothing. The outcome of the save is logged
// ("\"<path>\" saved" or "could not save to \"<path>\""), then "<n> liveries in <path>". The file is written
// under a temporary name and renamed into place, so an interrupted write leaves the previous file.
void lf_writeLiveriesScanned();
// Replaces g_scannedLiveries with the records of output/LiveriesScanned.xml and logs
// "No scan done, <n> liveries read from <path>". Throws UserErrorException 51 when the file cannot be loaded,
// 52 when it has no top-level <liveries>, 533 when that holds no <liv>; the list is empty after any of them.
// An incomplete meta block only logs "meta data incorrect?".
void lf_readLiveriesScanned();

// The same on a file of one's own (tests, measurements).
void lf_writeLiveriesScannedTo(const std::filesystem::path& path);
void lf_readLiveriesScannedFrom(const std::filesystem::path& path);
// The reading after the load: `pathText` names the file in messages.
void lf_readLiveriesDocument(const pugi::xml_document& doc, const std::string& pathText);

}  // namespace orv
