// The whole engine tick with a fleet of live aircraft in the simulator model, every aircraft reporting once
// a second as RealTraffic does: the simulator's messages, the step of every aircraft, the intake of the
// reports that arrived (about 10 a tick at 1,000 aircraft), the creation request and the range and user
// requests. The fleet is built by the engine itself (one creation every 50 ticks) before the measurement;
// the reader's queueing and the model's frames stand for other threads and are not timed. Beside the mean,
// the 99th percentile and the longest tick, the intake: the report queue just before each tick and the age
// of the oldest report the tick found waiting (ticks since it was queued).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "core/download/download.h"
#include "core/geodesy.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/sim_calls.h"
#include "traffic/engine_harness.h"
#include "traffic/services.h"

namespace {

using namespace orv;

constexpr std::int64_t kReportPeriodTicks = 100;    // once a second
constexpr std::int64_t kMeasuredTicks = 6000;       // one minute of traffic
constexpr std::int64_t kStaggerTicks = 50;          // new aircraft as fast as they can be created
constexpr std::int64_t kSettleTicks = 3000 + 1000;  // the 30-s delay, the hand-off and the set-up

// One aircraft of the made-up traffic: where it is and how it moves; it reports once a second.
struct Mover {
    AircraftKey key = 0;
    std::string callsign;
    GeoPosition at;
    double courseDeg = 0.0;
    double speedKt = 0.0;
    double altitudeFt = 0.0;
    double verticalFpm = 0.0;
    std::int64_t firstReport = 0;
    double turnDegPerReport = 0.0;

    void advance(double seconds) {
        at = gf_destinationPoint(at, courseDeg * kDegreesToRadians, speedKt * seconds / 3600.0 * kFeetPerNm);
        courseDeg = std::fmod(courseDeg + turnDegPerReport + 360.0, 360.0);
        if (altitudeFt > 0.0) {
            altitudeFt = std::max(1000.0, altitudeFt + verticalFpm * seconds / 60.0);
        }
    }

    TrafficReport report(std::int64_t tick) const {
        TrafficReport r;
        r.hexId = key;
        r.callsign = callsign;
        r.type = "A320";
        r.reportTime = 1.7e9 + static_cast<double>(tick) / 100.0;
        r.sample.lat = at.latitude;
        r.sample.lon = at.longitude;
        r.sample.altitude = altitudeFt;
        r.sample.airborne = altitudeFt > 0.0;
        r.sample.groundSpeed = speedKt;
        r.sample.trueAirspeed = speedKt;
        r.sample.track = courseDeg;
        r.sample.verticalSpeed = altitudeFt > 0.0 ? verticalFpm : 0.0;
        r.sample.dueTick = tick + kReportDelayTicks;
        return r;
    }
};

// Cruising (6 in 10), climbing or descending (2), taxiing in turns (2), around one region.
std::vector<Mover> lf_traffic(std::size_t n, std::int64_t start) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> spread(-0.5, 0.5);
    std::uniform_real_distribution<double> course(0.0, 360.0);
    std::uniform_int_distribution<std::int64_t> phase(0, kReportPeriodTicks - 1);
    std::vector<Mover> movers;
    for (std::size_t i = 0; i < n; ++i) {
        Mover m;
        m.key = static_cast<AircraftKey>(6000000 + i);
        m.callsign = fmt::format("B{:04}", i);
        m.at = {47.4 + spread(rng), 8.5 + spread(rng)};
        m.courseDeg = course(rng);
        // Its reports come at a moment of the second of its own, as RealTraffic's do.
        m.firstReport = start + static_cast<std::int64_t>(i) * kStaggerTicks + phase(rng);
        switch (i % 10) {
            case 6:
            case 7:
                m.speedKt = 250.0;
                m.altitudeFt = 8000.0;
                m.verticalFpm = i % 2 == 0 ? 1500.0 : -1500.0;
                break;
            case 8:
            case 9:
                m.speedKt = 15.0;
                m.turnDegPerReport = 3.0;
                break;
            default:
                m.speedKt = 450.0;
                m.altitudeFt = 36000.0;
                break;
        }
        movers.push_back(m);
    }
    return movers;
}

// The installed liveries: one generic A320 livery read from a livery cache, as a start-up without a rescan
// reads it, so that every aircraft of the made-up traffic has a title to be created with.
bool lf_installLiveries() {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path work = fs::temp_directory_path() / fmt::format("vlmr-engine-tick-{}", ::getpid());
    fs::create_directories(work / "output");
    fs::create_directories(work / "site");  // no registration-code package: none is used
    std::ofstream(work / "output" / "LiveriesScanned.xml") << R"(<?xml version="1.0"?>
<meta>
	<info name="author" value="Velmora_P3D" />
	<info name="version" value="1.0.0" />
	<info name="date" value="Jan 1, 2025" />
</meta>
<liveries>
	<liv airl="ZZZ" type="A320" title="Velmora A320 House" />
</liveries>
)";
    fs::current_path(work);
    gf_useDownloadSiteFolder(work / "site");
    gf_liveriesScan(false);
    gf_resetDownloadSiteForTests();
    fs::current_path(before);
    fs::remove_all(work);
    return true;
}

double lf_percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

void BM_TrafficTick(benchmark::State& state) {
    static const bool dbaseRead = (gf_readDbaseFile(VLMR_SAMPLE_DBASE_XML), true);
    static const bool liveriesInstalled = lf_installLiveries();
    benchmark::DoNotOptimize(dbaseRead);
    benchmark::DoNotOptimize(liveriesInstalled);
    LOG.set(false);
    RANDOM.set(false);
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        gf_resetTraffic();
        gf_reserveTrafficContainers();
        test::EngineSimModel model(0.0);
        gf_installEngineSimCalls(&model);
        const std::int64_t start = g_tick.load();
        std::vector<Mover> movers = lf_traffic(n, start);
        const std::int64_t measureFrom = start + static_cast<std::int64_t>(n) * kStaggerTicks + kSettleTicks;
        const std::int64_t measureTo = measureFrom + kMeasuredTicks;
        std::vector<double> tickUs;
        tickUs.reserve(static_cast<std::size_t>(kMeasuredTicks));
        std::size_t longestQueue = 0;
        std::int64_t oldestAge = 0;
        double queueSum = 0.0;
        std::size_t inSim = 0;
        for (std::int64_t tick = start; tick < measureTo; tick = g_tick.load()) {
            // The traffic reader: the reports of this tick queued.
            {
                const std::lock_guard lock(g_reportMutex);
                for (Mover& m : movers) {
                    if (tick >= m.firstReport && (tick - m.firstReport) % kReportPeriodTicks == 0) {
                        g_reportQueue.push_back(m.report(tick));
                        m.advance(static_cast<double>(kReportPeriodTicks) / 100.0);
                    }
                }
                if (tick >= measureFrom) {
                    longestQueue = std::max(longestQueue, g_reportQueue.size());
                    queueSum += static_cast<double>(g_reportQueue.size());
                    if (!g_reportQueue.empty()) {
                        const std::int64_t queued = g_reportQueue.front().sample.dueTick - kReportDelayTicks;
                        oldestAge = std::max(oldestAge, tick - queued);
                    }
                }
            }
            const auto t0 = std::chrono::steady_clock::now();
            gf_trafficTick();
            const auto t1 = std::chrono::steady_clock::now();
            if (tick >= measureFrom) {
                tickUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            }
            if (g_tick.load() % 3 == 0) {
                model.frame();
                model.dispatch();
            }
        }
        inSim = static_cast<std::size_t>(
            std::count_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                          [](const LiveAircraft& a) { return a.inState(StaticState::InSim); }));
        double sum = 0.0;
        for (const double us : tickUs) {
            sum += us;
        }
        state.SetIterationTime(sum / 1e6);
        state.counters["inSim"] = static_cast<double>(inSim);
        state.counters["meanUs"] = sum / static_cast<double>(tickUs.size());
        state.counters["p99Us"] = lf_percentile(tickUs, 0.99);
        state.counters["maxUs"] = lf_percentile(tickUs, 1.0);
        state.counters["queueMean"] = queueSum / static_cast<double>(kMeasuredTicks);
        state.counters["queueMax"] = static_cast<double>(longestQueue);
        state.counters["oldestAgeTicks"] = static_cast<double>(oldestAge);
        gf_installEngineSimCalls(nullptr);
        gf_resetTraffic();
        // Beyond the simulator's limit the others only report: the intake drops their new hex ids.
        const std::size_t shown = std::min(n, kMaxLiveAircraft);
        if (inSim < shown) {
            // Fewer aircraft than asked for were measured: the figures would flatter the tick.
            state.SkipWithError(fmt::format("only {} of {} aircraft in the simulator", inSim, shown).c_str());
        }
    }
}
BENCHMARK(BM_TrafficTick)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
