// The static parking at a large park airport: 500 stands on a grid (about six neighbours each), 7 days x 10
// learned options per stand, 300 static aircraft parked, 150 wanted, RANDOM on. Measured: the full
// calculation and the renewal, beside the floor of the same run: one pass over every option of every stand
// testing its bit of the current half-hour.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "airportdata/generator.h"
#include "airports/airport_fetch.h"
#include "airports/services.h"
#include "core/day_slot.h"
#include "core/random.h"
#include "core/settings.h"
#include "dbase/generator.h"
#include "liveries/services.h"

namespace {

namespace fs = std::filesystem;
using namespace orv;

// 25 x 20 stands of 7 x 10 options make 35,000 options. BM_CalculateStaticParking,
// BM_AdjustStaticParking and the floor all start from these, so their times can be compared.
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kDays = 7;
constexpr int kOptionsPerDay = 10;
constexpr int kStatics = 300;
constexpr std::int32_t kWanted = 150;
// Must agree with kNowTime below: this one goes into g_nowDaySlot, the other into the clock
// source. Move both together, with day 1 standing for the Monday.
constexpr DaySlot kNow{1, 20};
// Monday 2026-01-05 10:10 UTC: slot 20.
constexpr std::time_t kNowTime = 1767571200 + 20 * 1800 + 600;

// The master copy, built once and then copied into the globals by lf_restore. The types serve only
// the random picks while building.
struct Airport {
    std::vector<Stand> stands;
    std::vector<StaticAircraft> statics;
    std::vector<std::string> types;
};

Airport lf_buildAirport() {
    const fs::path folder = fs::temp_directory_path() / "vlmr_static_parking_bench";
    fs::create_directories(folder);
    const orv::dbase::Description dbase = orv::dbase::syntheticDescription(60, 1000, 3);
    {
        // The inner block closes the stream, so the whole file is on disk before gf_readDbaseFile
        // opens it.
        std::ofstream out(folder / "dbase.xml", std::ios::binary | std::ios::trunc);
        out << orv::dbase::writeDbaseXml(dbase);
    }
    gf_readDbaseFile(folder / "dbase.xml");
    std::error_code ignored;
    // The error_code overload does not throw. A folder left behind does no harm, as the next run
    // truncates the file.
    fs::remove_all(folder, ignored);

    Airport airport;
    for (const auto& type : dbase.types) {
        airport.types.push_back(type.code);
    }
    const std::vector<std::string> airlines{"DLH", "SWR", "BAW", "KLM", "AFR", "EZY", "UAE", "THY"};
    // The fixed seed gives the same airport in every run. All picks share this one sequence, so
    // adding, removing or reordering a draw changes everything built after it and makes older
    // timings incomparable.
    std::mt19937 random(42);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // 60 m between stands of 25 m radius: the four beside and two of the diagonals overlap.
    const double step = 60.0 / (1852.0 * 60.0);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            std::vector<StandOption> options;
            for (int day = 1; day <= kDays; ++day) {
                for (int i = 0; i < kOptionsPerDay; ++i) {
                    StandOption option;
                    option.airl = airlines[pick(airlines.size())];
                    option.type = airport.types[pick(airport.types.size())];
                    option.cs = fmt::format("{}{}", option.airl, random() % 9000 + 100);
                    // True for i = 0, 3, 6 and 9, so four of a day's ten options have a coupled
                    // callsign; the registration below goes to the five even ones. Options 0 and 6
                    // have both, options 1, 5 and 7 neither.
                    if (i % 3 == 0) {
                        option.coupledCs = fmt::format("{}{}", option.airl, random() % 9000 + 100);
                    }
                    if (i % 2 == 0) {
                        option.reg = fmt::format("D-A{:03}", random() % 1000);
                    }
                    const std::size_t first = pick(44);
                    // The limit is drawn again before every pass. The first pass always runs, the
                    // later ones with chances of 3/4, 1/2 and 1/4, so an option covers one to four
                    // half-hours in a row. With first at most 43 the last slot is 43 + 3 = 46,
                    // which stays within the day's 48.
                    for (std::size_t slot = first; slot < first + 1 + pick(4); ++slot) {
                        option.hh.set(slot);
                    }
                    option.day = day;
                    option.real = i < 8 ? 1 : 0;
                    option.fromFile = 1;
                    // Taken before the push and not restarted per day: the first option of day 2
                    // gets 11, the last of day 7 gets 70.
                    option.ordinal = static_cast<std::int32_t>(options.size()) + 1;
                    options.push_back(std::move(option));
                }
            }
            Stand stand(fmt::format("P{}", row * kColumns + column + 1), std::move(options),
                        47.45 + row * step, 8.55 + column * step * 1.48, 0.0, 25.0, false, false, false);
            // The number is the index in airport.stands plus one, and the neighbour entries below
            // use the same formula. Row 1, column 0 is index 25 and number 26.
            stand.number = row * kColumns + column + 1;
            // Places off the grid are dropped, so stands at the edge have fewer than six
            // neighbours: number 1 has 2, 26 and 27, while number 25 has just 24 and 50. The six
            // calls come in opposite pairs, which keeps the relation mutual: if a lists b, b lists
            // a.
            const auto add = [&](int r, int c) {
                if (r >= 0 && r < kRows && c >= 0 && c < kColumns) {
                    stand.neighbours.push_back(r * kColumns + c + 1);
                }
            };
            add(row, column - 1);
            add(row, column + 1);
            add(row - 1, column);
            add(row + 1, column);
            add(row - 1, column - 1);
            add(row + 1, column + 1);
            airport.stands.push_back(std::move(stand));
        }
    }
    for (int i = 0; i < kStatics; ++i) {
        // Multiplying before the integer division spreads the aircraft: indexes 0, 1, 3, 5, 6, 8
        // up to 299 * 5 / 3 = 498. The index grows by at least one each time, so no stand gets two
        // aircraft, and it stays below 500. A larger kStatics needs another factor.
        const Stand& stand = airport.stands[static_cast<std::size_t>(i * 5 / 3)];
        const StandOption& option = stand.options[pick(stand.options.size())];
        AircraftIdentity identity;
        identity.airline = option.airl;
        identity.type = option.type;
        identity.callsign = option.cs + "*";
        identity.coupledCs1 = option.cs;
        identity.coupledCs2 = option.coupledCs;
        identity.registration = option.reg;
        AircraftSpec spec(std::move(identity));
        spec.key = static_cast<AircraftKey>(i + 1);
        StaticAircraft parked(std::move(spec), stand.number, stand.lat, stand.lon, 0.0, false);
        parked.state = static_cast<std::int32_t>(StaticState::InSim);
        parked.objectId = static_cast<std::uint32_t>(1000 + i);
        // Slots 0 to 20 of day 1, so no aircraft has arrived later than kNow.
        parked.arrival = {1, static_cast<std::int32_t>(pick(21))};
        airport.statics.push_back(std::move(parked));
    }
    return airport;
}

// The airport as loaded, with its static aircraft parked, before each run.
void lf_restore(const Airport& airport) {
    g_stands = airport.stands;
    g_staticAircraft = airport.statics;
    // Emptied so that the sizes read after a run count that run alone.
    g_removalQueue.clear();
    g_parkRequests.clear();
}

const Airport& lf_airport() {
    // Built on the first call, whichever benchmark makes it, so a filtered run of a single
    // benchmark is set up too. Settings, clock and park airport are in place before the data base
    // is read.
    static const Airport airport = [] {
        RANDOM.set(true);
        CUSTOM_MAX_PARK.set(kWanted);
        gf_setClockSourceForTests([] { return kNowTime; });
        g_nowDaySlot.store(kNow);
        g_parkAirport.set({"LSZH", "ZRH", {47.45, 8.55}, 1416.0});
        return lf_buildAirport();
    }();
    return airport;
}

void BM_CalculateStaticParking(benchmark::State& state) {
    const Airport& airport = lf_airport();
    std::size_t requests = 0;
    for (auto _ : state) {
        // Copying 500 stands with their options is kept out of the measured time.
        state.PauseTiming();
        lf_restore(airport);
        state.ResumeTiming();
        gf_calculateStaticParking();
        requests = g_parkRequests.size();
    }
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_CalculateStaticParking)->Unit(benchmark::kMillisecond);

void BM_AdjustStaticParking(benchmark::State& state) {
    const Airport& airport = lf_airport();
    std::size_t requests = 0;
    std::size_t removals = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lf_restore(airport);
        state.ResumeTiming();
        gf_adjustStaticParking();
        requests = g_parkRequests.size();
        removals = g_removalQueue.size();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["removals"] = static_cast<double>(removals);
    state.counters["stayers"] = static_cast<double>(g_staticStayers.size());
}
BENCHMARK(BM_AdjustStaticParking)->Unit(benchmark::kMillisecond);

// The park-airport tick that loads the stands: the archived file of 500 stands (twelve options each) read,
// the stands numbered and their neighbours found, then the full calculation. The longest main-loop cycle.
void BM_LoadParkAirportAndCalculate(benchmark::State& state) {
    // Called for its side effects: the data base, the settings and the clock. Its stands are not
    // used here.
    lf_airport();
    const fs::path folder = fs::temp_directory_path() / "vlmr_static_parking_load";
    fs::remove_all(folder);
    fs::create_directories(folder / "airports" / "my_thirdparty");
    const fs::path previous = fs::current_path();
    // The airport file is written by a relative path further down, so the working directory has to
    // change first.
    fs::current_path(folder);
    airportdata::ArchivedAirport archived;
    archived.code = "LSZH";
    archived.name = "Zurich Kloten";
    archived.altitudeFt = 1416;
    archived.qfReal = 62;
    archived.qfSoft = 35;
    for (int row = 0; row < kRows; ++row) {
        // Rows are named A to T; more than 26 would run past Z.
        archived.rows.push_back({std::string(1, static_cast<char>('A' + row)), 1, kColumns,
                                 47.45 + row * 0.00054, 8.55, 90.0, 60.0, 180.0, 25.0,
                                 airportdata::StandKind::gate});
    }
    archived.traffic[airportdata::StandKind::gate] = {
        12, 7, {{"DLH", "A320"}, {"SWR", "A321"}, {"BAW", "A319"}}};
    {
        std::ofstream out("airports/my_thirdparty/LSZH.xml", std::ios::binary | std::ios::trunc);
        out << airportdata::writeArchivedFileXml(archived);
    }
    gf_runAirportFetchesInlineForTests(true);
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_stands.clear();
        g_staticAircraft.clear();
        g_parkAirport.set({"LSZH", "ZRH", {47.45, 8.55}, 1416.0});
        state.ResumeTiming();
        // An empty result means success. SkipWithError does not leave the loop by itself, hence
        // the break, after which the clean-up below still runs.
        if (!gf_loadParkAirportStands().empty()) {
            state.SkipWithError("the airport file did not load");
            break;
        }
        gf_calculateStaticParking();
        requests = g_parkRequests.size();
    }
    gf_runAirportFetchesInlineForTests(false);
    // Left before the folder is deleted, since some systems refuse to remove the current
    // directory.
    fs::current_path(previous);
    fs::remove_all(folder);
    state.counters["stands"] = static_cast<double>(g_stands.size());
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_LoadParkAirportAndCalculate)->Unit(benchmark::kMillisecond);

// The floor: every option of every stand once, its bit of the current half-hour tested.
void BM_OptionSlotPassFloor(benchmark::State& state) {
    const Airport& airport = lf_airport();
    // Needed because the load benchmark leaves its own stands in g_stands. Once is enough, as the
    // loop only reads them.
    lf_restore(airport);
    for (auto _ : state) {
        std::int64_t set = 0;
        for (const Stand& stand : g_stands) {
            for (const StandOption& option : stand.options) {
                set += option.hh.test(static_cast<std::size_t>(kNow.slot)) ? 1 : 0;
            }
        }
        // Without this use of the sum the compiler could drop the whole pass.
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_OptionSlotPassFloor)->Unit(benchmark::kMillisecond);

}  // namespace
