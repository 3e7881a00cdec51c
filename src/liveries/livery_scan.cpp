/*
 * Runs a livery rescan from the folder list to the finished index. Its steps share one global
 * list, g_scannedLiveries: the folder walks fill it, then the data base corrections, the priority
 * filter, the sort and the removal of repeats rework it in place, in that order. A FolderTally
 * passes from folder to folder, so that one folder's share can be told from the growing list.
 * Problems of a single folder are logged and passed over, while an empty result leaves as an
 * exception and skips the closing steps.
 */
#include "liveries/livery_scan.h"

#include <array>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "core/errors.h"
#include "core/log.h"
#include "core/panel_values.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/windows_paths.h"
#include "liveries/addon_discovery.h"
#include "liveries/aircraft_types.h"
#include "liveries/folder_walk.h"
#include "liveries/livery_processing.h"
#include "liveries/regcode_map.h"
#include "liveries/scan_reports.h"
#include "liveries/services.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Automatic mode can deliver more folders than this. From the tenth existing one on they all share
// index 10, so the priority filter treats them as equals.
constexpr std::int32_t kMaxFolderIndex = 10;

bool lf_exitUnderWay() {
    return g_exiting.load() || g_finalExit.load();
}

// The order is the priority order, since folders are numbered as they come and the lowest number
// wins. The array holds addresses, so each call reads the current values.
const std::array<StringParameter*, 10> kLiveryFolderSettings = {&lfolder0, &lfolder1, &lfolder2, &lfolder3,
                                                                &lfolder4, &lfolder5, &lfolder6, &lfolder7,
                                                                &lfolder8, &lfolder9};

}  // namespace

std::vector<std::string> lf_liveryFolderList() {
    std::vector<std::string> folders;
    // An empty list is returned here without error 48; lf_processLiveries then ends with error 53,
    // unless an exit is under way.
    if (LIG_AUTOMATIC.value()) {
        lf_readAddOnsCfg(folders);
        lf_readSimObjectsCfg(folders);
        return folders;
    }
    for (const StringParameter* setting : kLiveryFolderSettings) {
        std::string folder = setting->value();
        if (!folder.empty()) {
            folders.push_back(std::move(folder));
        }
    }
    if (folders.empty()) {
        throw UserErrorException(
            48,
            "Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)");
    }
    return folders;
}

void lf_processLiveryFolder(FolderTally& tally, const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    // A folder that cannot be checked (a link loop, no right to look) costs only itself, like a missing one.
    const FoundEntry entry = gf_lookUpEntry(gf_localPath(folder));
    if (entry.error) {
        gf_writeLogString(gf_uncheckedEntryLine(folder, entry.error));
        return;
    }
    if (entry.found.empty()) {
        gf_writeLogString(folder + " does not exist, skipped!");
        return;
    }
    if (entry.type != fs::file_type::directory) {
        gf_writeLogString(folder + " is not a folder name, skipped!");
        return;
    }
    const fs::path& found = entry.found;
    // The index moves only for a folder that exists: with lfolder0 missing and lfolder1 present,
    // lfolder1 gets index 1.
    if (tally.folderIndex < kMaxFolderIndex) {
        ++tally.folderIndex;
    }
    // The loop over the folders does not stop on an exit, so this test keeps each remaining folder
    // from being walked.
    if (lf_exitUnderWay()) {
        return;
    }
    lf_scanLiveryFolder(tally.folderIndex, found, folder);
    const auto size = static_cast<std::int64_t>(g_scannedLiveries.size());
    if (size == 0) {
        gf_writeLogString(fmt::format("No liveries {}", "found in " + folder));
    } else {
        gf_writeLogString(
            fmt::format("{} liverie{} {}", size - tally.lastSize, size > 1 ? "s" : "", "found in " + folder));
    }
    // The list grows over all folders, so a folder's share is a difference: with 12 records before
    // and 20 after, it adds 8 to the total, and 20 becomes the base for the next folder.
    tally.total += size - tally.lastSize;
    tally.lastSize = size;
}

void lf_applyDbaseRegistrationData(LiveryData& livery) {
    if (livery.atcid.empty()) {
        return;
    }
    std::optional<DbaseRecord> record;
    // The first spelling that is found ends the search, so the order of gf_regVariants decides
    // when several would match.
    for (const std::string& spelling : gf_regVariants(livery.atcid)) {
        if (gf_findDbaseRecord(spelling, record)) {
            break;
        }
    }
    if (!record) {
        return;
    }
    // Here and below the note is built before the assignment, because it shows the old value
    // beside the new one. Equal values leave no note.
    if (livery.cargo != record->cargo) {
        g_airlineModelConversions.push_back(
            fmt::format("{:80} {} cargo {} => {}", livery.title, livery.atcid, livery.cargo, record->cargo));
        livery.cargo = record->cargo;
    }
    // The operator code goes before the airline field, which serves when there is no code. The
    // reference is not const so that the chosen string can be moved out below.
    std::string& airline = record->operatorCode.empty() ? record->airline : record->operatorCode;
    if (livery.airl != airline) {
        g_airlineModelConversions.push_back(
            fmt::format("{:80} {} airl {} => {}", livery.title, livery.atcid, livery.airl, airline));
        livery.airl = std::move(airline);
    }
    if (livery.type != record->type) {
        g_airlineModelConversions.push_back(
            fmt::format("{:80} {} model {} => {}", livery.title, livery.atcid, livery.type, record->type));
        livery.type = std::move(record->type);
    }
}

void lf_keepLowestFolderIndex(std::list<LiveryData>& liveries) {
    // A record goes when a record of its airline and type has a smaller index; those of the smallest index
    // never go, so the smallest index of each airline and type decides for the whole list.
    std::unordered_map<std::string, std::int32_t> lowest;
    for (const LiveryData& livery : liveries) {
        // The line break between the parts keeps pairs such as "AB" + "C" and "A" + "BC" from
        // sharing a key.
        const auto [it, added] = lowest.try_emplace(livery.airl + '\n' + livery.type, livery.folderIndex);
        if (!added) {
            it->second = std::min(it->second, livery.folderIndex);
        }
    }
    // Every key was entered by the loop above, so the lookup adds nothing. With indices 3, 1 and 1
    // for one airline and type, the 3 goes and both records of index 1 stay.
    liveries.remove_if([&lowest](const LiveryData& livery) {
        return livery.folderIndex > lowest[livery.airl + '\n' + livery.type];
    });
}

bool lf_processLiveries(bool rescan, const std::vector<std::string>& folders) {
    if (!rescan) {
        lf_readLiveriesScanned();
        lf_processScannedLiveries();
        return true;
    }
    // The list must start empty, because the new tally counts from a last size of 0.
    g_scannedLiveries.clear();
    lf_deleteScanOutputs();
    lf_readDontUseTitles();
    FolderTally tally;
    for (const std::string& folder : folders) {
        lf_processLiveryFolder(tally, folder);
    }
    // Tested before the empty list, so that a walk cut short neither raises error 53 nor replaces
    // the cache file.
    if (lf_exitUnderWay()) {
        lf_releaseScanLists();
        return true;
    }
    if (g_scannedLiveries.empty()) {
        g_mainWindow.liveryCount.store(0);
        gf_repaintStrip(PanelStrip::connection);
        lf_releaseScanLists();
        gf_clearStatus();
        throw UserErrorException(53, "no liveries found");
    }
    if (folders.size() > 1) {
        gf_writeLogString(fmt::format("{} in total", tally.total));
    }
    // The corrections come before the priority filter, which groups by the airline and type they
    // may change.
    for (LiveryData& livery : g_scannedLiveries) {
        lf_applyDbaseRegistrationData(livery);
    }
    if (LIG_PRIORITIZE.value()) {
        lf_keepLowestFolderIndex(g_scannedLiveries);
    }
    // unique() compares only neighbours, so the sort has to come first. Of equal neighbours the
    // first one stays.
    g_scannedLiveries.sort();  // a stable merge sort
    g_scannedLiveries.unique();
    lf_writeScanReports();
    lf_releaseScanLists();
    gf_clearStatus();
    // The cache takes the list after all corrections, so a later call without rescan repeats none
    // of them.
    lf_writeLiveriesScanned();
    lf_processScannedLiveries();
    return true;
}

void lf_rescanLiveries() {
    const bool automatic = LIG_AUTOMATIC.value();
    gf_showStatus(std::string("Scanning ") + (LIG_PRIORITIZE.value() && !automatic ? "prioritized " : "") +
                      "for liveries ...",
                  false);
    gf_writeLogString(
        fmt::format("\n++++++++++++++++++++++++ liveries scan {} starts ++++++++++++++++++++++++++++++++",
                    automatic ? "automatic" : "manual"));
    // Error 48 leaves from here, before the old list and outputs are cleared.
    const std::vector<std::string> folders = lf_liveryFolderList();
    static_cast<void>(lf_processLiveries(true, folders));
    SCAN_LIVERIES.set(false);
    gf_saveBoolParameter(SCAN_LIVERIES);
    SCAN_LIVERIES.showValue();
    gf_repaintStrip(PanelStrip::controls);
    gf_writeLogLine("-------------------------- liveries scan ends   --------------------------------\n");
}

}  // namespace orv
