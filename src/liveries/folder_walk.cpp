#include "liveries/folder_walk.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "core/random.h"
#include "core/shell.h"
#include "core/windows_paths.h"
#include "core/worker_pool.h"
#include "liveries/aircraft_cfg.h"
#include "platform/system/utf8_path.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

using TaskResult = std::list<LiveryData>;

// A path this long is not entered: the bound of the simulator's own paths, and the end of a cycle of links.
constexpr std::size_t kMaxWalkPathLength = 250;

ScanTask g_regularTask = &lf_searchLiveriesinFile;
ScanTask g_ivaoTask = &lf_searchIvaoLiveriesInFile;

// The tasks of one walk, oldest first: the future of each task's result. The workers run the tasks; the
// walk's pool lets its tasks end before the walk returns, so that no task outlives the lists it writes to.
using PendingTasks = std::deque<std::future<TaskResult>>;

char lf_upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The type of what an entry names, links followed. For anything but a link the listing has told it already,
// so only links cost a status query. `ec` is set, with the type none, when that query fails.
fs::file_type lf_entryType(const ListedEntry& listed, const fs::path& path, std::error_code& ec) {
    ec.clear();
    switch (listed.type) {
        case fs::file_type::directory:
        case fs::file_type::regular:
            return listed.type;
        case fs::file_type::symlink:
        case fs::file_type::none:
            return fs::status(path, ec).type();
        default:
            return fs::file_type::unknown;
    }
}

bool lf_isAccessDenied(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// Collects the oldest pending result into the scanned list, or logs why it has none.
void lf_collectOldest(PendingTasks& pending, LiveryMerge& merge, bool duringWalk) {
    std::future<TaskResult> result = std::move(pending.front());
    pending.pop_front();
    if (!result.valid()) {
        if (duringWalk) {
            gf_writeLogWarning("futs #1 not yet valid ? ...");
        } else {
            gf_writeLogLine("futs #1 not yet valid ...");
        }
        return;
    }
    const char* const place = duringWalk ? "inner" : "outer";
    try {
        merge.merge(result.get());
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("liveries search aborted, futs {}, {}", place, e.what()));
    } catch (...) {
        gf_writeLogWarning(fmt::format("liveries search aborted, futs {}, {}", place, "unknown exception"));
    }
}

// Hands the task of one candidate file to a worker, waiting while every worker is busy.
void lf_startTask(WorkerPool& workers, PendingTasks& pending, std::int32_t folderIndex,
                  const fs::path& file) {
    const std::string text = platform::utf8FromPath(file);
    const bool ivao =
        text.find("ivao_x-csl") != std::string::npos || text.find("IVAO_MTL") != std::string::npos;
    auto work = std::make_shared<std::packaged_task<TaskResult()>>(
        [task = ivao ? g_ivaoTask : g_regularTask, folderIndex, file] { return task(folderIndex, file); });
    pending.push_back(work->get_future());
    workers.run([work] { (*work)(); });
    g_runningWorkers.fetch_add(1);
}

// One folder of the walk: its path, its entries in listing order, its path as Windows names it (for the tests
// on the path text, which must not depend on where a drive is mapped on this machine) and its canonical path.
struct Level {
    fs::path folder;
    std::vector<ListedEntry> entries;
    std::size_t next = 0;
    std::string windowsText;
    std::string_view canonical;  // held by the walk's set of walked folders
};

// The canonical path of a folder entry below a folder whose canonical path is known: only a link needs the
// file system's answer. Empty with `ec` set when that fails.
std::string lf_canonicalFolder(const ListedEntry& listed, const fs::path& path,
                               std::string_view parentCanonical, std::error_code& ec) {
    ec.clear();
    if (listed.type == fs::file_type::directory) {
        constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);
        std::string canonical;
        canonical.reserve(parentCanonical.size() + 1 + listed.name.size());
        canonical.append(parentCanonical);
        if (canonical.empty() || canonical.back() != kSeparator) {
            canonical += kSeparator;
        }
        canonical.append(listed.name);
        return canonical;
    }
    return platform::utf8FromPath(fs::canonical(path, ec));
}

}  // namespace

void lf_setScanTasksForTests(ScanTask regular, ScanTask ivao) {
    g_regularTask = regular != nullptr ? regular : &lf_searchLiveriesinFile;
    g_ivaoTask = ivao != nullptr ? ivao : &lf_searchIvaoLiveriesInFile;
}

bool lf_isAircraftConfigName(std::string_view fileName) {
    // The extension is what follows the last dot, unless the name is only "." or ".." or starts with its
    // only dot (".cfg" is a stem without an extension).
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || fileName == "..") {
        return false;
    }
    const auto equalsUpper = [](std::string_view text, std::string_view upper) {
        return text.size() == upper.size() &&
               std::equal(text.begin(), text.end(), upper.begin(),
                          [](char c, char u) { return lf_upperAscii(c) == u; });
    };
    const std::string_view stem = fileName.substr(0, dot);
    return equalsUpper(fileName.substr(dot), ".CFG") &&
           (equalsUpper(stem, "AIRCRAFT") || equalsUpper(stem, "SIM"));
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
    lf_scanLiveryFolder(folderIndex, folder, platform::utf8FromPath(folder));
}

void lf_scanLiveryFolder(std::int32_t folderIndex, const fs::path& folder, const std::string& windowsText) {
    // A limit below 1 would make every wait for a free worker endless.
    g_maxWorkers = std::max(g_maxWorkers, 1);
    const auto limit = static_cast<std::size_t>(g_maxWorkers);
    PendingTasks pending;
    try {
        // Declared after the pending results: the workers have ended every task before those go.
        WorkerPool workers(g_maxWorkers);
        const auto iteratorProblem = [&](const std::error_code& ec) {
            gf_writeLogWarning(
                fmt::format("liveries search in folder {} aborted because of iterator problem: {}",
                            folder.string(), ec.message()));
            pending.clear();
        };
        LiveryMerge merge(g_scannedLiveries);
        std::vector<Level> stack(1);
        std::error_code ec;
        if (!gf_listFolderInWindowsOrder(folder, stack.back().entries, ec)) {
            if (!lf_isAccessDenied(ec)) {
                iteratorProblem(ec);
            }
            return;
        }
        stack.back().folder = folder;
        stack.back().windowsText = windowsText;
        std::string rootCanonical = platform::utf8FromPath(fs::canonical(folder, ec));
        if (ec) {
            rootCanonical = platform::utf8FromPath(fs::absolute(folder).lexically_normal());
        }
        // Each folder is walked once, by its canonical path: links back into the tree (or to themselves)
        // cannot make the walk go round, and links to folders outside it are still followed. The set holds
        // the paths that the levels of the walk refer to.
        std::unordered_set<std::string> walkedFolders;
        stack.back().canonical = *walkedFolders.insert(std::move(rootCanonical)).first;
        while (!stack.empty() && !g_exiting.load() && !g_finalExit.load()) {
            Level& level = stack.back();
            if (level.next == level.entries.size()) {
                stack.pop_back();
                continue;
            }
            const ListedEntry& listed = level.entries[level.next++];
            // Only a folder or a configuration file needs its path.
            const bool configName = lf_isAircraftConfigName(listed.name);
            if (listed.type != fs::file_type::directory && listed.type != fs::file_type::symlink &&
                listed.type != fs::file_type::none &&
                !(listed.type == fs::file_type::regular && configName)) {
                continue;
            }
            const fs::path entry = level.folder / platform::pathFromUtf8(listed.name);
            try {
                const fs::file_type type = lf_entryType(listed, entry, ec);
                if (type == fs::file_type::none) {
                    if (ec == std::errc::too_many_symbolic_link_levels) {
                        continue;  // a link that leads to itself
                    }
                    throw fs::filesystem_error("status", entry, ec);
                }
                if (type == fs::file_type::directory) {
                    std::string text = gf_joinWindowsPath(level.windowsText, listed.name);
                    if (text.find("airport") != std::string::npos ||
                        gf_windowsPathLength(text) >= kMaxWalkPathLength) {
                        continue;
                    }
                    std::string canonical = lf_canonicalFolder(listed, entry, level.canonical, ec);
                    if (ec) {
                        throw fs::filesystem_error("canonical", entry, ec);
                    }
                    const auto [walked, added] = walkedFolders.insert(std::move(canonical));
                    if (!added) {
                        continue;
                    }
                    Level inner{entry, {}, 0, std::move(text), *walked};
                    if (gf_listFolderInWindowsOrder(entry, inner.entries, ec)) {
                        stack.push_back(std::move(inner));
                    } else if (!lf_isAccessDenied(ec)) {
                        iteratorProblem(ec);
                        return;
                    }
                    continue;
                }
                if (type != fs::file_type::regular || !configName) {
                    continue;
                }
                lf_startTask(workers, pending, folderIndex, entry);
                if (pending.size() > limit) {
                    lf_collectOldest(pending, merge, true);
                }
            } catch (const std::exception& e) {
                gf_writeLogWarning(
                    fmt::format("liveries search in {} aborted, cause: {}", entry.string(), e.what()));
            }
        }
        while (!pending.empty()) {
            lf_collectOldest(pending, merge, false);
        }
    } catch (const std::exception& e) {
        // Beyond one entry (no memory for the walk): what is still pending is dropped.
        gf_writeLogWarning(
            fmt::format("liveries search in folder {} aborted: {}", folder.string(), e.what()));
    }
}

}  // namespace orv
