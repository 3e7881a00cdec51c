#pragma once
// The airports scan of one scenery folder: a walk over the folder tree that picks the scenery files and reads
// each in a file task on the walk's workers, at most g_maxWorkers at a time. A failing task or directory
// entry costs a scan-log line, not the scan; the walk returns only when every task it started has ended.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace orv {

// The folders a scan has walked, by their canonical paths: each folder is walked once per scan, however
// often and under whatever names the scan's folder list names it or links lead to it.
using ScannedFolders = std::unordered_set<std::string>;

// Walks the folder (links to folders followed, each folder once; unreadable folders skipped; nothing below
// the stock scenery folder) and reads every candidate scenery file in a task on g_maxWorkers workers; the
// task first makes the quick test whether the file has an airport section. Stops starting tasks when an exit
// is under way. A folder the scan has walked already is passed over without a line.
void lf_scanFolderForAirports(const std::filesystem::path& folder, ScannedFolders& scanned);
// The same as the only folder of a scan.
void lf_scanFolderForAirports(const std::filesystem::path& folder);

// Exactly ".BGL" or ".bgl".
bool lf_isBglFile(std::string_view extension);

// The reading of one file with an airport section: the file whole and every airport record with a
// four-character identifier. Lowers g_runningWorkers when it ends; a failure is logged with the path and
// thrown on.
void lf_toParkingPositions(const std::filesystem::path& bglPath);

}  // namespace orv
