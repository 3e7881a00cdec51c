#include "liveries/folder_walk.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "core/random.h"
#include "core/shell.h"
#include "core/windows_paths.h"
#include "liveries/aircraft_cfg.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

using TaskResult = std::list<LiveryData>;

// A path this long is not entered: the bound of the simulator's own paths, and the end of a cycle of links.
constexpr std::size_t kMaxWalkPathLength = 250;

ScanTask g_regularTask = &lf_searchLiveriesinFile;
ScanTask g_ivaoTask = &lf_searchIvaoLiveriesInFile;

struct PendingTask {
    std::future<TaskResult> result;
    std::thread thread;  // not joinable when its start failed
};

// The tasks of one walk, oldest first. Whatever way the walk ends, every thread it started has been joined
// when it returns, so no task outlives the lists it writes to.
class PendingTasks {
  public:
    PendingTasks() = default;
    PendingTasks(const PendingTasks&) = delete;
    PendingTasks& operator=(const PendingTasks&) = delete;
    ~PendingTasks() { abandon(); }

    // Waits for every task still pending and drops its result.
    void abandon() {
        for (PendingTask& task : tasks) {
            if (task.thread.joinable()) {
                task.thread.join();
            }
        }
        tasks.clear();
    }

    std::deque<PendingTask> tasks;
};

char lf_upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The type of what an entry names, links followed. For anything but a link the listing has told it already,
// so only links cost a status query. `ec` is set, with the type none, when that query fails.
fs::file_type lf_entryType(const fs::directory_entry& entry, std::error_code& ec) {
    ec.clear();
    const bool link = entry.is_symlink(ec);
    if (ec) {
        return fs::file_type::none;
    }
    if (!link) {
        if (entry.is_directory(ec)) {
            return fs::file_type::directory;
        }
        if (entry.is_regular_file(ec)) {
            return fs::file_type::regular;
        }
        return ec ? fs::file_type::none : fs::file_type::unknown;
    }
    return fs::status(entry.path(), ec).type();
}

bool lf_isAccessDenied(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// Collects the oldest pending result into the scanned list, or logs why it has none.
void lf_collectOldest(PendingTasks& pending, LiveryMerge& merge, bool duringWalk) {
    PendingTask task = std::move(pending.tasks.front());
    pending.tasks.pop_front();
    if (!task.result.valid()) {
        if (task.thread.joinable()) {
            task.thread.join();
        }
        if (duringWalk) {
            gf_writeLogWarning("futs #1 not yet valid ? ...");
        } else {
            gf_writeLogLine("futs #1 not yet valid ...");
        }
        return;
    }
    // The thread has let go of the task (and of its result) before the result is taken.
    task.result.wait();
    if (task.thread.joinable()) {
        task.thread.join();
    }
    const char* const place = duringWalk ? "inner" : "outer";
    try {
        merge.merge(task.result.get());
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("liveries search aborted, futs {}, {}", place, e.what()));
    } catch (...) {
        gf_writeLogWarning(fmt::format("liveries search aborted, futs {}, {}", place, "unknown exception"));
    }
}

// Starts the task of one candidate file on a thread of its own.
void lf_startTask(PendingTasks& pending, std::int32_t folderIndex, const fs::path& file) {
    gf_waitForWorkerSlot();
    const std::string text = file.string();
    const bool ivao =
        text.find("ivao_x-csl") != std::string::npos || text.find("IVAO_MTL") != std::string::npos;
    std::packaged_task<TaskResult(std::int32_t, const fs::path&)> work(ivao ? g_ivaoTask : g_regularTask);
    PendingTask& task = pending.tasks.emplace_back();
    task.result = work.get_future();
    // When the thread cannot start, the task is dropped unrun and its future reports that when collected.
    task.thread = std::thread(std::move(work), folderIndex, file);
    g_runningWorkers.fetch_add(1);
}

struct Level {
    std::vector<fs::directory_entry> entries;
    std::size_t next = 0;
};

}  // namespace

void lf_setScanTasksForTests(ScanTask regular, ScanTask ivao) {
    g_regularTask = regular != nullptr ? regular : &lf_searchLiveriesinFile;
    g_ivaoTask = ivao != nullptr ? ivao : &lf_searchIvaoLiveriesInFile;
}

bool lf_isAircraftConfigName(std::string_view fileName) {
    const fs::path name{std::string(fileName)};
    std::string extension = name.extension().string();
    std::string stem = name.stem().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), lf_upperAscii);
    std::transform(stem.begin(), stem.end(), stem.begin(), lf_upperAscii);
    return extension == ".CFG" && (stem == "AIRCRAFT" || stem == "SIM");
}

LiveryMerge::LiveryMerge(std::list<LiveryData>& target)
    : m_target(target), m_sorted(std::is_sorted(target.begin(), target.end())) {
    if (m_sorted) {
        for (auto it = target.begin(); it != target.end(); ++it) {
            m_index.insert(m_index.end(), it);
        }
    }
}

void LiveryMerge::merge(std::list<LiveryData>&& source) {
    if (m_sorted && std::is_sorted(source.begin(), source.end())) {
        // The place of each record is the first one after it in the sorted target; the records placed
        // before never come after the next one, so the look-up gives what a walk along the list would.
        while (!source.empty()) {
            const auto record = source.begin();
            const auto place = m_index.upper_bound(*record);
            m_target.splice(place == m_index.end() ? m_target.end() : *place, source, record);
            m_index.insert(place, record);
        }
        return;
    }
    m_sorted = false;
    m_index.clear();
    auto at = m_target.begin();
    while (at != m_target.end() && !source.empty()) {
        if (source.front() < *at) {
            m_target.splice(at, source, source.begin());
        } else {
            ++at;
        }
    }
    m_target.splice(m_target.end(), source);
}

void lf_scanLiveryFolder(std::int32_t folderIndex, const fs::path& folder) {
    // A limit below 1 would make every wait for a free worker endless.
    g_maxWorkers = std::max(g_maxWorkers, 1);
    const auto limit = static_cast<std::size_t>(g_maxWorkers);
    PendingTasks pending;
    const auto iteratorProblem = [&](const std::error_code& ec) {
        gf_writeLogWarning(fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                                       folder.string(), ec.message()));
        pending.abandon();
    };
    try {
        LiveryMerge merge(g_scannedLiveries);
        std::vector<Level> stack(1);
        std::error_code ec;
        if (!gf_listFolderInWindowsOrder(folder, stack.back().entries, ec)) {
            if (!lf_isAccessDenied(ec)) {
                iteratorProblem(ec);
            }
            return;
        }
        while (!stack.empty() && !g_exiting.load() && !g_finalExit.load()) {
            Level& level = stack.back();
            if (level.next == level.entries.size()) {
                stack.pop_back();
                continue;
            }
            const fs::directory_entry listed = std::move(level.entries[level.next++]);
            const fs::path& entry = listed.path();
            try {
                const std::string& text = entry.native();
                const bool mayEnter = text.find("airport") == std::string::npos &&
                                      gf_windowsPathLength(text) < kMaxWalkPathLength;
                const fs::file_type type = lf_entryType(listed, ec);
                if (type == fs::file_type::none) {
                    if (ec == std::errc::too_many_symbolic_link_levels) {
                        continue;  // the system's own end of a cycle of links
                    }
                    throw fs::filesystem_error("status", entry, ec);
                }
                if (type == fs::file_type::directory) {
                    Level inner;
                    if (!mayEnter) {
                        continue;
                    }
                    if (gf_listFolderInWindowsOrder(entry, inner.entries, ec)) {
                        stack.push_back(std::move(inner));
                    } else if (!lf_isAccessDenied(ec)) {
                        iteratorProblem(ec);
                        return;
                    }
                    continue;
                }
                if (type != fs::file_type::regular || !lf_isAircraftConfigName(entry.filename().native())) {
                    continue;
                }
                lf_startTask(pending, folderIndex, entry);
                if (pending.tasks.size() > limit) {
                    lf_collectOldest(pending, merge, true);
                }
            } catch (const std::exception& e) {
                gf_writeLogWarning(
                    fmt::format("liveries search in {} aborted, cause: {}", entry.string(), e.what()));
            }
        }
        while (!pending.tasks.empty()) {
            lf_collectOldest(pending, merge, false);
        }
    } catch (const std::exception& e) {
        // Beyond one entry (no memory for the walk): what is still pending is dropped.
        gf_writeLogWarning(
            fmt::format("liveries search in folder {} aborted: {}", folder.string(), e.what()));
        pending.abandon();
    }
}

}  // namespace orv
