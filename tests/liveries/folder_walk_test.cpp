// The walk of a livery folder and its scan workers: which files become tasks, in which order, how many run
// at once, and what a failing task or walk costs.
#include "liveries/folder_walk.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/random.h"
#include "core/shell.h"
#include "platform/system/utf8_path.h"
#include "scan_fixture.h"
#include "support/wait.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Tasks that only note what they were given

std::mutex g_callsMutex;  // guards g_calls
std::vector<std::string> g_calls;
fs::path g_callsBase;

class CountedOut {
  public:
    CountedOut() = default;
    CountedOut(const CountedOut&) = delete;
    CountedOut& operator=(const CountedOut&) = delete;
    ~CountedOut() { gf_workerDone(); }
};

std::list<LiveryData> lf_note(const char* kind, std::int32_t folderIndex, const fs::path& path) {
    const CountedOut out;
    std::lock_guard lock(g_callsMutex);
    g_calls.push_back(
        fmt::format("{} {} {}", kind, folderIndex, path.lexically_relative(g_callsBase).generic_string()));
    return {};
}

std::list<LiveryData> lf_noteRegular(std::int32_t folderIndex, const fs::path& path) {
    return lf_note("regular", folderIndex, path);
}

std::list<LiveryData> lf_noteIvao(std::int32_t folderIndex, const fs::path& path) {
    return lf_note("ivao", folderIndex, path);
}

class WalkTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        g_calls.clear();
        g_callsBase = m_dir.path();
    }

    static void noteTasks() { lf_setScanTasksForTests(&lf_noteRegular, &lf_noteIvao); }
    static std::vector<std::string> calls() {
        std::lock_guard lock(g_callsMutex);
        return g_calls;
    }
    void file(const std::string& relative) { put(touch(relative), "[General]\n"); }
    fs::path touch(const std::string& relative) {
        const fs::path path = m_dir.path() / relative;
        fs::create_directories(path.parent_path());
        return path;
    }
};

TEST_F(WalkTest, FindsTheConfigurationFilesInListingOrder) {
    VLMR_REQUIRE_SYMLINKS();
    noteTasks();
    for (const char* name :
         {"W/b/sim.cfg", "W/AIRCRAFT.CFG", "W/Sim.cfg", "W/aircraft.cfg.bak", "W/cfg.aircraft",
          "W/a/aircraft.cfg", "W/B/x/Aircraft.Cfg", "W/.cfg", "W/c/aircraft.cfg"}) {
        file(name);
    }
    fs::create_directories(m_dir.path() / "W" / "d" / "aircraft.cfg");  // a folder of that name is no file
    fs::create_directory_symlink("../a", m_dir.path() / "W" / "c" / "linked");
    lf_scanLiveryFolder(4, m_dir.path() / "W");
    // By name ignoring case, and equal names by byte: W/B before W/b; a folder's contents right after it.
    // W/c/linked is W/a, walked already.
    EXPECT_THAT(calls(), ElementsAre("regular 4 W/a/aircraft.cfg", "regular 4 W/AIRCRAFT.CFG",
                                     "regular 4 W/B/x/Aircraft.Cfg", "regular 4 W/b/sim.cfg",
                                     "regular 4 W/c/aircraft.cfg", "regular 4 W/Sim.cfg"));
}

TEST_F(WalkTest, FoldersNamedAirportAndLongPathsAreNotEntered) {
    VLMR_REQUIRE_SYMLINKS();
    noteTasks();
    file("W/Airport Vehicles/aircraft.cfg");
    file("W/my_airport_stuff/aircraft.cfg");
    file("airport_ai/aircraft.cfg");
    file("airport_ai/sub/aircraft.cfg");
    put(pathOfLength(m_dir.path() / "W" / "long", 249) / "aircraft.cfg", "");
    put(pathOfLength(m_dir.path() / "W" / "longer", 250) / "aircraft.cfg", "");
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    lf_scanLiveryFolder(2, m_dir.path() / "airport_ai");
    const std::vector<std::string> got = calls();
    ASSERT_EQ(got.size(), 3U);
    EXPECT_EQ(got[0], "regular 1 W/Airport Vehicles/aircraft.cfg");
    EXPECT_THAT(got[1], ::testing::StartsWith("regular 1 W/long/d"));
    EXPECT_EQ(got[2], "regular 2 airport_ai/aircraft.cfg");
}

// Two links of a folder to itself made the walk grow fourfold with every four characters of path room: each
// folder is walked once, whatever links lead to it, and a link to a folder outside the tree is followed.
TEST_F(WalkTest, EachFolderIsWalkedOnceWhateverLinksLeadToIt) {
    VLMR_REQUIRE_SYMLINKS();
    noteTasks();
    file("W/sim.cfg");
    file("W/x/aircraft.cfg");
    file("Outside/aircraft.cfg");
    fs::create_directory_symlink(".", m_dir.path() / "W" / "a");
    fs::create_directory_symlink(".", m_dir.path() / "W" / "b");
    fs::create_directory_symlink("..", m_dir.path() / "W" / "x" / "up");
    fs::create_directory_symlink(m_dir.path() / "Outside", m_dir.path() / "W" / "y");
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    EXPECT_THAT(calls(), ElementsAre("regular 1 W/sim.cfg", "regular 1 W/x/aircraft.cfg",
                                     "regular 1 W/y/aircraft.cfg"));
}

TEST_F(WalkTest, IvaoPackagesGoToTheirOwnReader) {
    if (platform::windowsFileSystem()) {
        GTEST_SKIP() << "IVAO_MTL and ivao_mtl are one folder on Windows";
    }
    noteTasks();
    file("W/IVAO_MTL/IVAO_A320/aircraft.cfg");
    file("W/csl/ivao_x-csl/A320/aircraft.cfg");
    file("W/ivao_mtl/IVAO_A320/aircraft.cfg");
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    EXPECT_THAT(calls(), ElementsAre("ivao 1 W/csl/ivao_x-csl/A320/aircraft.cfg",
                                     "ivao 1 W/IVAO_MTL/IVAO_A320/aircraft.cfg",
                                     "regular 1 W/ivao_mtl/IVAO_A320/aircraft.cfg"));
}

TEST_F(WalkTest, AWalkThatCannotStartIsLogged) {
    noteTasks();
    file("W/aircraft.cfg");
    lf_scanLiveryFolder(1, m_dir.path() / "W" / "aircraft.cfg");
    EXPECT_THAT(calls(), IsEmpty());
    ASSERT_EQ(logWarnings().size(), 1U);
    EXPECT_THAT(logWarnings()[0], ::testing::StartsWith("liveries search in folder " +
                                                        (m_dir.path() / "W" / "aircraft.cfg").string() +
                                                        " aborted because of iterator problem: "));
}

TEST_F(WalkTest, NoTaskStartsOnceAnExitIsUnderWayAndALimitBelowOneIsOne) {
    noteTasks();
    file("W/aircraft.cfg");
    g_maxWorkers = 0;
    g_exiting = true;
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    EXPECT_THAT(calls(), IsEmpty());
    g_exiting = false;
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    EXPECT_THAT(calls(), ElementsAre("regular 1 W/aircraft.cfg"));
    EXPECT_EQ(g_maxWorkers, 1);
}

// ---- Tasks held at a gate until the test lets them end

struct Gates {
    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::vector<bool> open = std::vector<bool>(10, false);
    std::vector<bool> started = std::vector<bool>(10, false);
    int running = 0;
    int maxRunning = 0;
};
Gates* g_gates = nullptr;

// The task of file f<k>/aircraft.cfg: one record that orders equal to every other task's, marked k.
std::list<LiveryData> lf_gatedTask(std::int32_t /*folderIndex*/, const fs::path& path) {
    const auto k = static_cast<std::size_t>(std::stoi(path.parent_path().filename().string().substr(1)));
    {
        std::unique_lock lock(g_gates->mutex);
        g_gates->started[k] = true;
        g_gates->maxRunning = std::max(g_gates->maxRunning, ++g_gates->running);
        g_gates->changed.notify_all();
        g_gates->changed.wait(lock, [k] { return g_gates->open[k]; });
        --g_gates->running;
    }
    gf_workerDone();
    return {LiveryData{"DLH", "A320", "same", "", static_cast<std::int32_t>(k), false}};
}

// Ten files and four workers, the tasks let go in an order other than their own: never more than four run,
// and the results go into the list in the order the files were found.
TEST_F(WalkTest, AtMostTheLimitRunsAndResultsAreTakenOldestFirst) {
    Gates gates;
    g_gates = &gates;
    lf_setScanTasksForTests(&lf_gatedTask, &lf_gatedTask);
    for (int k = 0; k < 10; ++k) {
        file(fmt::format("W/f{}/aircraft.cfg", k));
    }
    g_maxWorkers = 4;
    std::thread walk([this] { lf_scanLiveryFolder(1, m_dir.path() / "W"); });
    {
        // The first four all wait at their gates before any is let go: the walk then has to wait for a slot.
        std::unique_lock lock(gates.mutex);
        EXPECT_TRUE(gates.changed.wait_for(lock, kPatience, [&] { return gates.running == 4; }));
    }
    for (const std::size_t k : {1U, 0U, 3U, 2U, 5U, 4U, 7U, 6U, 9U, 8U}) {
        std::unique_lock lock(gates.mutex);
        EXPECT_TRUE(gates.changed.wait_for(lock, kPatience, [&] { return gates.started[k]; })) << k;
        gates.open[k] = true;
        gates.changed.notify_all();
    }
    walk.join();
    g_gates = nullptr;
    EXPECT_EQ(gates.maxRunning, 4);
    std::vector<std::int32_t> order;
    for (const LiveryData& d : g_scannedLiveries) {
        order.push_back(d.folderIndex);
    }
    EXPECT_THAT(order, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
}

// ---- Failing tasks

std::list<LiveryData> lf_throwingTask(std::int32_t folderIndex, const fs::path& path) {
    const CountedOut out;
    const std::string name = path.parent_path().filename().string();
    if (name.find("bad") != std::string::npos) {
        throw std::runtime_error("boom in " + name);
    }
    return {LiveryData{"DLH", "A320", name, "", folderIndex, false}};
}

TEST_F(WalkTest, AFailingTaskLosesOnlyItsOwnFile) {
    lf_setScanTasksForTests(&lf_throwingTask, &lf_throwingTask);
    for (const char* name : {"W/1 good/sim.cfg", "W/2 bad/sim.cfg", "W/3 good/sim.cfg", "W/4 bad/sim.cfg"}) {
        file(name);
    }
    g_maxWorkers = 1;
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    EXPECT_THAT(scannedTitles(), ElementsAre("1 good", "3 good"));
    EXPECT_THAT(logWarnings(), ElementsAre("liveries search aborted, futs inner, boom in 2 bad",
                                           "liveries search aborted, futs outer, boom in 4 bad"));
}

// The ordinary reader on a file whose section fails: its own log lines, the walk's warning, the other file's
// liveries.
TEST_F(WalkTest, AReaderThatFailsIsLoggedByItAndByTheWalk) {
    VLMR_REQUIRE_SYMLINKS();
    readFrom(kMinimalDbase);
    writeAircraft(m_dir.path() / "W" / "1 good", "A320", {{.title = "Good A320", .parkingCodes = "DLH"}});
    const fs::path bad = m_dir.path() / "W" / "2 bad";
    writeAircraft(bad, "A320",
                  {{.title = "Bad A320", .parkingCodes = "DLH", .sim = "loop\\x", .makeFiles = false}});
    writeSectionFiles(bad, {.sim = ""});
    fs::create_symlink("loop", bad / "loop");
    g_maxWorkers = 2;
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    EXPECT_THAT(scannedTitles(), ElementsAre("Good A320"));
    const std::vector<std::string> warnings = logWarnings();
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_THAT(warnings[0], ::testing::StartsWith("liveries search aborted, futs outer, "));
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) {
                                return l.starts_with("exception in lf_searchLiveriesinFile " +
                                                     (bad / "aircraft.cfg").string() + ": ");
                            }),
              1);
}

// The task of W/a takes W/z away before the walk gets there, so that the walk cannot list it.
std::list<LiveryData> lf_removingTask(std::int32_t folderIndex, const fs::path& path) {
    const CountedOut out;
    const std::string name = path.parent_path().filename().string();
    if (name == "a") {
        fs::remove_all(path.parent_path().parent_path() / "z");
    }
    return {LiveryData{"DLH", "A320", name, "", folderIndex, false}};
}

// A walk cut short waits for the tasks it started and drops what they had not yet handed in.
TEST_F(WalkTest, AnAbortedWalkWaitsForItsTasksAndDropsTheirResults) {
    if (platform::windowsFileSystem()) {
        GTEST_SKIP() << "on Windows the removed folder fails its entry's status before its listing: the walk "
                        "ends with that cause instead";
    }
    lf_setScanTasksForTests(&lf_removingTask, &lf_removingTask);
    for (const char* name : {"W/a/sim.cfg", "W/b/sim.cfg", "W/z/sim.cfg"}) {
        file(name);
    }
    g_maxWorkers = 1;
    lf_scanLiveryFolder(1, m_dir.path() / "W");
    // a was taken in when b started; b was still pending when the walk failed at z.
    EXPECT_THAT(scannedTitles(), ElementsAre("a"));
    ASSERT_EQ(logWarnings().size(), 1U);
    EXPECT_THAT(logWarnings()[0],
                ::testing::StartsWith("liveries search in folder " + (m_dir.path() / "W").string() +
                                      " aborted because of iterator problem: "));
    EXPECT_EQ(g_runningWorkers.load(), 0);
}

// ---- The ordered merge

// The merge as its rule reads, one record after the other along the list.
void lf_walkMerge(std::list<LiveryData>& target, std::list<LiveryData> source) {
    auto at = target.begin();
    while (at != target.end() && !source.empty()) {
        if (source.front() < *at) {
            target.splice(at, source, source.begin());
        } else {
            ++at;
        }
    }
    target.splice(target.end(), source);
}

TEST(LiveryMerge, GivesWhatTheWalkAlongTheListGives) {
    std::mt19937 rng(5);
    const auto pick = [&rng](unsigned n) { return static_cast<int>(rng() % n); };
    int serial = 0;
    const auto records = [&](int count, bool sorted) {
        std::list<LiveryData> list;
        for (int i = 0; i < count; ++i) {
            // Few distinct keys, so that equal ones meet; the serial tells them apart.
            list.push_back({std::string(1, static_cast<char>('A' + pick(3))), "T", std::to_string(pick(4)),
                            "", serial++, false});
        }
        if (sorted) {
            list.sort();
        }
        return list;
    };
    for (int round = 0; round < 200; ++round) {
        std::list<LiveryData> expected = records(pick(12), pick(4) != 0);
        std::list<LiveryData> got = expected;
        LiveryMerge merge(got);
        for (int step = 0; step < 6; ++step) {
            const std::list<LiveryData> source = records(pick(6), pick(5) != 0);
            lf_walkMerge(expected, source);
            merge.merge(std::list<LiveryData>(source));
        }
        std::vector<int> a;
        std::vector<int> b;
        for (const LiveryData& d : expected) {
            a.push_back(d.folderIndex);
        }
        for (const LiveryData& d : got) {
            b.push_back(d.folderIndex);
        }
        ASSERT_EQ(a, b) << "round " << round;
    }
}

}  // namespace
}  // namespace orv::test
