#pragma once
// The airports scan: which scenery folders are scanned (the simulator's configuration in automatic mode,
// afolder0..afolder9 otherwise), the outputs of the previous scan cleared, the folders scanned one after the
// other, the scan log written, and the TBLO folder of generated files that can be learned offline from the
// archived stock file of the same airport. Start-up thread.
#include <filesystem>
#include <string>
#include <vector>

#include "airports/scan_workers.h"

namespace orv {

// gf_scanAirports (declared in services.h) is the whole scan.

// Appends the values of afolder0..afolder9 that are set, in order. UserErrorException 42 for one inside the
// stock scenery folder.
void lf_foldersFromParameters(std::vector<std::string>& folders);
// Scans the folders, writes the scan log and fills TBLO; returns g_airportsFound.
bool lf_scanAirportFolders(const std::vector<std::string>& folders);
// The checks on one folder, then its walk (once per scan: `scanned` holds the folders walked so far).
void lf_scanOneFolder(const std::string& folder);
void lf_scanOneFolder(const std::string& folder, ScannedFolders& scanned);
// The stems of the files directly in the folder (not through links) whose extension is ".xml" in any letter
// case and whose stem is four bytes long, in listing order.
std::vector<std::string> gf_listAirportXmlFiles(const std::filesystem::path& folder);
// Removes every entry directly in the folder: files, links (never what they point to) and empty folders.
// UserErrorException 5 with the system's text when an entry cannot be removed.
void gf_removeFolderFiles(const std::filesystem::path& folder);

// The address of the maker's support in the request to send the TBLO folder.
inline constexpr const char* kSupportMailAddress = "support@velmora-p3d.org";

}  // namespace orv
