#pragma once
// The rescan of the installed liveries, on the start-up thread: the livery folders (from lfolder0..9, or in
// automatic mode from the simulator's add-on lists) are walked by the scan workers, the list they fill is
// corrected from the aircraft data base, filtered and sorted, the reports and the cache file
// output/LiveriesScanned.xml are written, the livery processing builds the index, and SCAN_LIVERIES goes off.
#include <cstdint>
#include <string>
#include <vector>

#include "liveries/livery_cache.h"

namespace orv {

// What the folders of one rescan have given so far.
struct FolderTally {
    std::int32_t folderIndex = 0;  // of the last existing folder, counted from 1 and capped at 10
    std::int64_t total = 0;        // liveries added by all folders so far
    std::int64_t lastSize = 0;     // records in g_scannedLiveries after the previous folder
};

// The rescan as the start-up asks for it with SCAN_LIVERIES on, from the status text to the closing log
// frame. Throws UserErrorException 48 (manual mode without any lfolder) and 53 ("no liveries found"), and
// lets every other failure of its steps pass (SCAN_LIVERIES then stays on).
void lf_rescanLiveries();

// The folder list of a rescan: the add-on lists in automatic mode, the non-empty lfolder values otherwise.
std::vector<std::string> lf_liveryFolderList();

// The steps after the folder list, in their fixed order; true whenever it returns. With `rescan` the folders
// are walked, corrected, reported and cached (with an exit under way after the walk it stops before the
// corrections, with no cache file); without it the cache file is read. Either way the index is built.
bool lf_processLiveries(bool rescan, const std::vector<std::string>& folders);

// One folder: checked, walked with the next folder index and its count logged.
void lf_processLiveryFolder(FolderTally& tally, const std::string& folder);

// The data base's facts of the livery's registration in place of its own cargo flag, airline and type, each
// replacement noted in g_airlineModelConversions.
void lf_applyDbaseRegistrationData(LiveryData& livery);

// LIG_PRIORITIZE: of each airline and type only the records of the lowest folder index that has it.
void lf_keepLowestFolderIndex(std::list<LiveryData>& liveries);

}  // namespace orv
