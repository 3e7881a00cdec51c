// Reading the livery cache file (growing numbers of liveries) beside the floor of the same run: loading the
// same file with the XML library alone. The building of the livery index from the list read is measured
// beside them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <malloc.h>
#include <pugixml.hpp>

#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"

namespace {

namespace fs = std::filesystem;

// Made-up liveries as a scan delivers them: 300 airlines, 120 models, titles of some 40 to 70 characters,
// most with a painted registration, a few cargo; sorted and without repeats.
void lf_makeLiveries(std::size_t count) {
    std::mt19937 rng(11);
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    orv::g_scannedLiveries.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t airline = pick(300);
        const std::size_t model = pick(120);
        orv::LiveryData& d = orv::g_scannedLiveries.emplace_back();
        d.airl = fmt::format("{}{}{}", static_cast<char>('A' + airline % 26),
                             static_cast<char>('A' + airline / 26), static_cast<char>('A' + airline % 7));
        d.type = fmt::format("M{:03}", model);
        if (pick(10) < 7) {
            d.atcid = fmt::format("{}-{}{:04}", static_cast<char>('A' + pick(26)),
                                  static_cast<char>('A' + pick(26)), i);
        }
        d.title = fmt::format("Airline {} Model {} {} livery number {} FS", d.airl, d.type,
                              d.atcid.empty() ? "fleet" : d.atcid, i);
        d.cargo = pick(20) == 0;
    }
    orv::g_scannedLiveries.sort();
    orv::g_scannedLiveries.unique();
}

// One file per size, written once per run below the temporary folder and removed at the end.
struct BenchFiles {
    std::map<std::size_t, fs::path> paths;
    ~BenchFiles() {
        for (const auto& [size, path] : paths) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
};

const fs::path& cacheFile(std::size_t liveries) {
    static BenchFiles bench;
    auto& files = bench.paths;
    auto it = files.find(liveries);
    if (it == files.end()) {
        const fs::path path =
            fs::temp_directory_path() / ("vlmr_livery_cache_bench_" + std::to_string(liveries) + ".xml");
        lf_makeLiveries(liveries);
        orv::lf_writeLiveriesScannedTo(path);
        orv::g_scannedLiveries.clear();
        if (!fs::exists(path)) {
            throw std::runtime_error("cannot write " + path.string());
        }
        it = files.emplace(liveries, path).first;
    }
    return it->second;
}

void lf_counters(benchmark::State& state, std::size_t liveries) {
    state.counters["liveries"] = static_cast<double>(liveries);
    state.counters["MB"] = static_cast<double>(fs::file_size(cacheFile(liveries))) / 1e6;
}

// The program reads the cache once, into an empty list: every round starts with the last round's list
// emptied and its memory handed back, outside the measured time.
void lf_startAfresh(benchmark::State& state) {
    state.PauseTiming();
    orv::g_scannedLiveries.clear();
    orv::lf_clearLiveryIndex();
    malloc_trim(0);
    state.ResumeTiming();
}

void BM_XmlLoadOnly(benchmark::State& state) {
    const auto liveries = static_cast<std::size_t>(state.range(0));
    const fs::path& path = cacheFile(liveries);
    for (auto _ : state) {
        lf_startAfresh(state);
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.c_str()));
    }
    lf_counters(state, liveries);
}

void BM_ReadLiveriesScanned(benchmark::State& state) {
    const auto liveries = static_cast<std::size_t>(state.range(0));
    const fs::path& path = cacheFile(liveries);
    for (auto _ : state) {
        lf_startAfresh(state);
        orv::lf_readLiveriesScannedFrom(path);
        benchmark::DoNotOptimize(orv::g_scannedLiveries.size());
    }
    lf_counters(state, liveries);
}

// The three builders on the list read (the title store already holds the titles after the first round, as
// after a first processing).
void BM_BuildLiveryIndex(benchmark::State& state) {
    const auto liveries = static_cast<std::size_t>(state.range(0));
    const fs::path& path = cacheFile(liveries);
    for (auto _ : state) {
        state.PauseTiming();
        orv::lf_clearLiveryIndex();
        orv::lf_readLiveriesScannedFrom(path);
        state.ResumeTiming();
        orv::lf_buildLiveryIndex();
        orv::lf_buildAirlinePaxCargoMaps();
        orv::lf_buildModelMaps();
        benchmark::DoNotOptimize(orv::g_liveryIndex.size());
    }
    lf_counters(state, liveries);
}

}  // namespace

BENCHMARK(BM_XmlLoadOnly)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLiveriesScanned)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLiveryIndex)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
