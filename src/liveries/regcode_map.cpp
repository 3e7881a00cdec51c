/*
 * Builds the map from registrations to indexed titles, along with the special liveries and the
 * titles a scan leaves out. The same regcode files serve twice: before a walk only their entries
 * without codes are taken, and later their codes and special marks are laid over the map.
 * lf_registerInlineRegcodes has to run before lf_processOfflineRegcodes, because it empties the
 * map and does not overwrite a code, while the second one does. Titles go into the map as
 * gf_findIndexedTitle returns them, so the index must be built first.
 */
#include "liveries/regcode_map.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/download/update_check.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/text_file.h"
#include "liveries/livery_index.h"
#include "liveries/report_file.h"

namespace orv {

namespace fs = std::filesystem;

RegcodeMap g_regcodeMap;
std::vector<TitleView> g_specialLiveries;
std::vector<std::string> g_dontUseTitles;
// Collected in memory from the downloaded file and the user's folder, then written in one go at
// the end of lf_processOfflineRegcodes.
std::vector<std::string> g_offlineRegcodeLines;

namespace {

const char* lf_plural(std::size_t count) {
    return count == 1 ? "" : "s";
}

struct RegcodeCounts {
    int added = 0;
    int replaced = 0;
    int special = 0;
};

// One code of an entry onto its indexed title.
void lf_applyRegcode(const std::string& code, TitleView title, RegcodeCounts& counts) {
    const auto it = g_regcodeMap.find(code);
    if (it != g_regcodeMap.end() && it->second != title) {
        // The line names the title that loses the code, so it is built before the value is
        // replaced. If a code stands for "A" and an entry gives it to "B", the map then holds "B"
        // and the replaced count rises by one.
        g_offlineRegcodeLines.push_back(
            fmt::format("   regcode {} for \"{}\", instead of the same for \"{}\"", code, title, it->second));
        it->second = title;
        ++counts.replaced;
        return;
    }
    // Reached for an unknown code and for one that already has this title; in the second case the
    // map stays as it is.
    g_regcodeMap.try_emplace(code, title);
    ++counts.added;
}

// The titles without registrations of the entries, onto the list.
std::size_t lf_appendDontUseTitles(const std::vector<RegcodeEntry>& entries) {
    std::size_t appended = 0;
    for (const RegcodeEntry& entry : entries) {
        // Entries with codes are passed over here; lf_applyRegcodeEntries deals with them once the
        // titles are indexed.
        if (entry.regs.empty()) {
            g_dontUseTitles.push_back(entry.title);
            ++appended;
        }
    }
    return appended;
}

}  // namespace

fs::path gf_aigRegcodesPath() {
    return g_inputFolder / "AIG-regcodes.xml";
}

fs::path gf_offlineRegcodesReportPath() {
    return g_outputInfoFolder / "OfflineRegcodes.txt";
}

void lf_clearRegcodeMap() {
    g_regcodeMap.clear();
    g_specialLiveries.clear();
}

// ---- titles not to use

void lf_readDontUseTitlesXml(const fs::path& path) {
    std::vector<RegcodeEntry> entries;
    // The result can be dropped: a file that fails to load has logged its warning and leaves the
    // list empty, so the count below is 0.
    static_cast<void>(gf_readRegcodeXml(path, entries));
    const std::size_t appended = lf_appendDontUseTitles(entries);
    gf_writeLogString(fmt::format("{} don't use title{} read", appended, lf_plural(appended)));
}

void lf_readDontUseTitlesFolder() {
    std::vector<RegcodeEntry> entries;
    // A false result still leaves the good entries in the list, and they are used.
    static_cast<void>(gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries));
    const std::size_t appended = lf_appendDontUseTitles(entries);
    gf_writeLogString(fmt::format("{} don't use title{} read from files in {}", appended, lf_plural(appended),
                                  g_myRegcodesFolder.string()));
}

void lf_readDontUseTitles() {
    g_dontUseTitles.clear();
    const fs::path path = gf_aigRegcodesPath();
    if (gf_downloadAigRegcodes(path)) {
        lf_readDontUseTitlesXml(path);
        // The reader has made its backups by now. lf_processOfflineRegcodes does not count on this
        // file and downloads its own.
        gf_removeFileIfExists(path);
    } else {
        gf_writeLogWarning(fmt::format("reading {} failed?", path.string()));
    }
    // Without files in the folder the reader is not started, and its log lines do not appear.
    if (gf_countFilesInFolder(g_myRegcodesFolder) > 0) {
        lf_readDontUseTitlesFolder();
    }
}

bool lf_isDontUseTitle(std::string_view title) {
    // Searches from front to back, so a title that several files name does no harm in the list.
    return std::find(g_dontUseTitles.begin(), g_dontUseTitles.end(), title) != g_dontUseTitles.end();
}

// ---- in-line registrations

void lf_checkInlineRegcode(const LiveryData& livery, std::list<std::string>& reportLines) {
    const TitleView title = gf_findIndexedTitle(livery.title);
    if (title.empty()) {
        reportLines.push_back(fmt::format("==> [{:3} {:4}] {} \"{}\" not available?", livery.airl,
                                          livery.type, livery.atcid, livery.title));
        return;
    }
    // try_emplace leaves an existing code alone, so the first livery in list order keeps it. A
    // second livery with the same code is reported even when its title is the same.
    const auto [it, inserted] = g_regcodeMap.try_emplace(livery.atcid, title);
    if (!inserted) {
        reportLines.push_back(
            fmt::format("{} \"{}\" => already in use by \"{}\"", livery.atcid, livery.title, it->second));
    }
}

void lf_registerInlineRegcodes() {
    lf_clearRegcodeMap();
    std::list<std::string> reportLines;
    for (const LiveryData& livery : g_scannedLiveries) {
        // Without this test the first livery that has no registration would take the empty code,
        // and the others would be reported as clashes.
        if (!livery.atcid.empty()) {
            lf_checkInlineRegcode(livery, reportLines);
        }
    }
    if (reportLines.empty()) {
        return;
    }
    std::error_code ec;
    // An error while looking counts as "not a directory", and the attempt to create it then
    // decides. Creating one that already exists sets no error.
    if (!fs::is_directory(g_outputErrorsFolder, ec)) {
        fs::create_directory(g_outputErrorsFolder, ec);
        if (ec) {
            throw fs::filesystem_error("create_directory", g_outputErrorsFolder, ec);
        }
    }
    static_cast<void>(lf_writeListToFile(reportLines, g_inlineRegcodesReportPath));
    gf_writeLogString(fmt::format("{} in-line regcode clashes, see \"{}\"", reportLines.size(),
                                  g_inlineRegcodesReportPath.string()));
}

// ---- the regcode files

void lf_applyRegcodeEntries(const std::vector<RegcodeEntry>& entries) {
    RegcodeCounts counts;
    for (const RegcodeEntry& entry : entries) {
        const TitleView title = gf_findIndexedTitle(entry.title);
        // A title that is not in the index is passed over without a report line, so neither its
        // codes nor its special mark take effect.
        if (title.empty()) {
            continue;
        }
        // Entries are applied in list order, so when two of them claim a code the later one ends
        // up with it.
        for (const std::string& code : entry.regs) {
            lf_applyRegcode(code, title, counts);
        }
        if (entry.special) {
            g_specialLiveries.push_back(title);
            ++counts.special;
        }
    }
    // The first part is written even for zero, the others only when they count something: 3 added
    // and 1 replaced give "3 new regcodes added, 1 regcode replaced".
    std::string line = fmt::format("{} new regcode{} added", counts.added, counts.added == 1 ? "" : "s");
    if (counts.replaced > 0) {
        line += fmt::format(", {} regcode{} replaced", counts.replaced, counts.replaced > 1 ? "s" : "");
    }
    if (counts.special > 0) {
        line +=
            fmt::format(", {} regcode{} defined as special", counts.special, counts.special > 1 ? "s" : "");
    }
    g_offlineRegcodeLines.push_back(std::move(line));
}

void lf_applyAigRegcodeFile(const fs::path& path) {
    g_offlineRegcodeLines.push_back("Processing file " + path.string());
    std::vector<RegcodeEntry> entries;
    // After a failed load the list is empty, so the step below adds just its count line with zero
    // codes.
    if (!gf_readRegcodeXml(path, entries)) {
        g_offlineRegcodeLines.push_back(fmt::format(
            "There were errors in processing the AIG-regcode file \"{}\", see the Log.txt", path.string()));
    }
    lf_applyRegcodeEntries(entries);
}

void lf_applyMyRegcodeFolder() {
    if (gf_countFilesInFolder(g_myRegcodesFolder) == 0) {
        return;
    }
    g_offlineRegcodeLines.push_back("Processing files in " + g_myRegcodesFolder.string());
    std::vector<RegcodeEntry> entries;
    // The user is told in the status text, because these are the user's own files. The entries
    // that could be read are applied all the same.
    if (!gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries)) {
        gf_showStatus(
            fmt::format("There were errors in processing the regcode files in folder \"{}\", see the "
                        "Log.txt",
                        g_myRegcodesFolder.string()),
            true);
    }
    lf_applyRegcodeEntries(entries);
}

void lf_processOfflineRegcodes() {
    // Only the report lines are emptied. The map keeps the in-line registrations, which the files
    // are meant to override.
    g_offlineRegcodeLines.clear();
    const fs::path path = gf_aigRegcodesPath();
    if (gf_downloadAigRegcodes(path)) {
        lf_applyAigRegcodeFile(path);
        gf_removeFileIfExists(path);
    } else {
        gf_writeLogWarning("reading AIG-regcodes failed?");
    }
    // Comes after the downloaded file, so that the user's own codes win.
    lf_applyMyRegcodeFolder();
    const fs::path report = gf_offlineRegcodesReportPath();
    // Removed before the test below, so that a run without lines does not leave an old report
    // behind.
    gf_removeFileIfExists(report);
    // This is the case when the download failed and the user's folder holds no files.
    if (g_offlineRegcodeLines.empty()) {
        return;
    }
    static_cast<void>(lf_writeReportLines(g_offlineRegcodeLines, report));
    gf_writeLogString(
        fmt::format("Offline regcode files processed, results can be found in \"{}\"", report.string()));
    if (!g_specialLiveries.empty()) {
        gf_writeLogString(fmt::format("{} special liveries", g_specialLiveries.size()));
    }
}

}  // namespace orv
