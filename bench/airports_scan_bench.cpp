// The airports scan of one folder tree of 2,000 scenery files (200 of them airport files of 122 positions
// each, about 200 MB in all) on a warm cache, with 1 to 15 workers, beside four floors measured in the same
// run with the same number of threads: reading every file's bytes whole, reading what the scan reads (the
// header and section table of every file on the walking thread, the airport files whole on the workers),
// writing the 200 airport files the scan generates (flushed to the disk at the end, as the scan does), and
// the reading and writing of the same files together as the scan shares them out (the walk on one thread; the
// header test, the whole read of an airport file and the writing of its generated file on the workers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "airports/airport_file.h"
#include "airports/bgl/bgl_file.h"
#include "airports/bgl/bgl_stream.h"
#include "airports/scan_log.h"
#include "airports/scan_workers.h"
#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/random.h"
#include "support/scenery_tree.h"

#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kAirports = 200;
constexpr std::size_t kTotalBytes = 200'000'000;

// The run's working folder below the temporary folder with the tree in it; removed at the end.
struct BenchTree {
    fs::path previous = fs::current_path();
    fs::path folder = fs::temp_directory_path() / "vlmr_airports_scan_bench";
    fs::path tree = folder / "scenery";
    std::vector<fs::path> files;
    std::vector<fs::path> airportFiles;
    std::uintmax_t bytes = 0;

    BenchTree() {
        fs::remove_all(folder);
        fs::create_directories(folder / "airports" / "my_thirdparty");
        fs::current_path(folder);
        orv::test::writeSceneryTree(tree, kFiles, kAirports, kTotalBytes);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
                bytes += entry.file_size();
                if (entry.path().filename().string().starts_with("AP_")) {
                    airportFiles.push_back(entry.path());
                }
            }
        }
        std::sort(files.begin(), files.end());
        // Warm the cache.
        for (const fs::path& file : files) {
            benchmark::DoNotOptimize(orv::BglStream::readFile(file));
        }
    }
    ~BenchTree() {
        std::error_code ignored;
        fs::current_path(previous, ignored);
        fs::remove_all(folder, ignored);
    }
};

BenchTree& lf_tree() {
    static BenchTree tree;
    return tree;
}

// Reads the files whole, shared out over that many threads.
void lf_readWhole(const std::vector<fs::path>& files, int threads) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t) {
        readers.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                benchmark::DoNotOptimize(orv::BglStream::readFile(files[i]));
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
}

void lf_counters(benchmark::State& state, const BenchTree& tree) {
    state.counters["MB"] = static_cast<double>(tree.bytes) / 1e6;
    state.counters["files"] = static_cast<double>(tree.files.size());
}

void BM_ReadEveryFileWhole(benchmark::State& state) {
    const BenchTree& tree = lf_tree();
    for (auto _ : state) {
        lf_readWhole(tree.files, static_cast<int>(state.range(0)));
    }
    lf_counters(state, tree);
}

void BM_ReadWhatTheScanReads(benchmark::State& state) {
    const BenchTree& tree = lf_tree();
    for (auto _ : state) {
        std::vector<fs::path> candidates;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.tree)) {
            if (entry.is_regular_file() && orv::lf_hasAirportSection(entry.path())) {
                candidates.push_back(entry.path());
            }
        }
        lf_readWhole(candidates, static_cast<int>(state.range(0)));
    }
    lf_counters(state, tree);
}

// The generated file of each airport file, as the scan writes it.
const std::vector<orv::AirportFile>& lf_generatedFiles() {
    static const std::vector<orv::AirportFile> airports = [] {
        std::vector<orv::AirportFile> files(kAirports);
        for (int a = 0; a < kAirports; ++a) {
            orv::AirportFile& file = files[static_cast<std::size_t>(a)];
            file.ident = fmt::format("A{:03}", a);
            file.publisher = "unknown";
            file.BGLpath = fmt::format("scenery/AP_{:04}.bgl", a * 10);
            for (int s = 0; s < 122; ++s) {
                file.stands.emplace_back(fmt::format("g{}", s), std::vector<orv::StandOption>{},
                                         47.0 + s * 0.0005, 8.0, s * 37 % 360, 20.0, false, false, false);
            }
        }
        return files;
    }();
    return airports;
}

void lf_removeGenerated() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(orv::g_myThirdpartyFolder)) {
        fs::remove(entry.path(), ignored);
    }
}

// What the scan writes: one generated file of 122 positions per airport, into the same folder.
void BM_WriteGeneratedFiles(benchmark::State& state) {
    lf_tree();
    const std::vector<orv::AirportFile>& airports = lf_generatedFiles();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        orv::DeferredFlush flush({orv::g_myThirdpartyFolder});
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&] {
                for (std::size_t i = next++; i < airports.size(); i = next++) {
                    benchmark::DoNotOptimize(orv::gf_writeApf(
                        airports[i], orv::g_myThirdpartyFolder / (airports[i].ident + ".xml"),
                        orv::kApfGenerated));
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        benchmark::DoNotOptimize(flush.flush());
        state.PauseTiming();
        lf_removeGenerated();
        state.ResumeTiming();
    }
}

void BM_ReadAndWriteTheSameFiles(benchmark::State& state) {
    const BenchTree& tree = lf_tree();
    const std::vector<orv::AirportFile>& generated = lf_generatedFiles();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        orv::DeferredFlush flush({orv::g_myThirdpartyFolder});
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.tree)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> written{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < files.size(); i = next++) {
                    if (!orv::lf_hasAirportSection(files[i])) {
                        continue;
                    }
                    benchmark::DoNotOptimize(orv::BglStream::readFile(files[i]));
                    const orv::AirportFile& file = generated[written++ % generated.size()];
                    benchmark::DoNotOptimize(orv::gf_writeApf(
                        file, orv::g_myThirdpartyFolder / (file.ident + ".xml"), orv::kApfGenerated));
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        benchmark::DoNotOptimize(flush.flush());
        state.PauseTiming();
        lf_removeGenerated();
        state.ResumeTiming();
    }
    lf_counters(state, tree);
}

void BM_ScanFolder(benchmark::State& state) {
    const BenchTree& tree = lf_tree();
    orv::g_maxWorkers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // As the scan writes them: flushed to the disk together at its end.
        orv::DeferredFlush flush({orv::g_myThirdpartyFolder});
        orv::lf_scanFolderForAirports(tree.tree);
        benchmark::DoNotOptimize(flush.flush());
        state.PauseTiming();
        const std::size_t lines = orv::g_scanLogLines.size();
        orv::g_scanLogLines.clear();
        const auto generated = static_cast<int>(
            std::distance(fs::directory_iterator(orv::g_myThirdpartyFolder), fs::directory_iterator()));
        if (generated != kAirports || lines == 0) {
            state.SkipWithError("the scan did not generate every airport");
        }
        lf_removeGenerated();
        state.ResumeTiming();
    }
    orv::g_maxWorkers = 1;
    orv::g_runningWorkers = 0;
    lf_counters(state, tree);
}

void lf_threadCounts(benchmark::internal::Benchmark* b) {
    const int hardware = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (const int threads : std::array<int, 4>{1, 2, 4, 8}) {
        b->Arg(threads);
    }
    if (hardware != 8) {
        b->Arg(hardware);
    }
}

}  // namespace

BENCHMARK(BM_ReadEveryFileWhole)->Apply(lf_threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWhatTheScanReads)->Apply(lf_threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteGeneratedFiles)->Apply(lf_threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndWriteTheSameFiles)->Apply(lf_threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanFolder)->Apply(lf_threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
