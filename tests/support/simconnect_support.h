#pragma once
// A stand-in simulator on a socket of the test's own, SimConnect clients of it, and copies of the messages
// they were handed, for the tests of the client and the simulator.
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/simconnect/local_socket.h"
#include "platform/simconnect/simconnect.h"
#include "simulator/simulator.h"
#include "support/simconnect_messages.h"
#include "support/temp_dir.h"

namespace orv::test {

namespace sc = orv::platform::simconnect;

// 1 March 2028, 12:00:00 UTC: day 61 of a leap year.
inline constexpr std::int64_t kStartUtc = 1'835'524'800;
inline constexpr const char* kKnownTitle = "Velmora Test Jet";

// Reads what is left on a socket; the peer must have closed it (a read times out after 2 s).
inline void expectEndOfStream(int fd) {
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(got, 0);
}

class SimConnectTest : public ::testing::Test {
  protected:
    ~SimConnectTest() override {
        for (const auto handle : m_handles) {
            sc::SimConnect_Close(handle);
        }
        sc::setServerSocketPath({});
    }

    // Options for a quiet world: fixed clock, user parked, one known title.
    [[nodiscard]] simulator::SimulatorOptions options() const {
        simulator::SimulatorOptions o;
        o.socketPath = m_socket;
        o.world.startUtcSeconds = kStartUtc;
        o.world.script.clear();
        o.world.knownTitles = std::vector<std::string>{kKnownTitle};
        return o;
    }
    void start(simulator::SimulatorOptions o) {
        m_sim = std::make_unique<simulator::Simulator>(std::move(o));
        sc::setServerSocketPath(m_socket);
    }
    void start() { start(options()); }
    // A client that is open and whose OPEN has been handed over already.
    sc::Handle open(const std::string& name = "Velmora_P3D") {
        sc::Handle handle = nullptr;
        EXPECT_EQ(sc::SimConnect_Open(&handle, name), sc::kOk);
        m_handles.push_back(handle);
        EXPECT_EQ(only(exchange(handle), sc::RecvId::open).size(), 1u);
        return handle;
    }
    void close(sc::Handle handle) {
        std::erase(m_handles, handle);
        EXPECT_EQ(sc::SimConnect_Close(handle), sc::kOk);
    }
    static std::vector<Received> dispatch(sc::Handle handle) {
        std::vector<Received> got;
        sc::SimConnect_CallDispatch(handle, recordMessage, &got);
        return got;
    }
    // The simulator handles what came in, the client takes what came back.
    std::vector<Received> exchange(sc::Handle handle) {
        m_sim->pump();
        return dispatch(handle);
    }
    std::vector<Received> frames(sc::Handle handle, int count) {
        m_sim->runFrames(count);
        return dispatch(handle);
    }
    static std::uint32_t lastPacket(sc::Handle handle) {
        std::uint32_t id = 0;
        EXPECT_EQ(sc::SimConnect_GetLastSentPacketID(handle, &id), sc::kOk);
        return id;
    }
    // Creates an AI aircraft of the known title and runs the frames until it exists; its object id.
    std::uint32_t createAircraft(sc::Handle handle, const std::string& tail, double latitude,
                                 double longitude) {
        sc::InitPosition p;
        p.latitude = latitude;
        p.longitude = longitude;
        p.altitude = 1500.0;
        p.heading = 90.0;
        EXPECT_EQ(sc::SimConnect_AICreateNonATCAircraft(handle, kKnownTitle, tail, p, 104), sc::kOk);
        m_sim->runFrames(3);
        for (const auto& [id, object] : m_sim->world().objects()) {
            if (object.atcId == tail) {
                return id;
            }
        }
        ADD_FAILURE() << "no object " << tail;
        return 0;
    }
    // The eight position values of a frame, as one definition.
    static void definePosition(sc::Handle handle, std::uint32_t defineId) {
        const std::pair<const char*, const char*> entries[] = {
            {"Plane Latitude", "degree"},
            {"Plane Longitude", "degree"},
            {"Plane Pitch degrees", "radians"},
            {"Plane Bank degrees", "radians"},
            {"Plane Heading degrees true", "radians"},
            {"Plane Altitude", "feet"},
            {"Vertical Speed", "feet per second"},
            {"Airspeed True", "knots"},
        };
        for (const auto& [variable, unit] : entries) {
            EXPECT_EQ(sc::SimConnect_AddToDataDefinition(handle, defineId, variable, unit), sc::kOk);
        }
    }

    // A clock for the simulator's time limits that only the test moves.
    void useTestClock(simulator::SimulatorOptions& o) {
        o.clock = [this] { return m_now; };
    }

    TempDir m_dir;
    std::filesystem::path m_socket = m_dir.path() / "sim" / "simconnect.sock";
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    std::unique_ptr<simulator::Simulator> m_sim;
    std::vector<sc::Handle> m_handles;
};

}  // namespace orv::test
