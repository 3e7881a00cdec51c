#pragma once
// The walk of one livery folder: every aircraft.cfg and sim.cfg below it (any letter case) is read by a scan
// task of its own on a worker thread, at most g_maxWorkers at once in the program, and the tasks' liveries
// are merged into g_scannedLiveries on the calling thread, oldest task first.
//
// The walk goes depth first, each folder's entries in the order Windows lists them (by name, letter case
// ignored), a folder's contents right after its own entry. Links to folders are followed, and each folder is
// walked once, by its canonical path, so that links back into the tree cannot make the walk go round. A
// folder whose path as Windows names it holds "airport" or is 250 characters or longer is not entered. A
// folder that may not be read is passed over.
#include <cstdint>
#include <filesystem>
#include <list>
#include <set>
#include <string>
#include <string_view>

#include "liveries/livery_cache.h"

namespace orv {

// Walks the folder and returns once every task it started has ended: their liveries are in
// g_scannedLiveries, or dropped (with a warning) when a task failed or the walk was cut short. Throws
// nothing of the standard exception family. With an exit under way no further task is started.
// `windowsText` is the folder as the settings or the simulator's files name it (the path of this machine
// when left out); the tests on the path text read it.
void lf_scanLiveryFolder(std::int32_t folderIndex, const std::filesystem::path& folder);
void lf_scanLiveryFolder(std::int32_t folderIndex, const std::filesystem::path& folder,
                         const std::string& windowsText);

// The task of one file: (folder index, file) -> its liveries; it takes itself out of g_runningWorkers.
using ScanTask = std::list<LiveryData> (*)(std::int32_t, const std::filesystem::path&);
// Tests: the tasks the walk starts for ordinary and for IVAO files (null: the two readers again).
void lf_setScanTasksForTests(ScanTask regular, ScanTask ivao);

// Whether a file name is one of the configuration files (extension ".CFG", stem "AIRCRAFT" or "SIM", ASCII
// letters upper-cased).
bool lf_isAircraftConfigName(std::string_view fileName);

// The ordered merge of the results into the scanned list: the records are moved in, each before the first
// record of the list that orders after it, from where the previous one went (records that order equal keep
// the list's first). Neither list need be sorted; with both sorted it costs a look-up per record instead of
// a walk along the list.
class LiveryMerge {
  public:
    explicit LiveryMerge(std::list<LiveryData>& target);
    void merge(std::list<LiveryData>&& source);

  private:
    struct Compare {
        using is_transparent = void;
        using It = std::list<LiveryData>::iterator;
        bool operator()(It a, It b) const { return *a < *b; }
        bool operator()(const LiveryData& a, It b) const { return a < *b; }
        bool operator()(It a, const LiveryData& b) const { return *a < b; }
    };

    std::list<LiveryData>& m_target;
    // While the target is sorted: its records in order, for the look-up of a record's place.
    std::multiset<std::list<LiveryData>::iterator, Compare> m_index;
    bool m_sorted = false;
};

}  // namespace orv
