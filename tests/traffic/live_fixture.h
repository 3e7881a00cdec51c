#pragma once
// Single live aircraft on the bench: samples and records built by hand, the ticks advanced by the test, the
// commands read back from the simulator queue. For the movement's rules one at a time; whole tracks go
// through the engine harness instead.
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/geodesy.h"
#include "core/random.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/movement.h"
#include "traffic/engine/sim_calls.h"
#include "traffic/engine_harness.h"
#include "traffic/traffic_fixture.h"

namespace orv::test {

inline constexpr GeoPosition kHere{47.0, 8.0};
inline constexpr AircraftKey kTestKey = 4100001;
inline constexpr std::uint32_t kTestObject = 1001;

inline GeoPosition gf_ahead(const GeoPosition& from, double courseDeg, double nm) {
    return gf_destinationPoint(from, courseDeg * kDegreesToRadians, nm * kFeetPerNm);
}

inline double lf_metresToNm(double metres) {
    return metres / kMetresPerNm;
}

// A stand "B<number>" of 0.02 nm radius at the end of g_stands.
// Tests hold the returned reference while they add further stands, so the list is given room for
// every stand a test adds before the first one goes in: no later push moves the earlier stands.
inline constexpr std::size_t kFixtureStandRoom = 256;

inline Stand& lf_addStand(std::int32_t number, const GeoPosition& at, double headingRad) {
    if (g_stands.empty())
        g_stands.reserve(kFixtureStandRoom);
    if (g_stands.size() >= g_stands.capacity())
        throw std::length_error("a test adds more stands than the fixture holds");
    Stand stand;
    stand.id = "B" + std::to_string(number);
    stand.number = number;
    stand.lat = at.latitude;
    stand.lon = at.longitude;
    stand.heading = headingRad;
    stand.radius = 0.02;
    g_stands.push_back(stand);
    return g_stands.back();
}

inline PositionSample gf_groundSample(const GeoPosition& at, double groundSpeedKt, std::int64_t dueTick) {
    PositionSample s;
    s.lat = at.latitude;
    s.lon = at.longitude;
    s.groundSpeed = groundSpeedKt;
    s.trueAirspeed = groundSpeedKt;
    s.dueTick = dueTick;
    return s;
}

inline PositionSample gf_airSample(const GeoPosition& at, double altitudeFt, double groundSpeedKt,
                                   double verticalFpm, std::int64_t dueTick) {
    PositionSample s = gf_groundSample(at, groundSpeedKt, dueTick);
    s.altitude = altitudeFt;
    s.airborne = altitudeFt > 0.0;
    s.verticalSpeed = verticalFpm;
    return s;
}

// The SimConnect calls the engine makes itself, recorded.
class RecordedSimCalls final : public EngineSimCalls {
  public:
    platform::simconnect::Result setSpoilersThrottles(std::uint32_t objectId,
                                                      const SpoilersThrottles& values) override {
        sets.push_back({objectId, values});
        return platform::simconnect::kOk;
    }
    platform::simconnect::Result requestAircraftInRange(std::uint32_t /*radiusM*/) override {
        return platform::simconnect::kOk;
    }
    platform::simconnect::Result requestStaticCg(std::uint32_t /*objectId*/) override {
        return platform::simconnect::kOk;
    }
    platform::simconnect::Result toggleAllLights(std::uint32_t /*objectId*/) override {
        return platform::simconnect::kOk;
    }
    platform::simconnect::Result setFlightPlan(std::uint32_t /*objectId*/,
                                               std::string_view /*planPath*/) override {
        return platform::simconnect::kOk;
    }
    platform::simconnect::Result requestUserPosition() override { return platform::simconnect::kOk; }
    std::vector<std::pair<std::uint32_t, SpoilersThrottles>> sets;
};

class LiveAircraftTest : public TrafficTest {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        g_twinCheckKeys.clear();
        gf_seedRandomForTests(97);
        gf_installEngineSimCalls(&m_calls);
    }
    void TearDown() override {
        gf_installEngineSimCalls(nullptr);
        TrafficTest::TearDown();
    }

  public:
    static std::int64_t now() { return g_tick.load(); }

    // An aircraft in the simulator at the first sample, the other samples queued behind it. On the ground
    // when the first sample is, with an 8-ft static CG and a 0.7-degree static pitch.
    static LiveAircraft aircraft(const std::string& type, const std::vector<PositionSample>& samples) {
        AircraftIdentity identity;
        identity.airline = "SWR";
        identity.type = type;
        identity.callsign = "SWR1";
        identity.registration = "HB-JLA";
        AircraftSpec spec(std::move(identity));
        spec.key = kTestKey;
        gf_applyMotionValues(spec);
        LiveAircraft a(samples.front(), std::move(spec), 0.0);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            a.samples.push_back(samples[i]);
        }
        a.objectId = kTestObject;
        a.state = static_cast<std::int32_t>(StaticState::InSim);
        a.lat = samples.front().lat;
        a.lon = samples.front().lon;
        a.altitude = samples.front().altitude;
        a.onGround = !samples.front().airborne;
        a.phase = a.onGround ? kPhaseTaxi : kPhaseAirborne;
        a.staticCgFt = 8.0;
        a.staticPitch = 0.7 * kDegreesToRadians;
        a.heading = samples.size() > 1
                        ? gf_initialBearing(lf_positionOf(samples[0]), lf_positionOf(samples[1]))
                        : 0.0;
        return a;
    }

    // One tick of the engine's step for this aircraft alone, then the tick counter moves on.
    static void step(LiveAircraft& a) {
        if (a.inState(StaticState::InSim) && (a.samples.empty() || now() >= a.samples.front().dueTick)) {
            nextPosMain(a);
        }
        if (a.inState(StaticState::InSim) && !a.samples.empty() && !a.samples.front().stationary) {
            a.integrateTick();
        }
        g_tick.fetch_add(1);
    }
    static void steps(LiveAircraft& a, std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i) {
            step(a);
        }
    }

    // The commands queued since the last call.
    static std::vector<EventCommand> takeEvents() {
        const std::lock_guard lock(g_simConnectMutex);
        std::vector<EventCommand> events;
        events.swap(g_simEvents);
        return events;
    }
    static std::vector<std::uint32_t> dataOf(const std::vector<EventCommand>& events, std::int32_t eventId) {
        std::vector<std::uint32_t> out;
        for (const EventCommand& e : events) {
            if (e.eventId == eventId) {
                out.push_back(e.data);
            }
        }
        return out;
    }
    static std::vector<std::pair<std::int32_t, std::uint32_t>> lightsOf(
        const std::vector<EventCommand>& events) {
        std::vector<std::pair<std::int32_t, std::uint32_t>> out;
        for (const EventCommand& e : events) {
            if (e.eventId >= kBeaconLightsSet && e.eventId <= kLogoLightsSet) {
                out.emplace_back(e.eventId, e.data);
            }
        }
        return out;
    }

  protected:
    RecordedSimCalls m_calls;
};

}  // namespace orv::test
