/*
 * Gathers the problem lines that scan tasks find and turns them into sorted or ordered text files
 * with a summary in the log. The adders format a line and append it to a global list under that
 * list's mutex. A rescan first removes the old outputs, then the tasks fill the lists, then the
 * writer reads them, and only after that may they be released, since releasing drops the lines.
 * The writer and the adders meet only in these shared lists, so the count in a summary line is the
 * list's size and not proof of a written file.
 */
#include "liveries/scan_reports.h"

#include <filesystem>

#include <fmt/format.h>

#include "core/folders.h"
#include "core/log.h"
#include "core/text_file.h"
#include "liveries/regcode_map.h"
#include "liveries/report_file.h"

namespace orv {

namespace fs = std::filesystem;

ReportList<std::list<std::string>> g_invalidAirlineCodes;
ReportList<std::list<std::string>> g_invalidModelCodes;
// A vector and not a linked list: the fixes are written in the order they were appended, without
// the sort the other locked lists get.
ReportList<std::vector<std::string>> g_codeFixes;
ReportList<std::list<std::string>> g_invalidCfgFiles;
ReportList<std::list<std::string>> g_incompleteSections;
ReportList<std::list<std::string>> g_emptyCfgFiles;
std::vector<std::string> g_airlineModelConversions;
SeenTitles g_seenTitles;

namespace {

// Gives the ending for a counted noun: 1 yields "1 invalid airline code", 3 yields "3 invalid
// airline codes"; zero would take the "s" too.
const char* lf_plural(std::size_t count) {
    return count == 1 ? "" : "s";
}

// A linked list sorted and written to its file, output/errors made first when the folder is missing; the
// number of lines.
std::size_t lf_writeErrorList(ReportList<std::list<std::string>>& list, const fs::path& path) {
    // Held through the sort and the file write. The mutex is not recursive, so a caller must not
    // hold it, and size() must not be called from here on.
    std::lock_guard lock(list.mutex);
    // Tasks append in whatever order they run; sorting makes the report independent of that and
    // brings equal codes together, as the code opens the line. Duplicates stay and are counted.
    list.lines.sort();
    if (!fs::exists(g_outputErrorsFolder)) {
        // Makes one folder level only: if the parent is missing this throws, and the caller's
        // catch ends the remaining reports.
        fs::create_directory(g_outputErrorsFolder);
    }
    static_cast<void>(lf_writeListToFile(list.lines, path));
    return list.lines.size();
}

}  // namespace

void lf_addInvalidAirlineCode(std::string_view code, std::string_view path, std::string_view headerLine) {
    // The width is a minimum: a 4-character code gets 8 spaces after it, while one longer than 12
    // is kept whole and shifts the rest of the line.
    std::string line = fmt::format("{:12} in {} ", code, path);
    line += headerLine;
    g_invalidAirlineCodes.append(std::move(line));
}

void lf_addInvalidModelCode(std::string_view code, std::string_view path) {
    g_invalidModelCodes.append(fmt::format("{:16} in {}", code, path));
}

void lf_addCodeFix(std::string line) {
    g_codeFixes.append(std::move(line));
}

void lf_addInvalidCfgFile(std::string line) {
    g_invalidCfgFiles.append(std::move(line));
}

void lf_addIncompleteSection(std::string line) {
    g_incompleteSections.append(std::move(line));
}

void lf_addEmptyCfgFile(std::string path) {
    g_emptyCfgFiles.append(std::move(path));
}

void lf_deleteScanOutputs() {
    try {
        // The files go first because the folder removal below succeeds only on an empty folder.
        for (const fs::path* path :
             {&g_noFltsimReportPath, &g_liveriesScannedPath, &g_skippedOnPriorityReportPath,
              &g_inlineRegcodesReportPath, &g_invalidAirlineCodesReportPath,
              &g_invalidAircraftCodesReportPath, &g_fixesReportPath, &g_invalidAircraftCfgReportPath,
              &g_incompleteFltsimReportPath}) {
            static_cast<void>(gf_removeFileIfExists(*path));
        }
        // A plain remove: a folder that still holds a file of the user's stays, with the log line below.
        if (fs::exists(fs::symlink_status(g_outputErrorsFolder))) {
            // The check does not follow links, so a link whose target is gone still counts as
            // present; remove then takes the link itself.
            fs::remove(g_outputErrorsFolder);
        }
    } catch (const std::exception& e) {
        gf_writeLogString(fmt::format("problems with removing previous files: {}", e.what()));
    }
}

void lf_writeScanReports() {
    try {
        // Empty cfg files and conversions are left out of the sum, as they count as information:
        // with only those present the log says "No errors". Each size() locks and unlocks on its
        // own.
        const bool errors = g_invalidAirlineCodes.size() + g_invalidModelCodes.size() + g_codeFixes.size() +
                                g_invalidCfgFiles.size() + g_incompleteSections.size() >
                            0;
        gf_writeLogLine(errors ? "\nErrors:" : "\nNo errors");
        if (g_invalidAirlineCodes.size() > 0) {
            const std::size_t n = lf_writeErrorList(g_invalidAirlineCodes, g_invalidAirlineCodesReportPath);
            gf_writeLogString(fmt::format("{} invalid airline code{}, see {}", n, lf_plural(n),
                                          g_invalidAirlineCodesReportPath.string()));
        }
        if (g_invalidModelCodes.size() > 0) {
            const std::size_t n = lf_writeErrorList(g_invalidModelCodes, g_invalidAircraftCodesReportPath);
            gf_writeLogString(fmt::format("{} invalid model code{}, see {}", n, lf_plural(n),
                                          g_invalidAircraftCodesReportPath.string()));
        }
        if (g_codeFixes.size() > 0) {
            // Taken after the size() test has released it; the count below is therefore read from
            // lines directly, as size() would lock the same mutex again.
            std::lock_guard lock(g_codeFixes.mutex);
            if (!fs::exists(g_outputErrorsFolder)) {
                fs::create_directory(g_outputErrorsFolder);
            }
            static_cast<void>(lf_writeReportLines(g_codeFixes.lines, g_fixesReportPath));
            gf_writeLogString(
                fmt::format("{} code fixes, see {}", g_codeFixes.lines.size(), g_fixesReportPath.string()));
        }
        if (g_invalidCfgFiles.size() > 0) {
            const std::size_t n = lf_writeErrorList(g_invalidCfgFiles, g_invalidAircraftCfgReportPath);
            gf_writeLogString(fmt::format("{} invalid aircraft.cfg files, see {}", n,
                                          g_invalidAircraftCfgReportPath.string()));
        }
        if (g_incompleteSections.size() > 0) {
            const std::size_t n = lf_writeErrorList(g_incompleteSections, g_incompleteFltsimReportPath);
            gf_writeLogString(fmt::format("{} incomplete [fltsim.x] sections, see {}", n,
                                          g_incompleteFltsimReportPath.string()));
        }
        gf_writeLogLine("\nInformation:");
        if (g_emptyCfgFiles.size() > 0) {
            std::lock_guard lock(g_emptyCfgFiles.mutex);
            g_emptyCfgFiles.lines.sort();
            static_cast<void>(lf_writeListToFile(g_emptyCfgFiles.lines, g_noFltsimReportPath));
            gf_writeLogString(fmt::format("{} empty aircraft.cfg files, see {}", g_emptyCfgFiles.lines.size(),
                                          g_noFltsimReportPath.string()));
        }
        if (!g_airlineModelConversions.empty()) {
            static_cast<void>(lf_writeReportLines(g_airlineModelConversions, g_airlineModelReportPath));
            gf_writeLogString(fmt::format("{} liveries updated with real live data from dbase, see {}",
                                          g_airlineModelConversions.size(),
                                          g_airlineModelReportPath.string()));
        }
    } catch (const std::exception&) {
        // The reports not yet written are skipped; the scan goes on.
    }
}

void lf_releaseScanLists() {
    g_invalidAirlineCodes.clear();
    g_invalidModelCodes.clear();
    g_codeFixes.clear();
    g_invalidCfgFiles.clear();
    g_incompleteSections.clear();
    g_emptyCfgFiles.clear();
    g_airlineModelConversions.clear();
    {
        // The inner block ends this lock before the next list is cleared, so no two mutexes
        // overlap here.
        std::lock_guard lock(g_seenTitles.mutex);
        g_seenTitles.titles.clear();
    }
    g_dontUseTitles.clear();
}

}  // namespace orv
