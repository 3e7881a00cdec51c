#pragma once
// The park airport's stands and aircraft on the bench: stands placed in metres around the airport, options
// of given days and slots, static and live aircraft records, and the clock of now fixed.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "core/day_slot.h"
#include "core/geodesy.h"
#include "core/random.h"
#include "core/settings.h"

namespace orv::test {

inline constexpr GeoPosition kParkAirportAt{47.458, 8.548};

// The position `northM` metres north and `eastM` metres east of the airport.
inline GeoPosition gf_metresFromAirport(double northM, double eastM) {
    const double metresPerDegree = kMetresPerNm * 60.0;
    return {kParkAirportAt.latitude + northM / metresPerDegree,
            kParkAirportAt.longitude +
                eastM / (metresPerDegree * std::cos(kParkAirportAt.latitude * kDegreesToRadians))};
}

inline double gf_metres(double nm) {
    return nm * kMetresPerNm;
}

// A UTC time of 2026 on the weekday (1 Monday .. 7 Sunday) and half-hour slot, 10 minutes into the slot.
inline std::time_t gf_timeAt(std::int32_t day, std::int32_t slot) {
    // Monday 2026-01-05 00:00:00 UTC.
    constexpr std::time_t kMonday = 1767571200;
    return kMonday + (day - 1) * 86400 + slot * 1800 + 600;
}

enum StandKind : std::uint8_t { kGate, kRamp, kCargoStand, kHelipad };

// An option of the given half-hours on a weekday (Monday unless said), real, of DLH A320 unless said.
class OptionSpec {
  public:
    explicit OptionSpec(std::vector<int> slots) : m_slots(std::move(slots)) {}
    OptionSpec& of(std::string airline, std::string type) {
        m_airline = std::move(airline);
        m_type = std::move(type);
        return *this;
    }
    OptionSpec& callsign(std::string callsign, std::string coupled = "") {
        m_callsign = std::move(callsign);
        m_coupled = std::move(coupled);
        return *this;
    }
    OptionSpec& reg(std::string registration) {
        m_registration = std::move(registration);
        return *this;
    }
    OptionSpec& on(std::int32_t day) {
        m_day = day;
        return *this;
    }
    OptionSpec& soft() {
        m_real = 0;
        return *this;
    }

    [[nodiscard]] StandOption build(std::int32_t ordinal) const {
        StandOption option;
        option.airl = m_airline;
        option.type = m_type;
        option.cs = m_callsign;
        option.coupledCs = m_coupled;
        option.reg = m_registration;
        option.day = m_day;
        option.real = m_real;
        option.fromFile = 1;
        option.ordinal = ordinal;
        for (const int slot : m_slots) {
            option.hh.set(static_cast<std::size_t>(slot));
        }
        return option;
    }

  private:
    std::vector<int> m_slots;
    std::string m_airline = "DLH";
    std::string m_type = "A320";
    std::string m_callsign;
    std::string m_coupled;
    std::string m_registration;
    std::int32_t m_day = 1;
    std::int32_t m_real = 1;
};

inline OptionSpec opt(std::vector<int> slots) {
    return OptionSpec(std::move(slots));
}

// Generic liveries of the types the parking tests park.
inline constexpr const char* kParkingLiveries = R"(<?xml version="1.0"?>
<meta>
	<info name="author" value="Velmora_P3D" />
	<info name="version" value="1.0.0" />
	<info name="date" value="Jan 1, 2025" />
</meta>
<liveries>
	<liv airl="ZZZ" type="A320" title="Parking A320 House" />
	<liv airl="ZZZ" type="B744" title="Parking B744 House" />
	<liv airl="ZZZ" type="C172" title="Parking C172 House" />
</liveries>
)";

class ParkingTest : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        useDbase();
        gf_resetUserAircraft();
        RANDOM.set(false);
        gf_seedRandomForTests(7);
        g_stands.reserve(kStandRoom);
        // References to the records a test adds stay valid while it adds more.
        g_liveAircraft.reserve(kAircraftRoom);
        g_staticAircraft.reserve(kAircraftRoom);
        g_userOnGround.store(true);
        setParkAirport("LSZH");
        setNow(1, 20);
    }

    void TearDown() override {
        if (m_liveriesInstalled) {
            gf_resetLiveries();
        }
        gf_setClockSourceForTests(nullptr);
        gf_resetUserAircraft();
        gf_resetFleet();
        AirportsTest::TearDown();
    }

    // Now is this weekday and half-hour, for the clock and for the main loop's stamp.
    static void setNow(std::int32_t day, std::int32_t slot) {
        const std::time_t at = gf_timeAt(day, slot);
        gf_setClockSourceForTests([at] { return at; });
        g_nowDaySlot.store({day, slot});
    }

    // A stand numbered by its place in the list; room is reserved, so references stay valid.
    static Stand& addStand(const std::string& id, GeoPosition at, double radiusM, StandKind kind = kGate,
                           double headingRad = 0.0) {
        if (g_stands.size() >= kStandRoom) {
            throw std::length_error("more stands than the fixture holds");
        }
        g_stands.emplace_back(id, std::vector<StandOption>{}, at.latitude, at.longitude, headingRad, radiusM,
                              kind == kCargoStand, kind == kRamp, kind == kHelipad);
        Stand& stand = g_stands.back();
        stand.number = static_cast<std::int32_t>(g_stands.size());
        return stand;
    }

    static StandOption& addOption(Stand& stand, const OptionSpec& spec) {
        stand.options.push_back(spec.build(stand.options.empty() ? 1 : stand.options.back().ordinal + 1));
        return stand.options.back();
    }

    // Marks each pair of stands in the list neighbours of each other.
    static void makeNeighbours(std::initializer_list<std::pair<std::int32_t, std::int32_t>> pairs) {
        for (const auto& [a, b] : pairs) {
            g_stands[static_cast<std::size_t>(a - 1)].neighbours.push_back(b);
            g_stands[static_cast<std::size_t>(b - 1)].neighbours.push_back(a);
        }
    }

    static AircraftSpec spec(const std::string& airline, const std::string& type, const std::string& callsign,
                             const std::string& registration = "") {
        AircraftIdentity identity;
        identity.airline = airline;
        identity.type = type;
        identity.callsign = callsign;
        identity.registration = registration;
        return AircraftSpec(std::move(identity));
    }

    // A static aircraft on the stand, in the simulator unless told otherwise.
    static StaticAircraft& addStatic(const std::string& callsign, const Stand& stand,
                                     const std::string& airline = "DLH", const std::string& type = "A320",
                                     DaySlot arrival = {1, 20}, StaticState state = StaticState::InSim) {
        AircraftSpec s = spec(airline, type, callsign);
        s.key = static_cast<AircraftKey>(g_staticAircraft.size() + 1);
        StaticAircraft parked(std::move(s), stand.number, stand.lat, stand.lon, stand.heading, stand.cargo);
        parked.arrival = arrival;
        parked.state = static_cast<std::int32_t>(state);
        parked.objectId = state == StaticState::InSim ? 5000 + parked.key : 0;
        g_staticAircraft.push_back(std::move(parked));
        return g_staticAircraft.back();
    }

    // A live aircraft in the simulator in the phase, on the stand (0: none).
    static LiveAircraft& addLive(const std::string& callsign, AircraftKey key, std::int32_t standNumber,
                                 LivePhase phase, const std::string& type = "A320",
                                 const std::string& registration = "") {
        PositionSample sample;
        const Stand* stand = gf_findStandByNumber(standNumber);
        sample.lat = stand != nullptr ? stand->lat : kParkAirportAt.latitude;
        sample.lon = stand != nullptr ? stand->lon : kParkAirportAt.longitude;
        AircraftSpec s = spec("SWR", type, callsign, registration);
        s.key = key;
        LiveAircraft live(sample, std::move(s), 0.0);
        live.standId = standNumber;
        live.phase = phase;
        live.onGround = true;
        live.state = static_cast<std::int32_t>(StaticState::InSim);
        live.objectId = key;
        live.parkedSince = gf_clockHundredNs();
        g_liveAircraft.push_back(std::move(live));
        return g_liveAircraft.back();
    }

    static std::vector<std::string> requestedStands() {
        std::vector<std::string> ids;
        for (const ParkRequest& request : g_parkRequests) {
            ids.push_back(gf_standLabel(request.standNumber));
        }
        return ids;
    }

    // The liveries the static matcher chooses from (a start-up's reading of the livery cache).
    void installLiveries() {
        std::filesystem::create_directories("output");
        writeFile("output/LiveriesScanned.xml", kParkingLiveries);
        gf_resetLiveries();
        gf_liveriesScan(false);
        m_liveriesInstalled = true;
    }

    static constexpr std::size_t kStandRoom = 600;
    static constexpr std::size_t kAircraftRoom = 64;
    bool m_liveriesInstalled = false;
};

}  // namespace orv::test
