#pragma once
// The report lists of a livery rescan: the scan tasks note every problem of the simulator's files and every
// code they had to repair, each list under a mutex of its own; after the scan the start-up thread writes them
// as plain-text reports below output/errors (problems) and output/info (information) and empties them.
// Also the set of titles the rescan has taken, which the tasks share in the same way.
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orv {

// One list of report lines with the mutex its adders hold while they append one line. The start-up thread
// sorts, writes and empties the lists only after every scan task has ended; it takes the mutex all the same.
template <class Lines>
struct ReportList {
    std::mutex mutex;  // guards lines; taken alone, never while another report list's mutex is held
    Lines lines;

    void append(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    [[nodiscard]] std::size_t size() {
        std::lock_guard lock(mutex);
        return lines.size();
    }
    void clear() {
        std::lock_guard lock(mutex);
        lines.clear();
    }
};

extern ReportList<std::list<std::string>> g_invalidAirlineCodes;  // output/errors/InvalidAirlineCodes.txt
extern ReportList<std::list<std::string>> g_invalidModelCodes;    // output/errors/InvalidAircraftCodes.txt
extern ReportList<std::vector<std::string>> g_codeFixes;          // output/errors/Fixes.txt
extern ReportList<std::list<std::string>> g_invalidCfgFiles;      // output/errors/InvalidAircraftCfgFiles.txt
extern ReportList<std::list<std::string>> g_incompleteSections;   // output/errors/IncompleFltsimSections.txt
extern ReportList<std::list<std::string>> g_emptyCfgFiles;  // output/info/AircraftCfgWithNoFltsimSection.txt
// output/info/AirlineModelConversions.txt; filled by the start-up thread alone, without a lock.
extern std::vector<std::string> g_airlineModelConversions;

// The titles that have given a livery in this rescan (exact comparison).
struct SeenTitles {
    std::mutex mutex;  // guards titles; taken alone
    std::unordered_set<std::string> titles;
};
extern SeenTitles g_seenTitles;

// The adders of the scan tasks: one line each at the end of its list.
// "<code padded to 12> in <path> " followed directly by the section's header line.
void lf_addInvalidAirlineCode(std::string_view code, std::string_view path, std::string_view headerLine);
// "<code padded to 16> in <path>"
void lf_addInvalidModelCode(std::string_view code, std::string_view path);
void lf_addCodeFix(std::string line);
void lf_addInvalidCfgFile(std::string line);
void lf_addIncompleteSection(std::string line);
void lf_addEmptyCfgFile(std::string path);

// Before a rescan: the previous scan's cache file and reports (not AirlineModelConversions.txt, which only a
// scan with conversions replaces) and then the folder output/errors when it is empty. The first failure ends
// the step with "problems with removing previous files: <error>"; the scan goes on.
void lf_deleteScanOutputs();
// After the corrections, the priority rule and the sort: the summary in the log and the report files of the
// lists that hold lines (output/errors made when needed, output/info never). A failure ends the step
// silently; a file that cannot be written is skipped, its summary line is logged all the same.
void lf_writeScanReports();
// Empties the seven lists, the seen titles and the titles not to use.
void lf_releaseScanLists();

}  // namespace orv
