// velmora_simulator: the stand-in simulator as a program of its own. It serves the SimConnect stand-in
// client until it gets SIGINT or SIGTERM (on Windows the console's Ctrl-C or close), or its map window is
// closed, then tells its clients that it quits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/system/stop_signals.h"
#include "simulator/command_line.h"
#include "simulator/map/map_window.h"
#include "simulator/simulator_thread.h"

namespace {

using namespace orv::simulator;

// A state file that cannot be written (no descriptor left, a full disk) is reported, and the simulator goes
// on serving its clients; only the first of a run of failures is reported.
void lf_writeState(SimulatorThread& simulator, const std::string& path, bool& failing) {
    nlohmann::json state;
    simulator.call([&](Simulator& s) { state = s.state(); });
    // When the dump was taken, by the PC clock: with the frame numbers in it a reader can tell when an
    // object appeared.
    const std::chrono::duration<double> now = std::chrono::system_clock::now().time_since_epoch();
    state["writtenAtUtc"] = now.count();
    try {
        writeStateFile(state, path);
        failing = false;
    } catch (const std::exception& e) {
        if (!failing) {
            std::fprintf(stderr, "velmora_simulator: %s\n", e.what());
        }
        failing = true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    try {
        const std::vector<std::string_view> arguments(argv + 1, argv + argc);
        line = parseCommandLine(arguments);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velmora_simulator: %s\n%.*s", e.what(), static_cast<int>(kUsage.size()),
                     kUsage.data());
        return 2;
    }
    if (line.help) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return 0;
    }
    SimulatorOptions& options = line.options;
    const std::string& statePath = line.statePath;
    if (!line.quiet) {
        options.log = [](const std::string& text) {
            std::fprintf(stderr, "velmora_simulator: %s\n", text.c_str());
        };
    }

    // The signals are watched before the simulator's thread starts, so that it is never interrupted by them.
    std::mutex stopMutex;  // guards nothing but the wait on `stopped`
    std::condition_variable stopWake;
    std::atomic<bool> stopped{false};
    orv::platform::StopSignals signals;
    signals.start([&](int) {
        {
            const std::lock_guard lock(stopMutex);
            stopped.store(true);
        }
        stopWake.notify_all();
    });

    try {
        const auto& identity = options.identity;
        const std::string describe = fmt::format(
            "{} ({}.{}.{}.{}), {} frames per second", identity.name, identity.version[0], identity.version[1],
            identity.version[2], identity.version[3], options.world.frameRate);
        SimulatorThread simulator(std::move(options));
        std::string socket;
        simulator.call([&](Simulator& s) { socket = s.socketPath().string(); });
        std::fprintf(stderr, "velmora_simulator: %s listens at %s\n", describe.c_str(), socket.c_str());
        std::unique_ptr<map::MapWindow> window;
        if (line.map != MapChoice::never) {
            window = map::openMapWindow();
            if (!window && line.map == MapChoice::always) {
                std::fprintf(stderr, "velmora_simulator: --map: no X display opens\n");
                return 1;
            }
        }
        bool stateFailing = false;
        auto nextState = std::chrono::steady_clock::now();
        for (;;) {
            // With the map the window's events are handled ten times a second and the signals looked at in
            // between; without it the signals are waited for.
            if (window) {
                window->wait(0.1);
            } else {
                std::unique_lock lock(stopMutex);
                stopWake.wait_for(lock, std::chrono::seconds(1), [&] { return stopped.load(); });
            }
            if (stopped.load()) {
                break;
            }
            if (window) {
                if (window->closed()) {
                    std::fprintf(stderr, "velmora_simulator: the map window was closed\n");
                    break;
                }
                map::MapSnapshot snapshot;
                simulator.call([&](Simulator& s) { snapshot = map::takeSnapshot(s.world()); });
                window->show(snapshot);
            }
            if (!statePath.empty() && std::chrono::steady_clock::now() >= nextState) {
                lf_writeState(simulator, statePath, stateFailing);
                // Once a second on the clock, without a burst after a stall.
                nextState = std::max(nextState + std::chrono::seconds(1),
                                     std::chrono::steady_clock::now() - std::chrono::milliseconds(500));
            }
        }
        simulator.call([](Simulator& s) { s.quit(); });
        if (!statePath.empty()) {
            lf_writeState(simulator, statePath, stateFailing);
        }
        simulator.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora_simulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
