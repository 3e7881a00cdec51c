// The start-up thread: the working folder, the settings and controls, the simulator's installation,
// RealTraffic on this PC, the liveries and airports, and then the run.
#include "app/start_up.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/edit_fields.h"
#include "app/exit.h"
#include "app/main_window.h"
#include "app/run.h"
#include "core/day_slot.h"
#include "core/download/update_check.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/settings_startup.h"
#include "core/shell.h"
#include "core/text_file.h"
#include "core/traffic_radius.h"
#include "core/version.h"
#include "liveries/services.h"
#include "traffic/services.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoInstallPath =
    "No P3D install path detected, type full Install Path above, and press Enter";

// Polled between the long steps of lf_startUp, so an exit takes effect there only once the step in
// progress has returned.
bool lf_exitUnderWay() {
    return g_exiting.load() || g_finalExit.load();
}

// The controls that work before the simulator is found.
void lf_enableFirstControls() {
    // AUTO_RANGE decides which of two fields is open: AUTO_RANGE_ABOVE_HEIGHT when it is on,
    // LATERAL_RANGE when it is off.
    const bool autoRange = AUTO_RANGE.value();
    CUSTOM_MAX_PARK.enable();
    parking_percentage.set(30);
    parking_percentage.showValue();
    AUTO_RANGE.enable();
    LATERAL_RANGE.setEnabled(!autoRange);
    COLLISION_USER_AIR.enable();
    COLLISION_LIVE_PARKED_GND.enable();
    GUID_CHANGES.enable();
    LEARN_SOFT.setEnabled(false);
    BLOCK_CALLSIGN.enable();
    AUTO_RANGE_ABOVE_HEIGHT.setEnabled(autoRange);
    MAX_LIVE.enable();
    UNBLOCK.setEnabled(!BLOCK_CALLSIGN.value().empty());
}

// The controls that work once the installation is known.
void lf_enableLaterControls() {
    LIG_PRIORITIZE.enable();
    parking_percentage.setEnabled(false);
    lf_clearEdit(parking_percentage.controlId());
    // Half of MAX_FIT plus a half: 1 gives 1.0 and 4 gives 2.5.
    MAX_FIT_FL.set(static_cast<float>(MAX_FIT.value()) * 0.5F + 0.5F);
    MAX_FIT_FL.setEnabled(false);
    lf_clearEdit(MAX_FIT_FL.controlId());
    for (CheckBoxParameter* box : {&SCAN_LIVERIES, &LIG_AUTOMATIC, &SCAN_AIRPORTS, &AFG_AUTOMATIC,
                                   &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT}) {
        box->enable();
    }
    DESTINATION.setEnabled(false);
    AIRPORT_RANGE.enable();
    AIRPORT_HEIGHT.enable();
    // Taken before lf_startUp calls gf_autoRange, which changes the radius, so that the user's own
    // value can be given back later.
    g_savedLateralRange.store(LATERAL_RANGE.value());
    for (CheckBoxParameter* box : {&INITIAL_LOAD_ONLY, &PARK_SOFT, &STRAIGHT_PBS_ONLY, &PARK_FAKE, &WEEK}) {
        box->enable();
    }
    FLUSH_STATIC.setEnabled(false);
    NAV_LIGHTS_WHILE_PARKED.enable();
    MATCHING_DEPTH.enable();
    COLLISION_USER_GND.enable();
}

// One non-empty folder is enough. lf_detectP3d uses this to decide whether the start-up can go on
// without a simulator.
bool lf_anyScanFolderSet() {
    static const std::array<const StringParameter*, 20> folders{
        &lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4, &lfolder5, &lfolder6,
        &lfolder7, &lfolder8, &lfolder9, &afolder0, &afolder1, &afolder2, &afolder3,
        &afolder4, &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};
    return std::any_of(folders.begin(), folders.end(),
                       [](const StringParameter* f) { return !f->value().empty(); });
}

// Does not return: the exception unwinds through lf_startUp to the handler in lf_startUpVLMR, so
// lf_run is not reached.
[[noreturn]] void lf_noInstallPath() {
    ALL_INSTALL_PATH.set({});
    ALL_INSTALL_PATH.refreshControl();
    throw UserErrorException(151, kNoInstallPath);
}

void lf_countAirportFiles() {
    g_mainWindow.simaddonFileCount.store(gf_countFilesInFolder(g_myOrbxFolder));
    g_mainWindow.thirdpartyFileCount.store(gf_countFilesInFolder(g_myThirdpartyFolder));
    gf_repaintStrip(PanelStrip::connection);
}

// The steps from the working folder to the run; returns early when an exit is under way.
void lf_startUp() {
    std::error_code error;
    const fs::file_status docs = fs::status(g_docsFolder, error);
    // A missing folder may set the error code too, but it belongs to the user error 41 below.
    // Other failures, such as a denied access, are thrown as file-system errors.
    if (error && docs.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", g_docsFolder, error);
    }
    if (!fs::is_directory(docs)) {
        throw UserErrorException(41, lf_wrongFolderMessage("{} must be run from the {} folder!"));
    }
    // Must come first: it loads the settings read below, and its detection may fill
    // SIM_INSTALL_PATH, from which lf_setStockAirportsPath builds its path.
    lf_initialise();
    lf_setStockAirportsPath();
    // hardware_concurrency may return 0 when the number is unknown; the lower limit then still
    // leaves one worker.
    g_maxWorkers = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    g_runningWorkers.store(0);
    if (!fs::exists(g_liveriesScannedPath) && !SCAN_LIVERIES.value()) {
        gf_showStatus(fmt::format("File {} is gone, rescan liveries", g_liveriesScannedPath.string()), true);
        // The missing file forces a scan even though the user had switched it off. The switch is
        // saved before the scan begins, so a start that is cut short leaves the request in the
        // settings.
        SCAN_LIVERIES.set(true);
        gf_saveBoolParameter(SCAN_LIVERIES);
        SCAN_LIVERIES.showValue();
        gf_repaintStrip(PanelStrip::controls);
    }
    gf_liveriesScan(SCAN_LIVERIES.value());
    if (lf_exitUnderWay()) {
        return;
    }
    if (SCAN_AIRPORTS.value()) {
        // Zeroed and repainted first, so that the panel does not show the counts of an earlier
        // scan while the new one runs.
        g_mainWindow.simaddonFileCount.store(0);
        g_mainWindow.thirdpartyFileCount.store(0);
        gf_repaintStrip(PanelStrip::connection);
        gf_scanAirports();
    }
    lf_countAirportFiles();
    if (lf_exitUnderWay()) {
        return;
    }
    gf_createFlightPlanFolder();
    {
        // Held over both the reading of the list and the move of the destination to its front, so
        // that other users of this lock never see the list between the two.
        const ParkStateLock park(g_parkStateMutex);
        lf_readMyParkAirports();
        // Enabled before the destination is looked up, because lf_setDestination disables it
        // again. It stays enabled when the destination is empty or unknown.
        RE_READ.enable();
        if (const std::string destination = DESTINATION.value(); !destination.empty()) {
            if (const std::optional<Airport> airport = gf_findAirport(destination)) {
                lf_setDestination(destination, {airport->lat, airport->lon});
            }
        }
    }
    if (ui::Backend* window = g_mainWindowHandle.load()) {
        window->setTopmost(ALWAYS_ON_TOP.value());
    }
    if (AUTO_RANGE.value()) {
        gf_autoRange();
        LATERAL_RANGE.setEnabled(false);
    }
    lf_run();
}

}  // namespace

void lf_startStartUpThread() {
    if (lf_exitUnderWay()) {
        return;  // the exit under way ends the program or starts again by itself
    }
    // From here on the run counts as started, and gf_noteRunEnded must follow on each path:
    // lf_startUpVLMR calls it at its end, the handler below when no thread could be created.
    // Without it later starts would be refused.
    if (!gf_noteRunStarting()) {
        gf_writeLogWarning("The previous run has not ended; no second one is started");
        return;
    }
    try {
        std::thread(lf_startUpVLMR).detach();
    } catch (const std::exception& e) {
        gf_noteRunEnded();
        gf_showError(fmt::format("lf_startUpVLMR: {}", e.what()));
    }
}

void lf_startUpVLMR() {
    gf_beginOwnerRun();
    try {
        lf_startUp();
    } catch (...) {
        // Nothing may leave this function: an exception escaping a thread ends the whole program.
        // Catching it here also lets the two closing calls run after a failure.
        lf_handleException("lf_startUpVLMR");
    }
    // Ownership is given back before the run is noted as ended, so a new start-up cannot begin
    // while this thread still owns the state.
    gf_endOwnerRun();
    gf_noteRunEnded();
}

void lf_initialise() {
    lf_initParameters();
    gf_repaintStrip(PanelStrip::connection);
    lf_createOutputFolders();
    // Copied straight after the settings are loaded, before a per-airport MAX_LIVE can take the
    // place of the user's value.
    g_userMaxLive.store(MAX_LIVE.value());
    // A restart within the same session skips the update check.
    if (!g_restarting.load()) {
        gf_checkForNewVersion();
    }
    lf_enableFirstControls();
    PROGRAM_INSTALL_PATH.set(fs::current_path().string());
    PROGRAM_INSTALL_PATH.save();
    g_nowDaySlot.store(gf_dayAndSlot());
    gf_readDbaseOnce();
    ALL_INSTALL_PATH.set(SIM_INSTALL_PATH.value());
    // Enabled before the detection, which may throw and ask the user to type a path into this very
    // field.
    ALL_INSTALL_PATH.enable();
    ALL_INSTALL_PATH.showValue();
    // Detection runs only without a stored path; a stored one is taken as it is, without a look at
    // the registry flags.
    if (ALL_INSTALL_PATH.value().empty()) {
        lf_detectP3d();
    }
    gf_repaintStrip(PanelStrip::controls);
    const bool rtHere = fs::exists(gf_appDataFolder() / g_insideSystemsFolder / "RealTraffic.jar");
    g_rtOnThisPc.store(rtHere);
    gf_showStatus(fmt::format("RealTraffic {}detected at this PC", rtHere ? "" : "not "), true);
    // Not reached when lf_detectP3d throws, so these controls wait until an installation is known
    // or a scan folder makes up for it.
    lf_enableLaterControls();
    gf_readAirports();
}

void lf_createOutputFolders() {
    for (const fs::path* folder :
         {&g_outputFolder, &g_outputInfoFolder, &g_outputErrorsFolder, &g_airportsFolder, &g_learnedFolder,
          &g_learnedStockFolder, &g_learnedSimaddonFolder, &g_learnedThirdpartyFolder, &g_myOrbxFolder,
          &g_myThirdpartyFolder, &g_myRegcodesFolder}) {
        // Intermediate folders too: "input" exists only for its "my_regcodes".
        fs::create_directories(*folder);
    }
}

void lf_detectP3d() {
    // With both versions present there is no rule to prefer one, so the choice is left to the
    // user.
    if (g_p3d5Installed && g_p3d6Installed) {
        throw UserErrorException(153,
                                 "More than one P3D version detected, type full Install Path to wanted "
                                 "version above and press Enter");
    }
    if (g_p3d5Installed || g_p3d6Installed) {
        // Exactly one flag is set here, since both together threw above; not 5 therefore means 6.
        const std::int32_t major = g_p3d5Installed ? 5 : 6;
        gf_writeLogString(fmt::format("P3Dv{}detected", major));
        const std::string path = gf_p3dSetupPath(major).string();
        if (path.empty()) {
            lf_noInstallPath();
        }
        ALL_INSTALL_PATH.set(path);
        ALL_INSTALL_PATH.showValue();
        // Saved, so the next start finds a path and skips the detection.
        SIM_INSTALL_PATH.setAndSave(path);
        return;
    }
    gf_showStatus("P3D not detected?", true);
    // A missing simulator is fatal only when there is no scan folder either; with one set, the
    // start-up goes on with an empty install path.
    if (!lf_anyScanFolderSet()) {
        lf_noInstallPath();
    }
}

void lf_setStockAirportsPath() {
    g_stockSceneryPath = fs::path(SIM_INSTALL_PATH.value()) / "Scenery";
    std::error_code error;
    // The error code keeps a failed check from throwing: it counts as a missing folder, which
    // gives a message and does not stop the start-up.
    if (!fs::exists(g_stockSceneryPath, error)) {
        gf_showStatus(fmt::format("Stock airports path does not exist: {}", g_stockSceneryPath.string()),
                      true);
    }
}

}  // namespace orv
