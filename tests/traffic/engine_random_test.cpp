// Seeded random tracks through the engine, a few hundred in batches, with the invariants of every tick
// checked by the harness: whatever the data, the engine keeps every value finite and in range, never jumps,
// never overshoots a straight segment, keeps aircraft on the ground at the ground and the flare in its
// pitch limit.
#include <random>

#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/settings.h"
#include "traffic/engine_fixture.h"

namespace orv::test {
namespace {

constexpr int kBatches = 10;
constexpr int kTracksPerBatch = 25;
// The 30-s delay, up to 40 s of data and the first of the dead reckoning or holding.
constexpr std::int32_t kTicksPerBatch = 9000;
constexpr double kElevationFt = 500.0;

class EngineRandomTest : public EngineTest {
  protected:
    void SetUp() override {
        m_elevationFt = kElevationFt;
        EngineTest::SetUp();
        MAX_HOLDING_MINUTES.set(1);
    }

    // A stand where a track starts or ends, facing a random way.
    void addStand(const GeoPosition& at, std::mt19937& rng) {
        Stand stand;
        stand.number = static_cast<std::int32_t>(g_stands.size()) + 1;
        stand.id = "R" + std::to_string(stand.number);
        stand.lat = at.latitude;
        stand.lon = at.longitude;
        stand.heading = std::uniform_real_distribution<double>(0.0, kTwoPi)(rng);
        stand.radius = std::uniform_real_distribution<double>(0.01, 0.03)(rng);
        g_stands.push_back(stand);
    }

    TrackBuilder randomTrack(AircraftKey key, std::mt19937& rng) {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
        static const char* const kTypes[] = {"A320", "B744", "C172", "CL60", "EC35", "F16"};
        TrackBuilder track(key, "RND" + std::to_string(key % 10000), kTypes[rng() % 6]);

        // Mostly around the park airport; some across the antimeridian, some far north.
        GeoPosition start{between(47.3, 47.6), between(8.3, 8.8)};
        const double where = unit(rng);
        if (where < 0.08) {
            start = {between(-20.0, 20.0), between(179.9, 180.0)};
        } else if (where < 0.12) {
            start = {between(80.0, 85.0), between(-179.0, 179.0)};
        }
        const bool ground = unit(rng) < 0.5;
        const double course = between(0.0, 360.0);
        track.groundElevation(kElevationFt)
            .startAt(start, course, ground ? 0.0 : between(1000.0, 40000.0))
            .every(between(1.0, 8.0));
        if (unit(rng) < 0.5) {
            track.jitter(ground ? between(0.0, 5.0) : between(0.0, 60.0), static_cast<std::uint32_t>(rng()));
        }
        if (unit(rng) < 0.3) {
            track.repeatEvery(2 + static_cast<int>(rng() % 4));
        }
        if (ground && unit(rng) < 0.3) {
            addStand(start, rng);
            track.stop(between(10.0, 25.0));
        }

        const int legs = 2 + static_cast<int>(rng() % 5);
        for (int leg = 0; leg < legs; ++leg) {
            const double seconds = between(3.0, 12.0);
            const double pick = unit(rng);
            if (pick < 0.15) {
                track.stop(seconds);
                continue;
            }
            const double newCourse = unit(rng) < 0.5 ? course : between(0.0, 360.0);
            if (ground) {
                const double speed = unit(rng) < 0.15 ? between(40.0, 180.0) : between(0.0, 35.0);
                // Now and then a take-off.
                const bool takeOff = speed > 140.0 && unit(rng) < 0.5;
                track.straight(
                    seconds, speed, newCourse,
                    takeOff ? std::optional<double>(kElevationFt + 1500.0) : std::optional<double>(0.0));
            } else {
                // Now and then a landing.
                const bool landing = leg == legs - 1 && unit(rng) < 0.3;
                track.straight(
                    seconds, landing ? between(60.0, 150.0) : between(0.0, 500.0), newCourse,
                    landing ? std::optional<double>(0.0) : std::optional<double>(between(0.0, 40000.0)));
            }
        }
        if (ground && unit(rng) < 0.3) {
            track.straight(5.0, 2.0);
            addStand(track.position(), rng);
            track.stop(between(10.0, 25.0));
        }
        return track;
    }
};

TEST_F(EngineRandomTest, InvariantsHoldOverRandomTracks) {
    std::mt19937 rng(424242);
    g_parkAirport.set({"LSZH", "ZRH", {47.45, 8.55}, kElevationFt});
    g_parkAirportLoaded = true;
    AircraftKey key = 5000000;
    for (int batch = 0; batch < kBatches; ++batch) {
        for (int i = 0; i < kTracksPerBatch; ++i) {
            m_engine->add(randomTrack(++key, rng), static_cast<std::int32_t>(rng() % 1000));
        }
        m_engine->run(kTicksPerBatch);
        ASSERT_TRUE(m_engine->observer().violations().empty()) << "batch " << batch;
        // The next batch starts without the aircraft still parked, holding or dead-reckoning; whatever
        // state they were in, they leave nothing behind.
        ASSERT_TRUE(m_engine->endTraffic()) << "batch " << batch << ": " << g_liveAircraft.size() << " left";
    }
    // The tracks did take every road: push-backs and pull-outs, parking at stands, take-offs and landings.
    int counts[8][8] = {};
    for (const PhaseChange& c : m_engine->observer().phaseChanges()) {
        ++counts[c.from][c.to];
    }
    EXPECT_GT(counts[kPhaseParked][kPhasePushBack], 0);
    EXPECT_GT(counts[kPhaseParked][kPhaseTaxi], 0);
    EXPECT_GT(counts[kPhaseToStand][kPhaseParked], 0);
    EXPECT_GT(counts[kPhaseTaxi][kPhaseTakeOff], 0);
    EXPECT_GT(counts[kPhaseAirborne][kPhaseTaxi], 0);
    // The tracks did fly: every one was checked over many ticks in the simulator.
    EXPECT_GT(m_engine->observer().checkedAircraftTicks(), std::int64_t{kBatches} * kTracksPerBatch * 5000);
}

}  // namespace
}  // namespace orv::test
