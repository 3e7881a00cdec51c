// Reading the airport list (up to 44,000 airports) and a learned airport file laid over its archived stands
// (up to 500 stands with 100 options each, half of them of registrations the data base knows), each beside
// the floor of the same run: loading the same file with the XML library alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <pugixml.hpp>

#include "airportdata/generator.h"
#include "airports/airport_file.h"
#include "airports/learned_file.h"
#include "airports/services.h"
#include "core/folders.h"
#include "dbase/generator.h"
#include "liveries/services.h"

namespace {

namespace fs = std::filesystem;

void lf_write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The run's own working folder below the temporary folder (the program reads input/airports_p3d.xml from
// the working folder), with a data base read into the tables; removed at the end.
struct BenchFolder {
    fs::path previous = fs::current_path();
    fs::path folder = fs::temp_directory_path() / "vlmr_airports_bench";
    std::vector<std::string> registrations;

    BenchFolder() {
        fs::remove_all(folder);
        fs::create_directories(folder / "input");
        fs::current_path(folder);
        const orv::dbase::Description dbase = orv::dbase::syntheticDescription(300, 20000, 5);
        lf_write("dbase.xml", orv::dbase::writeDbaseXml(dbase));
        orv::gf_readDbaseFile("dbase.xml");
        // Every other option of a learned file has a registration the data base knows.
        for (std::size_t i = 0; i < 2000 && i < dbase.registrations.size(); ++i) {
            registrations.push_back(dbase.registrations[i].registration);
            registrations.emplace_back();
        }
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::current_path(previous, ignored);
        fs::remove_all(folder, ignored);
    }
};

BenchFolder& lf_folder() {
    static BenchFolder folder;
    return folder;
}

// The airport list of that many airports, written once per size.
const fs::path& lf_airportList(std::size_t airports) {
    static std::map<std::size_t, fs::path> lists;
    lf_folder();
    auto it = lists.find(airports);
    if (it == lists.end()) {
        const fs::path path = "list_" + std::to_string(airports) + ".xml";
        lf_write(path,
                 orv::airportdata::writeAirportListXml(orv::airportdata::syntheticAirports(airports, 7)));
        it = lists.emplace(airports, path).first;
    }
    return it->second;
}

void BM_AirportListXmlLoadOnly(benchmark::State& state) {
    const fs::path& path = lf_airportList(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.c_str()));
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

void BM_ReadAirports(benchmark::State& state) {
    const auto airports = static_cast<std::size_t>(state.range(0));
    const fs::path& path = lf_airportList(airports);
    fs::copy_file(path, orv::g_inputFolder / orv::g_airportListName, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        state.PauseTiming();
        orv::gf_resetAirportListForTests();
        state.ResumeTiming();
        benchmark::DoNotOptimize(orv::gf_readAirports());
    }
    if (orv::g_airports.size() != airports) {
        state.SkipWithError("the airport list was not read whole");
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

struct LearnedFiles {
    fs::path learned;
    std::vector<orv::Stand> archivedStands;
};

// The archived stands (read once) and the learned file of that many stands of 100 options each.
const LearnedFiles& lf_learnedFiles(std::size_t stands) {
    static std::map<std::size_t, LearnedFiles> files;
    const BenchFolder& folder = lf_folder();
    auto it = files.find(stands);
    if (it == files.end()) {
        const orv::airportdata::LearnedPair pair =
            orv::airportdata::syntheticLearnedPair(stands, 100, folder.registrations, 11);
        LearnedFiles entry;
        entry.learned = "learned_" + std::to_string(stands) + ".xml";
        lf_write(entry.learned, pair.learned);
        pugi::xml_document archived;
        archived.load_string(pair.archived.c_str());
        orv::lf_readParkPositions(archived, entry.archivedStands);
        it = files.emplace(stands, std::move(entry)).first;
    }
    return it->second;
}

void BM_LearnedFileXmlLoadOnly(benchmark::State& state) {
    const LearnedFiles& files = lf_learnedFiles(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(files.learned.c_str()));
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(files.learned)) / 1e6;
}

void BM_ReadLearnedFile(benchmark::State& state) {
    const auto stands = static_cast<std::size_t>(state.range(0));
    const LearnedFiles& files = lf_learnedFiles(stands);
    orv::ParkAirportInfo info{.airport_name = "Synthetic", .publisher = "stock", .altitude = 100};
    std::size_t options = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv::g_stands = files.archivedStands;
        state.ResumeTiming();
        orv::lf_readLearned(files.learned, info);
        options = 0;
        for (const orv::Stand& stand : orv::g_stands) {
            options += stand.options.size();
        }
        benchmark::DoNotOptimize(options);
    }
    if (orv::g_stands.size() != stands || options < stands * 90) {
        state.SkipWithError("the learned file was not laid over the stands");
    }
    state.counters["options"] = static_cast<double>(options);
    state.counters["MB"] = static_cast<double>(fs::file_size(files.learned)) / 1e6;
}

}  // namespace

BENCHMARK(BM_AirportListXmlLoadOnly)->Arg(1000)->Arg(5000)->Arg(44000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAirports)->Arg(1000)->Arg(5000)->Arg(44000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LearnedFileXmlLoadOnly)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLearnedFile)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
