// The livery processing and the livery matcher on a large installation: a data base of 500,000
// registrations over 300 types and 300 airlines, growing numbers of scanned liveries and a downloaded
// regcode file of 20,000 entries served by a loopback site. The processing is measured beside its floor in
// the same run (the three index builders alone); the matcher on 10,000 aircraft (30 % by registration,
// 40 % by airline and model, 20 % by a similar model, 10 % without any livery) against a 20,000-livery
// processing, each match timed on its own for the mean and the worst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/download/download.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "dbase/generator.h"
#include "dbase/regcodes.h"
#include "fleet/services.h"
#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"
#include "liveries/livery_processing.h"
#include "liveries/regcode_map.h"
#include "liveries/services.h"
#include "liveries/similar_models.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTypes = 300;
constexpr std::size_t kRegistrations = 500000;
constexpr std::size_t kRegcodeEntries = 20000;
constexpr std::size_t kMatches = 10000;

// The working folder, the data base and the download site, made once per run.
class Installation {
  public:
    Installation() : m_description(orv::dbase::syntheticDescription(kTypes, kRegistrations, 5)) {
        orv::gf_setAppDataRoot(m_dir.path() / "appdata");
        fs::create_directories(orv::g_inputFolder);
        fs::create_directories(orv::g_outputInfoFolder);
        fs::create_directories(orv::g_outputErrorsFolder);
        orv::gf_startLog();
        {
            std::ofstream out("dbase.xml", std::ios::binary | std::ios::trunc);
            out << orv::dbase::writeDbaseXml(m_description);
        }
        orv::gf_readDbaseFile("dbase.xml");
        orv::gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 2});
        orv::LOG.set(false);
    }

    // Made-up liveries as a scan delivers them, sorted and without repeats: the data base's airlines and
    // types (but every tenth type), a few generic and private ones; most with a registration of the data
    // base painted on, a few cargo.
    void makeLiveries(std::size_t count) {
        std::mt19937 rng(11);
        const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        const auto& regs = m_description.registrations;
        orv::g_scannedLiveries.clear();
        for (std::size_t i = 0; i < count; ++i) {
            orv::LiveryData& d = orv::g_scannedLiveries.emplace_back();
            std::size_t type = pick(kTypes);
            if (type % 10 == 9) {
                --type;  // every tenth type has no livery: aircraft of these find none
            }
            d.type = m_description.types[type].code;
            const std::size_t kind = pick(20);
            d.airl = kind == 0 ? "ZZZ" : kind == 1 ? "PVT" : m_description.airlines[pick(300)];
            if (pick(10) < 7) {
                d.atcid = regs[pick(regs.size())].registration;
            }
            d.title = fmt::format("{} {} {} livery number {} FS", d.airl, d.type,
                                  d.atcid.empty() ? "fleet" : d.atcid, i);
            d.cargo = pick(20) == 0;
        }
        orv::g_scannedLiveries.sort();
        orv::g_scannedLiveries.unique();
        m_scanned.assign(orv::g_scannedLiveries.begin(), orv::g_scannedLiveries.end());
    }

    // The site's "AIG-regcodes.zip": entries for titles of the liveries, one to three registrations of the
    // data base each, every tenth special.
    void serveRegcodes() {
        std::mt19937 rng(13);
        const auto& regs = m_description.registrations;
        orv::dbase::RegcodesDescription description;
        for (std::size_t i = 0; i < kRegcodeEntries; ++i) {
            orv::dbase::RegcodeLivery livery;
            livery.title = m_scanned[rng() % m_scanned.size()].title;
            const std::size_t n = 1 + rng() % 3;
            for (std::size_t r = 0; r < n; ++r) {
                livery.regs.push_back(regs[rng() % regs.size()].registration);
            }
            std::sort(livery.regs.begin(), livery.regs.end());
            livery.special = i % 10 == 0;
            description.liveries.push_back(std::move(livery));
        }
        m_server.serve(
            "/AIG-regcodes.zip",
            orv::test::zipBytes({{"AIG-regcodes.xml", orv::dbase::writeRegcodesXml(description)}}));
    }

    // The scanned list as the cache would give it again.
    void restoreScanned() { orv::g_scannedLiveries.assign(m_scanned.begin(), m_scanned.end()); }

    const orv::dbase::Description& description() const { return m_description; }

  private:
    orv::test::TempWorkDir m_dir;
    orv::test::HttpServer m_server;
    orv::dbase::Description m_description;
    std::vector<orv::LiveryData> m_scanned;
};

Installation& installation(std::size_t liveries) {
    static Installation* const made = new Installation();  // lives to the end of the run
    static std::size_t madeFor = 0;
    if (madeFor != liveries) {
        made->makeLiveries(liveries);
        made->serveRegcodes();
        madeFor = liveries;
    }
    return *made;
}

void BM_BuildIndexOnly(benchmark::State& state) {
    Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        inst.restoreScanned();
        orv::lf_clearLiveryIndex();
        state.ResumeTiming();
        orv::lf_buildLiveryIndex();
        orv::lf_buildAirlinePaxCargoMaps();
        orv::lf_buildModelMaps();
        benchmark::DoNotOptimize(orv::g_liveryIndex.size());
    }
    state.counters["liveries"] = static_cast<double>(state.range(0));
}

// The whole processing: index and maps, in-line regcodes, the regcode file downloaded and applied, model
// maps, similar models, generic liveries and the six category summaries.
void BM_ProcessScannedLiveries(benchmark::State& state) {
    Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        orv::g_liveriesProcessed.store(false);
        // As at the program's first processing: nothing built before to let go of.
        orv::lf_clearProcessedLiveries();
        inst.restoreScanned();
        state.ResumeTiming();
        orv::lf_processScannedLiveries();
        benchmark::DoNotOptimize(orv::g_regcodeMap.size());
    }
    state.counters["liveries"] = static_cast<double>(state.range(0));
    state.counters["regcodes"] = static_cast<double>(orv::g_regcodeMap.size());
    state.counters["similar"] = static_cast<double>(orv::g_similarModels.size());
}

// The aircraft of the matching measurement, made against the processed installation.
std::vector<orv::AircraftSpec> lf_makeAircraft(const Installation& inst) {
    std::mt19937 rng(17);
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<std::string> registered;
    for (const auto& [reg, title] : orv::g_regcodeMap) {
        registered.push_back(reg);
    }
    std::sort(registered.begin(), registered.end());
    struct Pair {
        std::string airline;
        std::string model;
    };
    std::vector<Pair> airlineModels;
    for (const auto& [airline, models] : orv::g_paxByAirline) {
        if (airline != "ZZZ" && airline != "PVT") {
            for (const auto& [model, titles] : models) {
                airlineModels.push_back({airline, model});
            }
        }
    }
    std::vector<Pair> similar;
    for (const auto& [airline, models] : orv::g_airlineSimilarModels) {
        for (const auto& [model, list] : models) {
            similar.push_back({airline, model});
        }
    }
    // Airliner types without any livery, for aircraft of no installed airline: every step is tried.
    std::vector<std::string> bare;
    for (const orv::dbase::TypeEntry& t : inst.description().types) {
        if (!orv::gf_modelHasLivery(t.code) && orv::gf_aircraftCategory(t.code) >= 2 &&
            orv::gf_aircraftCategory(t.code) <= 4) {
            bare.push_back(t.code);
        }
    }
    const auto sorted = [](std::vector<Pair>& pairs) {
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
            return std::tie(a.airline, a.model) < std::tie(b.airline, b.model);
        });
    };
    sorted(airlineModels);
    sorted(similar);
    if (registered.empty() || airlineModels.empty() || similar.empty() || bare.empty()) {
        throw std::runtime_error("the installation lacks a kind of aircraft to match");
    }
    std::vector<orv::AircraftSpec> aircraft;
    aircraft.reserve(kMatches);
    for (std::size_t i = 0; i < kMatches; ++i) {
        orv::AircraftIdentity identity;
        identity.callsign = fmt::format("BEN{}", i);
        const std::size_t kind = i % 10;
        if (kind < 3) {
            identity.registration = registered[pick(registered.size())];
            const auto record = orv::gf_dbaseRecordForReg(identity.registration);
            identity.airline = record ? record->airline : "ABC";
            identity.type = record ? record->type : "A320";
        } else if (kind < 7) {
            const Pair& p = airlineModels[pick(airlineModels.size())];
            identity.airline = p.airline;
            identity.type = p.model;
        } else if (kind < 9) {
            const Pair& p = similar[pick(similar.size())];
            identity.airline = p.airline;
            identity.type = p.model;
        } else {
            identity.airline = "QQQ";
            identity.type = bare[pick(bare.size())];
            identity.registration = fmt::format("QQ-{:04}", i);
        }
        aircraft.emplace_back(std::move(identity));
    }
    return aircraft;
}

void BM_MatchLiveLivery(benchmark::State& state) {
    Installation& inst = installation(20000);
    orv::lf_clearProcessedLiveries();
    inst.restoreScanned();
    orv::g_liveriesProcessed.store(false);
    orv::lf_processScannedLiveries();
    orv::gf_reserveMatchingVectors();
    std::vector<orv::AircraftSpec> aircraft = lf_makeAircraft(inst);
    orv::g_matchCounts = {};
    std::vector<double> times;  // nanoseconds, one per match
    times.reserve(aircraft.size() * 64);
    // Per aircraft its fastest round: what the match itself costs, without the machine's interruptions.
    std::vector<double> fastest(aircraft.size(), 1e18);
    std::size_t matched = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < aircraft.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            orv::gf_matchLiveLivery(aircraft[i]);
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            times.push_back(ns);
            fastest[i] = std::min(fastest[i], ns);
            matched += aircraft[i].liveryTitle.empty() ? 0U : 1U;
        }
    }
    const auto matches = static_cast<double>(times.size());
    double total = 0.0;
    for (const double t : times) {
        total += t;
    }
    std::sort(times.begin(), times.end());
    const auto quantile = [&times](double q) {
        return times[std::min(times.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(times.size())))];
    };
    state.counters["mean_us"] = total / matches / 1000.0;
    state.counters["p99_us"] = quantile(0.99) / 1000.0;
    state.counters["p999_us"] = quantile(0.999) / 1000.0;
    state.counters["worst_us"] = times.back() / 1000.0;
    state.counters["worst_own_us"] = *std::max_element(fastest.begin(), fastest.end()) / 1000.0;
    state.counters["matched"] = static_cast<double>(matched) / matches;
    for (std::size_t step = 0; step < orv::g_matchCounts.size(); ++step) {
        state.counters[fmt::format("step{}", step + 1)] =
            static_cast<double>(orv::g_matchCounts[step]) / matches;
    }
}

}  // namespace

BENCHMARK(BM_BuildIndexOnly)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessScannedLiveries)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchLiveLivery)->Unit(benchmark::kMillisecond);
