/*
 * Runs the airports scan from the choice of folders to the copies for offline learning.
 * gf_scanAirports collects the folders, clears the earlier results, has lf_scanAirportFolders walk
 * the folders and sort the outcome, and then decides whether SCAN_AIRPORTS may go off. The steps
 * report through process-wide atomics: g_airportsFound tells whether the scan produced anything,
 * and g_scanWriteFailures counts what did not reach the disk. Both must be reset before the walk
 * and judged after the final flush, because the flush can add a failure of its own.
 */
#include "airports/airports_scan.h"

#include <array>
#include <exception>

#include <fmt/format.h>

#include "airports/airport_location.h"
#include "airports/scan_log.h"
#include "airports/scan_workers.h"
#include "airports/scenery_config.h"
#include "airports/services.h"
#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/panel_values.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text_file.h"
#include "core/windows_paths.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// The three "Room" values are only reserve sizes; the vectors grow beyond them when needed.
constexpr std::size_t kFolderRoom = 10;
constexpr std::size_t kScanLogRoom = 2048;
constexpr std::size_t kAirportFileRoom = 512;
constexpr std::size_t kIcaoBytes = 4;

const std::array<const StringParameter*, 10> kFolderParameters = {&afolder0, &afolder1, &afolder2, &afolder3,
                                                                  &afolder4, &afolder5, &afolder6, &afolder7,
                                                                  &afolder8, &afolder9};

// Only the letters a to z are folded, so ".xml" and ".Xml" both match whatever the locale.
bool lf_isXmlExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return extension == ".XML";
}

void lf_logZipRequest() {
    gf_writeLogWarning(fmt::format("zip folder \"{}\", and mail to \"{}\" please!\n", g_tbloFolder.string(),
                                   kSupportMailAddress));
}

// Copies the generated files of the listed airports that can be learned offline into TBLO; an airport with a
// link file keeps only the copy. The number of copies.
std::int32_t lf_copySuitableToTblo(const fs::path& folder, const std::vector<std::string>& icaos) {
    // lf_scanAirportFolders has removed the folder of the previous scan by now, so it holds only
    // copies of this scan. The second call of a scan adds to those of the first.
    fs::create_directories(g_tbloFolder);
    std::int32_t copies = 0;
    for (const std::string& icao : icaos) {
        // This downloads the archived stock file of each airport, so the loop takes one transfer
        // per code. The generated file itself is not judged.
        if (!gf_suitableForOfflineLearning(icao)) {
            continue;
        }
        const fs::path destination = g_tbloFolder / lf_icaoXmlPath(icao);
        // A copy that could not be written keeps the generated file where it is.
        if (!gf_copyFileAtomically(folder / lf_icaoXmlPath(icao), destination)) {
            g_scanWriteFailures.fetch_add(1);
            gf_writeLogWarning(fmt::format("{} could not be copied to {}", icao, destination.string()));
            continue;
        }
        gf_writeLogString(fmt::format("{} copied to {}", icao, destination.string()));
        ++copies;
        // gf_findApf lets the link file decide before the .xml file beside it, so the generated
        // file is not needed there once its copy exists.
        if (fs::exists(folder / lf_icaoTxtPath(icao))) {
            fs::remove(folder / lf_icaoXmlPath(icao));
        }
    }
    return copies;
}

}  // namespace

void gf_scanAirports() {
    gf_showStatus("Scanning for addon airports ...", false);
    gf_writeLogString(
        fmt::format("\n++++++++++++++++++++++++ airports scan {}starts +++++++++++++++++++++++++++++",
                    AFG_AUTOMATIC.value() ? "automatic " : "manual "));
    g_airportsFound.store(false);
    g_scanWriteFailures.store(0);
    std::vector<std::string> folders;
    folders.reserve(kFolderRoom);
    if (AFG_AUTOMATIC.value()) {
        lf_readSceneryCfg(folders);
        lf_readSceneryAddonsXml(folders);
    } else {
        lf_foldersFromParameters(folders);
        // Only manual mode insists on a folder. In automatic mode an empty list goes on, clears
        // the old files and ends with the warning that nothing was found.
        if (folders.empty()) {
            throw UserErrorException(
                49, "Set afolder parameter(-s) to your add-on airports first, see Manual 6.1");
        }
    }
    // The earlier results go only after the folder list stands: errors 42 and 49 are thrown above,
    // and so leave the files of the last scan in place.
    gf_removeFolderFiles(g_myOrbxFolder);
    gf_removeFolderFiles(g_myThirdpartyFolder);
    // The scan's files reach the disk together, before SCAN_AIRPORTS is saved off: a power cut before that
    // leaves the switch on, and the next start scans again.
    DeferredFlush flushAtEnd(
        {g_myOrbxFolder, g_myThirdpartyFolder, g_tbloFolder, g_airportsScanLogPath.parent_path()});
    const bool found = lf_scanAirportFolders(folders);
    // The flush comes before the failure count is read, so that a failed flush also keeps the
    // switch on.
    if (!flushAtEnd.flush()) {
        g_scanWriteFailures.fetch_add(1);
        gf_writeLogWarning("the airports scan's files could not be flushed to the disk");
    }
    if (const std::int32_t failures = g_scanWriteFailures.load(); failures > 0) {
        // What could not be written is missing until a scan writes it: SCAN_AIRPORTS stays on for the next
        // start.
        gf_showStatus(
            fmt::format("Warning: airports scan could not write {} file{}, it scans again at the next "
                        "start",
                        failures, failures == 1 ? "" : "s"),
            true);
    } else {
        // Finding nothing is a valid result: it warns, but the switch still goes off and the next
        // start does not scan again.
        if (!found) {
            gf_showStatus("Warning: Scan has not found any add-on airports", true);
        }
        SCAN_AIRPORTS.set(false);
        gf_saveBoolParameter(SCAN_AIRPORTS);
        SCAN_AIRPORTS.showValue();
        gf_repaintStrip(PanelStrip::controls);
    }
    gf_writeLogString("-------------------------- airports scan ends    ----------------------------\n");
}

void lf_foldersFromParameters(std::vector<std::string>& folders) {
    for (const StringParameter* parameter : kFolderParameters) {
        std::string value = parameter->value();
        if (value.empty()) {
            continue;
        }
        // A stock folder named by the user ends the scan with an error, whereas lf_scanOneFolder
        // passes over one without a message.
        if (lf_isInStockScenery(value)) {
            throw UserErrorException(
                42, fmt::format("parameter {} points to stock airports instead of add-on airports!",
                                parameter->name()));
        }
        folders.push_back(std::move(value));
    }
}

// Starts with an empty record of walked folders, so this form knows nothing of folders walked by
// other calls.
void lf_scanOneFolder(const std::string& folder) {
    ScannedFolders scanned;
    lf_scanOneFolder(folder, scanned);
}

void lf_scanOneFolder(const std::string& folder, ScannedFolders& scanned) {
    if (folder.empty()) {
        return;
    }
    // The folder as Windows would find it: through the drive map, whatever the letter case of its names. One
    // that cannot be checked (a link loop, no right to look) costs only itself, like a missing one.
    const FoundEntry entry = gf_lookUpEntry(gf_localPath(folder));
    const fs::path& found = entry.found;
    // The error is tested before the empty path, so that a folder that could not be checked is not
    // reported as missing.
    if (entry.error) {
        gf_showStatus(gf_uncheckedEntryLine(folder, entry.error), true);
        return;
    }
    if (found.empty()) {
        gf_showStatus(folder + " does not exist, skipped!", true);
        return;
    }
    if (entry.type == fs::file_type::directory) {
        // The test uses the path as found on the disk, so a different spelling in the settings
        // does not hide a stock folder.
        if (!lf_isInStockScenery(found.string())) {
            lf_scanFolderForAirports(found, scanned);
        }
        return;
    }
    gf_showStatus(folder + " is not a folder name, skipped!", true);
}

// The order matters here: the walk fills the two add-on folders and the log lines, the lines are
// written, the folders are listed, and only then is TBLO rebuilt from those lists.
bool lf_scanAirportFolders(const std::vector<std::string>& folders) {
    try {
        // A link in the way goes, not what it points to.
        if (fs::exists(fs::symlink_status(g_airportsScanLogPath))) {
            fs::remove(g_airportsScanLogPath);
        }
    } catch (const std::exception&) {
        // An old log that cannot be removed does not stop the scan. If the new one cannot be
        // written either, that is counted below.
        gf_writeLogLine("problems with removing previous files (maybe still open?)");
    }
    g_tbloCount.store(0);
    if (g_scanLogLines.capacity() < kScanLogRoom) {
        g_scanLogLines.reserve(kScanLogRoom);
    }
    // One record serves all folders, so a folder that is named twice is walked once.
    ScannedFolders scanned;
    for (const std::string& folder : folders) {
        lf_scanOneFolder(folder, scanned);
    }
    // Every task has ended here, so the lines are read without the lock.
    if (gf_writeLinesToFile(g_scanLogLines, g_airportsScanLogPath)) {
        gf_writeLogString(g_airportsScanLogPath.string() + " written");
    } else {
        g_scanWriteFailures.fetch_add(1);
        gf_writeLogWarning(g_airportsScanLogPath.string() + " could not be written");
    }
    gf_clearStatus();
    g_scanLogLines.clear();

    // Both lists are taken before any copying, because lf_copySuitableToTblo removes files from
    // these folders as it goes.
    const std::vector<std::string> thirdparty = gf_listAirportXmlFiles(g_myThirdpartyFolder);
    const std::vector<std::string> orbx = gf_listAirportXmlFiles(g_myOrbxFolder);
    // Without ORBX files this part is complete at once; otherwise the flag goes up after their
    // copies are made.
    g_mainWindow.simaddonScanComplete.store(orbx.empty());
    gf_repaintStrip(PanelStrip::connection);
    // The status of the entry itself is asked, so a link with a missing target is cleared away
    // too.
    if (fs::exists(fs::symlink_status(g_tbloFolder))) {
        fs::remove_all(g_tbloFolder);
    }
    if (!orbx.empty()) {
        const std::int32_t copies = lf_copySuitableToTblo(g_myOrbxFolder, orbx);
        g_mainWindow.simaddonScanComplete.store(true);
        gf_repaintStrip(PanelStrip::connection);
        // The copy step creates the folder even when it copies nothing, so an empty one is removed
        // again.
        if (copies == 0) {
            gf_writeLogLine("All your ORBX airports are done, no off line learning needed.");
            fs::remove_all(g_tbloFolder);
        } else {
            g_tbloCount.store(copies);
            gf_writeLogLine("\n");
            lf_logZipRequest();
        }
    }
    if (!thirdparty.empty()) {
        const std::int32_t copies = lf_copySuitableToTblo(g_myThirdpartyFolder, thirdparty);
        if (copies > 0) {
            // The count covers both groups: 3 ORBX copies and 2 third-party copies give 5.
            g_tbloCount.store(g_tbloCount.load() + copies);
            gf_writeLogLine("\n");
            lf_logZipRequest();
        } else {
            gf_writeLogLine("All your third party airports are done, no off line learning needed.");
            // The folder may hold ORBX copies from the step above, so it goes only when that step
            // left the count at 0.
            if (g_tbloCount.load() == 0) {
                fs::remove_all(g_tbloFolder);
            }
        }
    }
    const bool found = g_airportsFound.load();
    // The success line needs a find and no failed write, but the return value reports the find
    // alone. The caller reads the failures itself.
    if (found && g_scanWriteFailures.load() == 0) {
        gf_writeLogLine("Airports scan successful");
    }
    return found;
}

std::vector<std::string> gf_listAirportXmlFiles(const fs::path& folder) {
    std::vector<std::string> stems;
    stems.reserve(kAirportFileRoom);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // is_regular_file follows links, so links to files have to be excluded separately.
        if (!entry.is_regular_file() || entry.is_symlink() || !lf_isXmlExtension(entry.path())) {
            continue;
        }
        std::string stem = entry.path().stem().string();
        // The length is counted in bytes: "EDDF.xml" is taken, "EDDF_old.xml" is not.
        if (stem.size() == kIcaoBytes) {
            stems.push_back(std::move(stem));
        }
    }
    return stems;
}

void gf_removeFolderFiles(const fs::path& folder) {
    try {
        // A missing folder is no error. A folder that is itself a link is left alone, so its
        // target is not emptied.
        if (!fs::is_directory(fs::symlink_status(folder))) {
            return;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            // fs::remove takes a link itself away, never what it points to.
            if (!fs::remove(entry.path())) {
                gf_writeLogString(folder.string() + " could not be removed");
            }
        }
    } catch (const std::exception& e) {
        throw UserErrorException(5, e.what());
    }
}

}  // namespace orv
