#include "airports/scan_workers.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "airports/bgl/airport_record.h"
#include "airports/bgl/bgl_file.h"
#include "airports/bgl/bgl_stream.h"
#include "airports/scan_log.h"
#include "airports/scenery_config.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/random.h"
#include "core/shell.h"
#include "core/worker_pool.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

using Tasks = std::deque<std::future<void>>;

// The ends of tasks a walk may keep untaken, per worker.
constexpr std::size_t kPendingPerWorker = 64;

struct Walk {
    const std::string folderText;
    const std::size_t limit;
    Tasks tasks;
    ScannedFolders& visitedFolders;  // canonical paths, of the whole scan
    std::string stockFolder;         // canonical; empty when there is none
};

std::string lf_canonicalStockFolder() {
    if (g_stockSceneryPath.empty()) {
        return {};
    }
    std::error_code ignored;
    return fs::weakly_canonical(g_stockSceneryPath, ignored).string();
}

bool lf_exitUnderWay() {
    return g_exiting.load() || g_finalExit.load();
}

// The entry's type, following links. The listing already tells the type of an entry that is no link, which
// saves a status query for each of the many files of a scenery tree. A status that cannot be read is an
// error, unless the entry has gone or is of a type the system does not know.
fs::file_type lf_followedType(const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.is_regular_file(error)) {
        return fs::file_type::regular;
    }
    if (!error && entry.is_directory(error)) {
        return fs::file_type::directory;
    }
    const fs::file_status status = entry.status(error);
    if (error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::unknown) {
        throw fs::filesystem_error("status", entry.path(), error);
    }
    return status.type();
}

// The quick section test is the task's own first step: it reads every scenery file's header and section
// table, which is most of the walk's time when the walking thread does it.
bool lf_isCandidate(const fs::directory_entry& entry, fs::file_type type, const std::string& pathText) {
    return type == fs::file_type::regular && lf_isBglFile(entry.path().extension().string()) &&
           pathText.find("statics") == std::string::npos && pathText.find("_heliports") == std::string::npos;
}

// The task of one candidate file: the quick test, then, for a file with an airport section, its reading.
void lf_scanFileTask(const fs::path& path) {
    bool airport = false;
    try {
        airport = lf_hasAirportSection(path);
    } catch (...) {
        gf_workerDone();
        throw;
    }
    if (airport) {
        lf_toParkingPositions(path);
    } else {
        gf_workerDone();
    }
}

void lf_startTask(WorkerPool& workers, Walk& walk, const fs::path& path) {
    auto task = std::make_shared<std::packaged_task<void()>>([path] { lf_scanFileTask(path); });
    walk.tasks.push_back(task->get_future());
    workers.run([task] { (*task)(); });
    ++g_runningWorkers;
}

// One entry of the walk; true when the walk is to stop because an exit is under way.
bool lf_walkEntry(WorkerPool& workers, Walk& walk, fs::recursive_directory_iterator& it) {
    const fs::directory_entry& entry = *it;
    const std::string pathText = entry.path().string();
    if (lf_isInStockScenery(pathText)) {
        it.disable_recursion_pending();
        return false;
    }
    const fs::file_type type = lf_followedType(entry);
    if (type == fs::file_type::directory) {
        // A link back to a folder already walked would make the walk endless, and one into the stock
        // scenery would lead the walk there.
        std::error_code canonicalError;
        const std::string canonical = fs::canonical(entry.path(), canonicalError).string();
        if (canonicalError || !walk.visitedFolders.insert(canonical).second ||
            (!walk.stockFolder.empty() && canonical.find(walk.stockFolder) != std::string::npos)) {
            it.disable_recursion_pending();
        }
        return false;
    }
    if (!lf_isCandidate(entry, type, pathText)) {
        return false;
    }
    if (lf_exitUnderWay()) {
        return true;
    }
    lf_startTask(workers, walk, entry.path());
    // The ends of the oldest tasks are taken as soon as they are there. Most tasks end at the quick test;
    // waiting for the oldest while others could start would leave workers idle behind one long airport
    // file, so the walk waits only when far more ends are due than there are workers (the workers themselves
    // bound the tasks under way).
    while (!walk.tasks.empty() &&
           (walk.tasks.size() > kPendingPerWorker * walk.limit ||
            walk.tasks.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        try {
            walk.tasks.front().get();
        } catch (const std::exception& e) {
            gf_addScanLogLine(fmt::format("{} airports search aborted, futs inner, \n{}\n{}\n{}",
                                          kWarningPrefix, e.what(), walk.tasks.size(), pathText));
        }
        walk.tasks.pop_front();
    }
    return false;
}

void lf_collectTasks(Walk& walk) {
    while (!walk.tasks.empty()) {
        try {
            walk.tasks.front().get();
        } catch (const std::exception& e) {
            gf_addScanLogLine(fmt::format("{} airports search in {} aborted, futs outer error: {}",
                                          kWarningPrefix, walk.folderText, e.what()));
        }
        walk.tasks.pop_front();
    }
}

void lf_iteratorProblem(const Walk& walk, const std::exception& e) {
    gf_addScanLogLine(fmt::format("{} airports search in folder {} aborted because of iterator problem: {}",
                                  kWarningPrefix, walk.folderText, e.what()));
}

}  // namespace

bool lf_isBglFile(std::string_view extension) {
    return extension == ".BGL" || extension == ".bgl";
}

void lf_scanFolderForAirports(const fs::path& folder) {
    ScannedFolders scanned;
    lf_scanFolderForAirports(folder, scanned);
}

void lf_scanFolderForAirports(const fs::path& folder, ScannedFolders& scanned) {
    std::error_code canonicalError;
    const std::string canonical = fs::canonical(folder, canonicalError).string();
    if (!canonicalError && scanned.contains(canonical)) {
        return;  // walked already in this scan, as a folder of its own or inside another
    }
    const int limit = std::max(1, g_maxWorkers);
    Walk walk{folder.string(), static_cast<std::size_t>(limit), {}, scanned, lf_canonicalStockFolder()};
    gf_addScanLogLine("Scanning for addon airports in " + walk.folderText);
    {
        // Declared after the task list: every task handed to the workers has ended before the list goes, also
        // when the walk ends early.
        WorkerPool workers(limit);
        std::optional<fs::recursive_directory_iterator> it;
        try {
            it.emplace(folder, fs::directory_options::follow_directory_symlink |
                                   fs::directory_options::skip_permission_denied);
            if (!canonicalError) {
                walk.visitedFolders.insert(canonical);
            }
        } catch (const std::exception& e) {
            lf_iteratorProblem(walk, e);
            it.reset();
        }
        while (it && *it != fs::recursive_directory_iterator()) {
            bool stop = false;
            try {
                stop = lf_walkEntry(workers, walk, *it);
            } catch (const std::exception& e) {
                gf_addScanLogLine(fmt::format("{} airports search in folder {} aborted, cause: {}",
                                              kWarningPrefix, walk.folderText, e.what()));
            }
            if (stop) {
                break;
            }
            try {
                ++*it;
            } catch (const std::exception& e) {
                // The tasks started so far are still collected below: the scan log and the TBLO folder are
                // written only when none of them runs any more.
                lf_iteratorProblem(walk, e);
                break;
            }
        }
        lf_collectTasks(walk);
    }
}

void lf_toParkingPositions(const fs::path& bglPath) {
    try {
        if (const std::optional<BglStream> image = BglStream::readFile(bglPath)) {
            lf_forEachAirportRecord(*image,
                                    [&](const BglRecord& record, bool isLongForm, const std::string& icao) {
                                        lf_readAirportRecord(*image, record, isLongForm, icao, bglPath);
                                    });
        }
    } catch (...) {
        gf_workerDone();
        gf_writeLogWarning(fmt::format("Exception in lf_toParkingPositions: {}", bglPath.string()));
        throw;
    }
    gf_workerDone();
}

}  // namespace orv
