// One engine step of many live aircraft in the simulator, mixed as a busy region around an airport gives:
// cruising, climbing, flaring, taxiing through curves and holding. Beside it, the floor: only the positions
// copied into the send buffer, which every step must do whatever the movement costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/geodesy.h"
#include "core/settings.h"
#include "traffic/engine/engine.h"

namespace {

using namespace orv;

// Steps run before the fleet and the clock are put back to their start. The shortest first segment
// below is the taxi one of 2400 ticks, so no moving aircraft reaches its next sample while
// measured. A shorter segment in the mix must stay above this value.
constexpr std::int32_t kRestoreTicks = 1000;  // well inside every segment set up below

// Altitude alone decides between air and ground: anything above 0 ft is airborne, exactly 0 is on
// the ground. Ground speed and true airspeed are the same, so there is no wind.
PositionSample lf_sample(const GeoPosition& at, double altitudeFt, double speedKt, double verticalFpm,
                         std::int64_t dueTick) {
    PositionSample s;
    s.lat = at.latitude;
    s.lon = at.longitude;
    s.altitude = altitudeFt;
    s.airborne = altitudeFt > 0.0;
    s.groundSpeed = speedKt;
    s.trueAirspeed = speedKt;
    s.verticalSpeed = verticalFpm;
    s.dueTick = dueTick;
    return s;
}

// Takes degrees and nautical miles and converts them to the radians and feet that
// gf_destinationPoint works in.
GeoPosition lf_ahead(const GeoPosition& from, double courseDeg, double nm) {
    return gf_destinationPoint(from, courseDeg * kDegreesToRadians, nm * kFeetPerNm);
}

// Builds an aircraft that is already in the simulator, without going through creation. It needs at
// least two samples: the first gives the current position, and the heading is the bearing from the
// first to the second.
LiveAircraft lf_aircraft(AircraftKey key, const std::vector<PositionSample>& samples) {
    AircraftIdentity identity;
    identity.type = "A320";
    identity.callsign = "BNCH";
    AircraftSpec spec(std::move(identity));
    spec.key = key;
    gf_applyMotionValues(spec);
    LiveAircraft a(samples.front(), std::move(spec), 0.0);
    // Starts at 1 because the constructor has already been given the first sample.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        a.samples.push_back(samples[i]);
    }
    a.objectId = 1000 + key;
    a.state = static_cast<std::int32_t>(StaticState::InSim);
    a.lat = samples.front().lat;
    a.lon = samples.front().lon;
    a.altitude = samples.front().altitude;
    a.onGround = !samples.front().airborne;
    a.phase = a.onGround ? kPhaseTaxi : kPhaseAirborne;
    a.staticCgFt = 8.0;
    a.heading = gf_initialBearing({samples[0].lat, samples[0].lon}, {samples[1].lat, samples[1].lon});
    a.lowLightsSet = a.highLightsSet = true;
    return a;
}

// n aircraft, each with its segment already set up and lasting well beyond kRestoreTicks.
std::vector<LiveAircraft> lf_fleet(std::size_t n) {
    // The fixed seed gives the same fleet for a given n in every run, so the step and its floor
    // work on the same positions.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> spread(-0.3, 0.3);
    std::uniform_real_distribution<double> course(0.0, 360.0);
    const std::int64_t now = g_tick.load();
    std::vector<LiveAircraft> fleet;
    fleet.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Braces evaluate from left to right, so latitude takes the first draw and longitude the
        // second.
        const GeoPosition at{47.4 + spread(rng), 8.5 + spread(rng)};
        const double c = course(rng);
        const auto key = static_cast<AircraftKey>(5000000 + i);
        LiveAircraft a;
        // Of every 20 aircraft 6 cruise, 4 climb, 2 flare, 5 taxi and 3 hold; 100 aircraft give
        // 30, 20, 10, 25 and 15.
        switch (i % 20) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:  // cruising
                // Distances match speed and time at 100 ticks a second: 450 kt for 5000 ticks, or
                // 50 s, is 6.25 nm. The third point is laid off from the start, not from the
                // second, so the track bends by about 38 degrees there, not 20.
                a = lf_aircraft(key,
                                {lf_sample(at, 35000.0, 450.0, 0.0, now),
                                 lf_sample(lf_ahead(at, c, 6.25), 35000.0, 450.0, 0.0, now + 5000),
                                 lf_sample(lf_ahead(at, c + 20.0, 12.5), 35000.0, 450.0, 0.0, now + 10000)});
                break;
            case 6:
            case 7:
            case 8:
            case 9:  // climbing
                a = lf_aircraft(key, {lf_sample(at, 6000.0, 250.0, 2000.0, now),
                                      lf_sample(lf_ahead(at, c, 3.47), 7700.0, 250.0, 2000.0, now + 5000),
                                      lf_sample(lf_ahead(at, c, 6.94), 9400.0, 250.0, 2000.0, now + 10000)});
                break;
            case 10:
            case 11:  // flaring
                a = lf_aircraft(key, {lf_sample(at, 1430.0, 130.0, -700.0, now),
                                      lf_sample(lf_ahead(at, c, 1.8), 0.0, 120.0, 0.0, now + 5000),
                                      lf_sample(lf_ahead(at, c, 3.4), 0.0, 100.0, 0.0, now + 10000)});
                a.approaching = true;
                a.agl = 30.0;
                break;
            case 12:
            case 13:
            case 14:
            case 15:
            case 16: {  // taxiing through a curve
                const GeoPosition corner = lf_ahead(at, c, 0.1);
                a = lf_aircraft(
                    key, {lf_sample(at, 0.0, 15.0, 0.0, now), lf_sample(corner, 0.0, 15.0, 0.0, now + 2400),
                          lf_sample(lf_ahead(corner, c + 40.0, 0.1), 0.0, 15.0, 0.0, now + 4800)});
                break;
            }
            default: {  // holding where the reports stopped
                PositionSample hold = lf_sample(at, 0.0, 0.0, 0.0, now + 100000);
                hold.stationary = true;
                a = lf_aircraft(key, {lf_sample(at, 0.0, 0.0, 0.0, now), hold});
                a.holding = true;
                break;
            }
        }
        // Comes after the flags set by hand above, and outside the measured time, so that each
        // restored copy already carries its result.
        nextPosMain(a);
        fleet.push_back(std::move(a));
    }
    return fleet;
}

void BM_EngineStep(benchmark::State& state) {
    LOG.set(false);
    const std::vector<LiveAircraft> fleet = lf_fleet(static_cast<std::size_t>(state.range(0)));
    const std::int64_t start = g_tick.load();
    g_liveAircraft = fleet;
    for (auto _ : state) {
        if (g_tick.load() - start >= kRestoreTicks) {
            state.PauseTiming();
            // Aircraft and clock go back together, since the due ticks in the samples count from
            // start. The copying is kept out of the measured time.
            g_liveAircraft = fleet;
            g_tick = start;
            state.ResumeTiming();
        }
        lf_advanceLiveAircraft();
        g_tick.fetch_add(1);
    }
    state.counters["aircraft"] = static_cast<double>(g_liveAircraft.size());
    // One item is one aircraft moved by one step, which makes the rates of different fleet sizes
    // comparable.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    g_liveAircraft.clear();
}
BENCHMARK(BM_EngineStep)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The floor: the positions of the same aircraft into the fill buffer and the buffers handed over.
void BM_PositionBatchOnly(benchmark::State& state) {
    const std::vector<LiveAircraft> fleet = lf_fleet(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const LiveAircraft& a : fleet) {
            // The braces fill the entry by position, so the order of these values must follow the
            // entry's fields.
            g_simPositionFill->push_back({a.lat, a.lon, a.pitch, a.bank, a.heading, a.altitude,
                                          a.verticalSpeed, a.trueAirspeed, a.objectId});
        }
        gf_swapPositionBuffers();
        benchmark::DoNotOptimize(g_simPositionFill);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PositionBatchOnly)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
