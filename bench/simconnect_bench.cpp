// The SimConnect link under the program's heaviest steady load: a position update for each AI aircraft on
// every simulator frame, for 100, 1,000 and 5,000 aircraft (the argument). Measured as CPU time per frame
// of each side: the client (the frame's batch of SetDataOnSimObject calls inside the dispatch, and sending
// it) and the stand-in simulator (the frame event, reading the batch and applying it to its objects); and
// what arrives: the updates applied per frame, beside the updates sent per frame and the calls that failed.
// When the simulator reads less than a frame's batch, the client keeps the newest update of each aircraft
// that is still waiting, so fewer are applied than sent, and none should fail.
//
//   PositionFrameLockstep   both sides on one thread, frame by frame: the cost of the work alone; the
//                           simulator reads what the socket holds once a frame.
//   PositionFramesAt60Hz    the simulator on its thread at 60 frames per second and the client dispatching
//                           every millisecond, as the program does: includes what waiting and polling cost.
//   RawEncodeFrame          the floor: the same frame's SetData requests encoded one after the other into a
//                           buffer, without the connection (no lock, no queue, no socket).
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/simconnect/codec.h"
#include "platform/simconnect/local_socket.h"
#include "platform/simconnect/simconnect.h"
#include "simulator/simulator.h"
#include "simulator/simulator_thread.h"

namespace {

namespace sc = orv::platform::simconnect;
using orv::simulator::Simulator;
using orv::simulator::SimulatorOptions;
using orv::simulator::SimulatorThread;

constexpr std::uint32_t kPositionDefinition = 402;
constexpr std::uint32_t kFrameEvent = 204;
constexpr std::uint32_t kObjectAdded = 202;
constexpr std::uint32_t kFreezeEvents[] = {215, 216, 217};
constexpr std::uint32_t kGroup = 301;

double lf_threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlmr-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] std::filesystem::path socket() const { return m_path / "sim" / "simconnect.sock"; }

  private:
    std::filesystem::path m_path;
};

SimulatorOptions lf_options(const ScratchFolder& folder, std::size_t aircraft) {
    SimulatorOptions options;
    options.socketPath = folder.socket();
    options.world.script.clear();
    options.world.startUtcSeconds = 1'835'524'800;
    options.world.maxAiObjects = aircraft;
    return options;
}

// The client side: its object ids, and one position block per aircraft that moves a little every frame.
struct Client {
    explicit Client(std::size_t count) : aircraft(count) {}

    std::size_t aircraft;
    sc::Handle handle = nullptr;
    std::vector<std::uint32_t> objectIds;
    std::vector<std::array<double, 8>> positions;
    std::uint64_t frames = 0;
    std::uint64_t failedUpdates = 0;

    ~Client() {
        if (handle != nullptr) {
            sc::SimConnect_Close(handle);
        }
    }

    void sendPositions() {
        for (std::size_t i = 0; i < objectIds.size(); ++i) {
            auto& p = positions[i];
            p[0] += 1e-6;
            p[5] += 0.01;
            if (sc::SimConnect_SetDataOnSimObject(handle, kPositionDefinition, objectIds[i], 0, 0, sizeof p,
                                                  p.data()) != sc::kOk) {
                ++failedUpdates;
            }
        }
    }
};

void lf_onMessage(const sc::Recv& message, void* context) {
    auto& client = *static_cast<Client*>(context);
    if (message.id == sc::RecvId::eventObjectAddRemove) {
        const auto& added = static_cast<const sc::RecvEventObjectAddRemove&>(message);
        client.objectIds.push_back(added.objectId);
        // Taken over as the program does: AI control released, the object frozen.
        sc::SimConnect_AIReleaseControl(client.handle, added.objectId, 103);
        for (const std::uint32_t freeze : kFreezeEvents) {
            sc::SimConnect_TransmitClientEvent(client.handle, added.objectId, freeze, 1, kGroup, 0);
        }
    } else if (message.id == sc::RecvId::eventFrame && client.objectIds.size() == client.aircraft) {
        ++client.frames;
        client.sendPositions();
    }
}

void lf_openAndDefine(Client& client, const std::filesystem::path& socket) {
    sc::setServerSocketPath(socket);
    if (sc::SimConnect_Open(&client.handle, "Velmora_P3D") != sc::kOk) {
        throw std::runtime_error("cannot open");
    }
    const char* variables[][2] = {
        {"Plane Latitude", "degree"},
        {"Plane Longitude", "degree"},
        {"Plane Pitch degrees", "radians"},
        {"Plane Bank degrees", "radians"},
        {"Plane Heading degrees true", "radians"},
        {"Plane Altitude", "feet"},
        {"Vertical Speed", "feet per second"},
        {"Airspeed True", "knots"},
    };
    for (const auto& [variable, unit] : variables) {
        sc::SimConnect_AddToDataDefinition(client.handle, kPositionDefinition, variable, unit);
    }
    const char* freezeNames[] = {"FREEZE_LATITUDE_LONGITUDE_SET", "FREEZE_ALTITUDE_SET",
                                 "FREEZE_ATTITUDE_SET"};
    for (std::size_t i = 0; i < std::size(kFreezeEvents); ++i) {
        sc::SimConnect_MapClientEventToSimEvent(client.handle, kFreezeEvents[i], freezeNames[i]);
    }
    sc::SimConnect_SubscribeToSystemEvent(client.handle, kObjectAdded, "ObjectAdded");
    sc::SimConnect_SubscribeToSystemEvent(client.handle, kFrameEvent, "Frame");
    for (std::size_t i = 0; i < client.aircraft; ++i) {
        sc::InitPosition p;
        p.latitude = 47.0 + 0.01 * static_cast<double>(i / 80);
        p.longitude = 8.0 + 0.01 * static_cast<double>(i % 80);
        p.altitude = 3000.0 + static_cast<double>(i);
        p.heading = 90.0;
        sc::SimConnect_AICreateNonATCAircraft(client.handle, "Bench Jet", fmt::format("B{}", i), p, 104);
        client.positions.push_back({p.latitude, p.longitude, 0.0, 0.0, 1.57, p.altitude, 0.0, 250.0});
    }
}

std::uint64_t lf_totalSets(const Simulator& simulator) {
    std::uint64_t sets = 0;
    for (const auto& [id, object] : simulator.world().objects()) {
        sets += object.sets;
    }
    return sets;
}

// What the measured frames did, as counters of the benchmark.
void lf_report(benchmark::State& state, const Client& client, double frames, std::uint64_t setsApplied,
               std::uint64_t failedUpdates) {
    state.counters["aircraft"] = static_cast<double>(client.aircraft);
    state.counters["updates_sent_per_frame"] = static_cast<double>(client.aircraft);
    state.counters["updates_applied_per_frame"] = static_cast<double>(setsApplied) / frames;
    state.counters["failed_updates_per_frame"] = static_cast<double>(failedUpdates) / frames;
}

void PositionFrameLockstep(benchmark::State& state) {
    const auto aircraft = static_cast<std::size_t>(state.range(0));
    const ScratchFolder folder;
    Simulator simulator(lf_options(folder, aircraft));
    Client client(aircraft);
    lf_openAndDefine(client, folder.socket());
    while (client.objectIds.size() < aircraft) {
        simulator.runFrames(1);
        sc::SimConnect_CallDispatch(client.handle, lf_onMessage, &client);
    }
    simulator.pump();
    const std::uint64_t setsBefore = lf_totalSets(simulator);
    const std::uint64_t framesBefore = client.frames;
    const std::uint64_t failedBefore = client.failedUpdates;

    double clientSeconds = 0.0;
    double simulatorSeconds = 0.0;
    for (auto _ : state) {
        double start = lf_threadCpuSeconds();
        simulator.runFrame();
        simulatorSeconds += lf_threadCpuSeconds() - start;
        start = lf_threadCpuSeconds();
        sc::SimConnect_CallDispatch(client.handle, lf_onMessage, &client);
        clientSeconds += lf_threadCpuSeconds() - start;
        start = lf_threadCpuSeconds();
        simulator.pump();
        simulatorSeconds += lf_threadCpuSeconds() - start;
    }
    const auto frames = static_cast<double>(client.frames - framesBefore);
    state.counters["client_ms_per_frame"] = clientSeconds * 1e3 / frames;
    state.counters["simulator_ms_per_frame"] = simulatorSeconds * 1e3 / frames;
    lf_report(state, client, frames, lf_totalSets(simulator) - setsBefore,
              client.failedUpdates - failedBefore);
    sc::setServerSocketPath({});
}
BENCHMARK(PositionFrameLockstep)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void RawEncodeFrame(benchmark::State& state) {
    const auto aircraft = static_cast<std::size_t>(state.range(0));
    std::vector<std::array<double, 8>> positions(
        aircraft, std::array<double, 8>{47.0, 8.0, 0.0, 0.0, 1.57, 3000.0, 0.0, 250.0});
    std::vector<std::byte> frame;
    std::uint32_t packetId = 0;
    for (auto _ : state) {
        frame.clear();
        for (std::size_t i = 0; i < aircraft; ++i) {
            auto& p = positions[i];
            p[0] += 1e-6;
            p[5] += 0.01;
            sc::codec::SetData request;
            request.defineId = kPositionDefinition;
            request.objectId = static_cast<std::uint32_t>(3 + i);
            request.block = std::as_bytes(std::span(p));
            sc::codec::encodeRequest(frame, ++packetId, request);
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes_per_frame"] = static_cast<double>(frame.size());
}
BENCHMARK(RawEncodeFrame)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void PositionFramesAt60Hz(benchmark::State& state) {
    const auto aircraft = static_cast<std::size_t>(state.range(0));
    const ScratchFolder folder;
    SimulatorThread simulator(lf_options(folder, aircraft));
    Client client(aircraft);
    lf_openAndDefine(client, folder.socket());
    const auto dispatchFor = [&](std::chrono::steady_clock::duration span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            sc::SimConnect_CallDispatch(client.handle, lf_onMessage, &client);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    while (client.objectIds.size() < aircraft) {
        dispatchFor(std::chrono::milliseconds(50));
    }
    dispatchFor(std::chrono::milliseconds(200));

    const auto simulatorCpu = [&] {
        double seconds = 0.0;
        simulator.call([&](Simulator&) { seconds = lf_threadCpuSeconds(); });
        return seconds;
    };
    std::uint64_t sets = 0;
    simulator.call([&](Simulator& s) { sets = lf_totalSets(s); });
    const std::uint64_t setsBefore = sets;
    const std::uint64_t framesBefore = client.frames;
    const std::uint64_t failedBefore = client.failedUpdates;
    const double simulatorStart = simulatorCpu();
    const double clientStart = lf_threadCpuSeconds();
    for (auto _ : state) {
        dispatchFor(std::chrono::seconds(1));
    }
    const double clientSeconds = lf_threadCpuSeconds() - clientStart;
    const double simulatorSeconds = simulatorCpu() - simulatorStart;
    const auto frames = static_cast<double>(client.frames - framesBefore);
    // What was sent in the measured frames still arrives.
    dispatchFor(std::chrono::milliseconds(100));
    simulator.call([&](Simulator& s) { sets = lf_totalSets(s); });
    const auto framesSent = static_cast<double>(client.frames - framesBefore);
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["client_cpu_ms_per_frame"] = clientSeconds * 1e3 / frames;
    state.counters["simulator_cpu_ms_per_frame"] = simulatorSeconds * 1e3 / frames;
    lf_report(state, client, framesSent, sets - setsBefore, client.failedUpdates - failedBefore);
    simulator.stop();
    sc::setServerSocketPath({});
}
BENCHMARK(PositionFramesAt60Hz)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
