#include "airports/scan_workers.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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

namespace orv {

namespace {

namespace fs = std::filesystem;

using Tasks = std::deque<std::future<void>>;

// Gives the task's slot back however the task ends.
class SlotRelease {
  public:
    explicit SlotRelease(WorkerSlots& slots) : m_slots(slots) {}
    SlotRelease(const SlotRelease&) = delete;
    SlotRelease& operator=(const SlotRelease&) = delete;
    ~SlotRelease() { m_slots.release(); }

  private:
    WorkerSlots& m_slots;
};

// Waits for the tasks still listed when the walk is left by an exception, since they use its slots.
class TaskWait {
  public:
    explicit TaskWait(Tasks& tasks) : m_tasks(tasks) {}
    TaskWait(const TaskWait&) = delete;
    TaskWait& operator=(const TaskWait&) = delete;
    ~TaskWait() {
        for (std::future<void>& task : m_tasks) {
            if (task.valid()) {
                task.wait();
            }
        }
    }

  private:
    Tasks& m_tasks;
};

struct Walk {
    const std::string folderText;
    const std::size_t limit;
    WorkerSlots slots;
    Tasks tasks;
    std::unordered_set<std::string> visitedFolders;  // canonical paths
    std::string stockFolder;                         // canonical; empty when there is none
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

bool lf_isCandidate(const fs::directory_entry& entry, fs::file_type type, const std::string& pathText) {
    return type == fs::file_type::regular && lf_isBglFile(entry.path().extension().string()) &&
           pathText.find("statics") == std::string::npos &&
           pathText.find("_heliports") == std::string::npos && lf_hasAirportSection(entry.path());
}

void lf_startTask(Walk& walk, const fs::path& path) {
    walk.slots.acquire();
    std::packaged_task<void()> task([path, &slots = walk.slots] {
        const SlotRelease release(slots);
        lf_toParkingPositions(path);
    });
    walk.tasks.push_back(task.get_future());
    try {
        std::thread(std::move(task)).detach();
    } catch (...) {
        // The task never ran: its slot is free again, and its future holds a broken promise.
        walk.slots.release();
        throw;
    }
    ++g_runningWorkers;
}

// One entry of the walk; true when the walk is to stop because an exit is under way.
bool lf_walkEntry(Walk& walk, fs::recursive_directory_iterator& it) {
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
    lf_startTask(walk, entry.path());
    if (walk.tasks.size() > walk.limit) {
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

WorkerSlots::WorkerSlots(int limit) : m_free(std::max(1, limit)) {}

void WorkerSlots::acquire() {
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [this] { return m_free > 0; });
    --m_free;
}

void WorkerSlots::release() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_free;
    }
    m_freed.notify_one();
}

bool lf_isBglFile(std::string_view extension) {
    return extension == ".BGL" || extension == ".bgl";
}

void lf_scanFolderForAirports(const fs::path& folder) {
    const int limit = std::max(1, g_maxWorkers);
    Walk walk{folder.string(),          static_cast<std::size_t>(limit), WorkerSlots(limit), {}, {},
              lf_canonicalStockFolder()};
    gf_addScanLogLine("Scanning for addon airports in " + walk.folderText);
    const TaskWait waitOnLeaving(walk.tasks);
    std::optional<fs::recursive_directory_iterator> it;
    try {
        it.emplace(folder, fs::directory_options::follow_directory_symlink |
                               fs::directory_options::skip_permission_denied);
        std::error_code ignored;
        walk.visitedFolders.insert(fs::canonical(folder, ignored).string());
    } catch (const std::exception& e) {
        lf_iteratorProblem(walk, e);
        it.reset();
    }
    while (it && *it != fs::recursive_directory_iterator()) {
        bool stop = false;
        try {
            stop = lf_walkEntry(walk, *it);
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
