// Reading the aircraft data base (300 types, growing numbers of registrations) beside the floor of the same
// run: loading the same file with the XML library alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include <malloc.h>
#include <pugixml.hpp>

#include "dbase/generator.h"
#include "liveries/services.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTypes = 300;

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

const fs::path& dbaseFile(std::size_t registrations) {
    static BenchFiles bench;
    auto& files = bench.paths;
    auto it = files.find(registrations);
    if (it == files.end()) {
        const fs::path path =
            fs::temp_directory_path() / ("vlmr_dbase_bench_" + std::to_string(registrations) + ".xml");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << orv::dbase::writeDbaseXml(orv::dbase::syntheticDescription(kTypes, registrations, 5));
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
        it = files.emplace(registrations, path).first;
    }
    return it->second;
}

void lf_counters(benchmark::State& state, std::size_t registrations) {
    state.counters["registrations"] = static_cast<double>(registrations);
    state.counters["MB"] = static_cast<double>(fs::file_size(dbaseFile(registrations))) / 1e6;
}

// The program reads the data base once, into a process that has not held it before: both measurements start
// with the last round's tables emptied and its memory handed back, outside the measured time.
void lf_startAfresh(benchmark::State& state) {
    state.PauseTiming();
    orv::gf_clearDbase();
    malloc_trim(0);
    state.ResumeTiming();
}

void BM_XmlLoadOnly(benchmark::State& state) {
    const auto registrations = static_cast<std::size_t>(state.range(0));
    const fs::path& path = dbaseFile(registrations);
    for (auto _ : state) {
        lf_startAfresh(state);
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.c_str()));
    }
    lf_counters(state, registrations);
}

void BM_ReadDbaseFile(benchmark::State& state) {
    const auto registrations = static_cast<std::size_t>(state.range(0));
    const fs::path& path = dbaseFile(registrations);
    for (auto _ : state) {
        lf_startAfresh(state);
        orv::gf_readDbaseFile(path);
        benchmark::DoNotOptimize(orv::g_dbaseRecords.size());
    }
    if (orv::g_dbaseRecords.size() != registrations || orv::g_knownTypes.size() != kTypes) {
        state.SkipWithError("the data base was not read whole");
    }
    lf_counters(state, registrations);
}

}  // namespace

BENCHMARK(BM_XmlLoadOnly)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDbaseFile)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
