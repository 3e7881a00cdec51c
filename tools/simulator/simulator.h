#pragma once
// The stand-in simulator: a world (world.h) served to SimConnect clients over a local stream socket.
//
// A Simulator does nothing by itself: pump() takes connections and handles what clients sent, runFrame()
// runs one simulator frame. A test drives both from its own thread; SimulatorThread (simulator_thread.h)
// runs them at the frame rate for the executable and for tests of threads. Apart from wake(), a Simulator
// is used by one thread at a time.
//
// Each client's outgoing frames are held in a queue of bounded size: above frameEventDropBytes its frame
// events are dropped, and a client whose queue would pass maxQueuedBytes is disconnected. A client that
// sends a frame the simulator cannot read is disconnected; so is a peer of another user, a connection
// beyond maxClients (closed at once) and a client that has not said hello within helloTimeout. What
// clients send is read into one buffer of the simulator's: a client holds bytes of its own only while a
// frame of it is incomplete. When a connection cannot be taken (no descriptor left, say), the simulator
// stops taking connections for a while, from 100 ms doubling up to 2 s, and goes on serving the clients it
// has. The objects a client created leave the world with it.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "simulator/world.h"

namespace orv::simulator {

// What OPEN tells a client about the simulator.
struct SimulatorIdentity {
    std::string name;
    std::array<std::uint32_t, 4> version{};  // major, minor, build major, build minor

    static SimulatorIdentity p3dV5();
    static SimulatorIdentity p3dV6();
};

struct SimulatorOptions {
    std::filesystem::path socketPath;  // empty: the fixed path below the application-data folder
    SimulatorIdentity identity = SimulatorIdentity::p3dV5();
    WorldOptions world;
    std::size_t frameEventDropBytes = 256 * 1024;
    std::size_t maxQueuedBytes = 4 * 1024 * 1024;
    int socketSendBufferBytes = 0;  // 0: the system's; tests make it small to fill a queue quickly
    std::size_t maxClients = 8;
    std::chrono::milliseconds helloTimeout{5000};
    std::function<void(const std::string&)> log;  // what the simulator has to say; none: silent
    // The clock of the time limits (the hello, the pause after a failed accept); none: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

struct ClientInfo {
    int id = 0;
    std::string name;
    std::size_t queuedBytes = 0;
    std::size_t peakQueuedBytes = 0;
    std::uint64_t droppedFrameEvents = 0;
    std::size_t incompleteBytes = 0;  // memory held for a frame not yet read to its end
};

class Simulator {
  public:
    // Listens on the socket path (its folder is created for the user alone); throws std::runtime_error when
    // it cannot, also when another simulator listens there already.
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Takes new connections, handles what has arrived and sends what it can; waits up to `wait` for
    // something to arrive first.
    void pump(std::chrono::nanoseconds wait = std::chrono::nanoseconds{0});
    void runFrame();
    // pump, frame, pump, `count` times.
    void runFrames(int count);
    // Any thread: ends the wait of a pump.
    void wake();

    // Tells every client that the simulator closes (QUIT).
    void quit();
    void setFlightRunning(bool running);
    void refuseNextCreations(int count);
    // An object of the simulator's own (see World::addObject); removeObject removes any object but the
    // user's.
    std::uint32_t addObject(sc::SimObjectType type, std::string_view title, std::string_view atcId,
                            double latitudeDeg, double longitudeDeg, double altitudeFt, double headingDeg);
    bool removeObject(std::uint32_t objectId);

    [[nodiscard]] World& world();
    [[nodiscard]] const World& world() const;
    [[nodiscard]] std::vector<ClientInfo> clients() const;
    // Connections that could not be taken, each counted once a try.
    [[nodiscard]] std::uint64_t failedAccepts() const;
    [[nodiscard]] const std::filesystem::path& socketPath() const;
    // Every object, client and record, for tests and people.
    [[nodiscard]] nlohmann::json state() const;

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// One title a line; empty lines and lines starting with '#' are skipped, blanks around a title dropped.
// Throws std::runtime_error when the file cannot be read.
std::vector<std::string> readTitleList(const std::filesystem::path& path);

// Writes the state as indented JSON through a temporary file, so that a reader never sees half of it.
void writeStateFile(const nlohmann::json& state, const std::filesystem::path& path);

}  // namespace orv::simulator
