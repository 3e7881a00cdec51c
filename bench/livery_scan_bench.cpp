// The walk of a rescan over generated livery folders (100, 1,000 and 5,000 aircraft.cfg files of ten
// liveries each, with their model and texture folders and flight-model files) with one worker and with
// eight, then the sort of the list, beside two floors of the same run: reading the same files' bytes one
// after another from a list of their paths, and finding them by the standard recursive iteration of the
// same folders and reading them. The walk with tasks that do nothing shows what the folders themselves cost.
// The files stay in the page cache between rounds.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/random.h"
#include "liveries/aircraft_dbase.h"
#include "liveries/folder_walk.h"
#include "liveries/livery_cache.h"
#include "liveries/scan_reports.h"
#include "support/sim_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSectionsPerFile = 10;

struct Installation {
    fs::path folder;
    std::vector<fs::path> files;
    std::uintmax_t bytes = 0;
};

// The made-up data base the files are written for: 40 airlines, 20 types.
std::vector<std::string> lf_airlines() {
    std::vector<std::string> codes;
    for (int i = 0; i < 40; ++i) {
        codes.push_back(
            fmt::format("{}{}A", static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26)));
    }
    return codes;
}

std::vector<std::string> lf_types() {
    std::vector<std::string> codes;
    for (int i = 0; i < 20; ++i) {
        codes.push_back(fmt::format("T{:03}", i));
    }
    return codes;
}

struct Installations {
    std::map<std::size_t, Installation> bySize;
    fs::path root = fs::temp_directory_path() / ("vlmr_livery_scan_bench_" + std::to_string(::getpid()));

    Installations() {
        for (const std::string& code : lf_types()) {
            orv::g_knownTypes.insert(code);
        }
        for (const std::string& code : lf_airlines()) {
            orv::g_icaoAirlines.insert(code);
        }
    }
    ~Installations() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Installations(const Installations&) = delete;
    Installations& operator=(const Installations&) = delete;
};

const Installation& lf_installation(std::size_t files) {
    static Installations all;
    auto it = all.bySize.find(files);
    if (it == all.bySize.end()) {
        Installation made;
        made.folder = all.root / std::to_string(files);
        orv::test::writeGeneratedLiveries(made.folder, files, kSectionsPerFile, lf_airlines(), lf_types());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(made.folder)) {
            if (entry.path().filename() == "aircraft.cfg") {
                made.files.push_back(entry.path());
                made.bytes += entry.file_size();
            }
        }
        it = all.bySize.emplace(files, std::move(made)).first;
    }
    return it->second;
}

void lf_counters(benchmark::State& state, const Installation& installation) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["files"] = static_cast<double>(installation.files.size());
    state.counters["MB"] = static_cast<double>(installation.bytes) / 1e6;
    state.counters["peakMB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReadBytes(benchmark::State& state) {
    const Installation& installation = lf_installation(static_cast<std::size_t>(state.range(0)));
    std::vector<char> buffer(1U << 16U);
    for (auto _ : state) {
        std::uintmax_t total = 0;
        for (const fs::path& path : installation.files) {
            std::ifstream in(path, std::ios::binary);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
                total += static_cast<std::uintmax_t>(in.gcount());
            }
        }
        benchmark::DoNotOptimize(total);
    }
    lf_counters(state, installation);
}

void BM_ScanFolder(benchmark::State& state) {
    const Installation& installation = lf_installation(static_cast<std::size_t>(state.range(0)));
    orv::g_maxWorkers = static_cast<int>(state.range(1));
    orv::g_runningWorkers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv::g_scannedLiveries.clear();
        orv::lf_releaseScanLists();
        state.ResumeTiming();
        orv::lf_scanLiveryFolder(1, installation.folder);
        orv::g_scannedLiveries.sort();
        orv::g_scannedLiveries.unique();
        benchmark::DoNotOptimize(orv::g_scannedLiveries.size());
    }
    if (orv::g_scannedLiveries.size() != installation.files.size() * kSectionsPerFile) {
        state.SkipWithError("not every livery was found");
    }
    state.counters["liveries"] = static_cast<double>(orv::g_scannedLiveries.size());
    lf_counters(state, installation);
}

// The floor with the finding: the same files found by the standard recursive iteration, then read.
void BM_FindAndReadBytes(benchmark::State& state) {
    const Installation& installation = lf_installation(static_cast<std::size_t>(state.range(0)));
    std::vector<char> buffer(1U << 16U);
    for (auto _ : state) {
        std::uintmax_t total = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(installation.folder)) {
            if (entry.path().filename() == "aircraft.cfg") {
                std::ifstream in(entry.path(), std::ios::binary);
                while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
                       in.gcount() > 0) {
                    total += static_cast<std::uintmax_t>(in.gcount());
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
    lf_counters(state, installation);
}

std::list<orv::LiveryData> lf_nothing(std::int32_t /*folderIndex*/, const fs::path& /*path*/) {
    orv::gf_workerDone();
    return {};
}

// The walk and the starts of its tasks, with tasks that do nothing.
void BM_WalkOnly(benchmark::State& state) {
    const Installation& installation = lf_installation(static_cast<std::size_t>(state.range(0)));
    orv::g_maxWorkers = static_cast<int>(state.range(1));
    orv::lf_setScanTasksForTests(&lf_nothing, &lf_nothing);
    for (auto _ : state) {
        orv::lf_scanLiveryFolder(1, installation.folder);
    }
    orv::lf_setScanTasksForTests(nullptr, nullptr);
    lf_counters(state, installation);
}

}  // namespace

BENCHMARK(BM_ReadBytes)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAndReadBytes)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOnly)
    ->ArgNames({"files", "workers"})
    ->ArgsProduct({{1000, 5000}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScanFolder)
    ->ArgNames({"files", "workers"})
    ->ArgsProduct({{100, 1000, 5000}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
