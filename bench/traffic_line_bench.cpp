// processLine over a mix of traffic lines like a busy region gives: most lines become reports, many are
// out of range, on the ground away from the park airport or of an unwanted kind, a few are bad.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/traffic_radius.h"
#include "traffic/traffic_line.h"

// Counts the allocations of this program, to show that a dropped line allocates nothing.
namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// gcc sees the inlined free() of a pointer that came from operator new and warns, though both are ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using orv::processLine;

constexpr double kCentreLat = 51.47;
constexpr double kCentreLon = -0.45;

std::string line(std::mt19937& rng, int kind) {
    std::uniform_real_distribution<double> near(-0.4, 0.4);
    const double lat = kCentreLat + near(rng);
    const double lon = kCentreLon + near(rng);
    const auto hex = static_cast<unsigned>(4000000U + rng() % 1000000U);
    const int alt = 2000 + static_cast<int>(rng() % 36000);
    const char* types[] = {"A320", "B738", "B77W", "E190", "A359"};
    const char* type = types[rng() % 5];
    const std::string call = fmt::format("BAW{}", rng() % 1000);
    // hex, lat, lon, alt, vs, track, gs, callsign, type, reg, orig, dest, ts, source, tas, roll, heading, cat
    const auto make = [&](double la, double lo, int altitude, const char* gs, const char* cat, const char* tp,
                          const std::string& cs, const char* vs) {
        return fmt::format(
            "rt,{},{:.5f},{:.5f},{},{},0,{},{},{},{},G-EUUA,EGLL,KJFK,1718000000.5,0,x,adsb_icao,x,x,440,x,x,"
            "2.5,"
            "x,{},x,x,{}",
            hex, la, lo, altitude, vs, rng() % 360, gs, cs, tp, 1 + rng() % 359, cat);
    };
    switch (kind) {
        case 0:  // outside the radius
            return make(kCentreLat + 2.0, lon, alt, "450", "A3", type, call, "0");
        case 1:  // on the ground, far from the park airport
            return make(lat + 0.5, lon, 0, "12", "A3", type, call, "0");
        case 2:  // a vehicle category
            return make(lat, lon, 0, "20", "C1", "GRND", call, "0");
        case 3:  // bad vertical speed
            return make(lat, lon, alt, "450", "A3", type, call, "nan");
        case 4:  // tow
            return make(lat, lon, 0, "5", "A3", type, "TOW 12", "0");
        default:  // accepted
            return make(lat, lon, alt, "450", "A3", type, call, "-640");
    }
}

struct Mix {
    std::vector<std::string> texts;
    std::vector<std::vector<std::string_view>> fields;
};

// Kinds in proportion: 55 % accepted, 15 % out of range, 10 % ground away, 10 % vehicles, 5 % bad, 5 % tow.
Mix makeMix(bool droppedOnly) {
    std::mt19937 rng(42);
    const int kinds[20] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 1, 1, 2, 2, 3, 4};
    Mix mix;
    for (int i = 0; i < 2000; ++i) {
        int kind = kinds[i % 20];
        if (droppedOnly && kind == 9) {
            kind = static_cast<int>(rng() % 5);
        }
        mix.texts.push_back(line(rng, kind));
    }
    for (const std::string& t : mix.texts) {
        std::vector<std::string_view> f;
        orv::gf_splitTrafficLine(t, f);
        mix.fields.push_back(std::move(f));
    }
    return mix;
}

void setUp(orv::TrafficLineState& reader) {
    reader.setCentre({kCentreLat, kCentreLon});
    orv::g_trafficRadiusNm = 40.0;
    orv::g_parkAirport.set({"EGLL", "LHR", {kCentreLat, kCentreLon}, 83.0});
    orv::gf_setAcceptReports(true);
}

// The engine takes reports as they come; here the queue is emptied every 256 lines.
void drain() {
    const std::lock_guard lock(orv::g_reportMutex);
    orv::g_reportQueue.clear();
}

void BM_ProcessLineMix(benchmark::State& state) {
    const Mix mix = makeMix(false);
    orv::TrafficLineState reader;
    setUp(reader);
    std::size_t i = 0;
    std::size_t accepted = 0;
    for (auto _ : state) {
        const auto outcome = processLine(mix.fields[i], reader);
        accepted += outcome.result == orv::LineResult::Accepted ? 1 : 0;
        if (++i == mix.fields.size()) {
            i = 0;
        }
        if ((i & 255U) == 0) {
            drain();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["accepted_share"] =
        benchmark::Counter(static_cast<double>(accepted) / static_cast<double>(state.iterations()));
    drain();
}
BENCHMARK(BM_ProcessLineMix);

void BM_ProcessLineDroppedOnly(benchmark::State& state) {
    const Mix mix = makeMix(true);
    orv::TrafficLineState reader;
    setUp(reader);
    std::size_t i = 0;
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(processLine(mix.fields[i], reader));
        if (++i == mix.fields.size()) {
            i = 0;
        }
    }
    const std::size_t allocations = g_allocations.load() - before;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_line"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ProcessLineDroppedOnly);

// The reader's share on top: the split of the datagram into its field views.
void BM_SplitAndProcessLineMix(benchmark::State& state) {
    const Mix mix = makeMix(false);
    orv::TrafficLineState reader;
    setUp(reader);
    std::vector<std::string_view> fields;
    fields.reserve(64);
    std::size_t i = 0;
    for (auto _ : state) {
        orv::gf_splitTrafficLine(mix.texts[i], fields);
        benchmark::DoNotOptimize(processLine(fields, reader));
        if (++i == mix.texts.size()) {
            i = 0;
        }
        if ((i & 255U) == 0) {
            drain();
        }
    }
    state.SetItemsProcessed(state.iterations());
    drain();
}
BENCHMARK(BM_SplitAndProcessLineMix);

}  // namespace
