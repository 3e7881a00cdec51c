#pragma once
// The registration-code map: registration -> indexed livery title, the strongest step of livery matching.
// Filled from three sources, each later one overriding the earlier: the registrations the installed
// liveries carry themselves (in-line), the downloaded "AIG-regcodes.xml" and the user's files in
// input/my_regcodes. Also the special liveries (chosen only by registration) and, during a rescan, the
// titles the scan leaves out. Everything here runs on the start-up thread; the matcher reads the results
// later on the same thread. No lock.
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/aircraft_dbase.h"
#include "liveries/livery_cache.h"
#include "liveries/regcode_files.h"
#include "liveries/title_store.h"

namespace orv {

// Registration, exactly as its source writes it -> a title of the livery index.
using RegcodeMap = StringHashMap<TitleView>;

extern RegcodeMap g_regcodeMap;
// Titles of special liveries in the order they were declared (a title may come more than once).
extern std::vector<TitleView> g_specialLiveries;
// Titles the livery scan skips; filled at a rescan before the walk, emptied with the scan lists.
extern std::vector<std::string> g_dontUseTitles;
// The lines of output/info/OfflineRegcodes.txt.
extern std::vector<std::string> g_offlineRegcodeLines;

// input/AIG-regcodes.xml, where the downloaded package is unpacked (and deleted after use).
std::filesystem::path gf_aigRegcodesPath();
// output/info/OfflineRegcodes.txt
std::filesystem::path gf_offlineRegcodesReportPath();

// At a rescan, before the folders are walked: the titles without registrations of the downloaded file and
// of the user's files into g_dontUseTitles (emptied first).
void lf_readDontUseTitles();
void lf_readDontUseTitlesXml(const std::filesystem::path& path);
void lf_readDontUseTitlesFolder();
// Whether the scan is to leave out a livery of this title (exact comparison).
bool lf_isDontUseTitle(std::string_view title);

// The registrations painted on the scanned liveries (g_scannedLiveries, in its order) into the map, which is
// emptied first together with the special liveries: each processing of the liveries starts afresh. The first
// livery of a registration keeps it; clashes and titles not in the index go to
// output/errors/InlineRegcodes.txt (written only when there are any; a folder that cannot be made throws
// the file system's error "create_directory").
void lf_registerInlineRegcodes();
void lf_checkInlineRegcode(const LiveryData& livery, std::list<std::string>& reportLines);

// The downloaded file, then the user's folder, into the map and the special liveries; the report lines go
// to output/info/OfflineRegcodes.txt, which is deleted first and written only when there are lines.
void lf_processOfflineRegcodes();
void lf_applyAigRegcodeFile(const std::filesystem::path& path);
void lf_applyMyRegcodeFolder();
// The entries whose title is indexed: each code onto that title (a code of another title moves, with a
// report line), special titles onto g_specialLiveries; then the count line.
void lf_applyRegcodeEntries(const std::vector<RegcodeEntry>& entries);

// Empties the map and the special liveries (their room stays).
void lf_clearRegcodeMap();

}  // namespace orv
