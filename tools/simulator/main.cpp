// velmora_simulator: the stand-in simulator as a program of its own. It serves the SimConnect stand-in
// client until it gets SIGINT or SIGTERM, then tells its clients that it quits.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/simconnect/local_socket.h"
#include "simulator/simulator_thread.h"

namespace {

using namespace orv::simulator;

constexpr const char* kUsage = R"(usage: velmora_simulator [options]
  --socket PATH        listen at PATH (default: the fixed path below the application-data folder)
  --sim v5|v6|NAME     what OPEN tells a client: Prepar3D v5 (default), Prepar3D v6, or another name
  --version A.B.C.D    the version OPEN tells (default 5.4.0.0, 6.0.0.0, or 1.0.0.0 for another name)
  --titles FILE        the titles AI aircraft can be created with, one a line (default: every title)
  --rate HZ            frames per second (default 60)
  --creation-delay N   frames before a creation is answered (default 3)
  --no-script          the user aircraft stays parked at its stand
  --state FILE         write the state of the world as JSON to FILE every second and at the end
  --quiet              say nothing about connections
)";

[[noreturn]] void lf_usage(const std::string& problem) {
    std::fprintf(stderr, "velmora_simulator: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

bool lf_parseVersion(std::string_view text, std::array<std::uint32_t, 4>& version) {
    std::array<std::uint32_t, 4> parts{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto end = text.find('.', at);
        const std::string part(
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 9) {
            return false;
        }
        parts[i] = static_cast<std::uint32_t>(std::stoul(part));
        if ((end == std::string_view::npos) != (i == parts.size() - 1)) {
            return false;
        }
        at = end + 1;
    }
    version = parts;
    return true;
}

void lf_writeState(SimulatorThread& simulator, const std::string& path) {
    nlohmann::json state;
    simulator.call([&](Simulator& s) { state = s.state(); });
    writeStateFile(state, path);
}

}  // namespace

int main(int argc, char** argv) {
    SimulatorOptions options;
    std::string statePath;
    std::string version;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                lf_usage(fmt::format("{} needs a value", arg));
            }
            return argv[++i];
        };
        try {
            if (arg == "--socket") {
                options.socketPath = value();
            } else if (arg == "--sim") {
                const std::string sim = value();
                if (sim == "v5") {
                    options.identity = SimulatorIdentity::p3dV5();
                } else if (sim == "v6") {
                    options.identity = SimulatorIdentity::p3dV6();
                } else {
                    options.identity = {sim, {1, 0, 0, 0}};
                }
            } else if (arg == "--version") {
                version = value();
            } else if (arg == "--titles") {
                options.world.knownTitles = readTitleList(value());
            } else if (arg == "--rate") {
                options.world.frameRate = std::stod(value());
            } else if (arg == "--creation-delay") {
                options.world.creationDelayFrames = std::stoi(value());
            } else if (arg == "--no-script") {
                options.world.script.clear();
            } else if (arg == "--state") {
                statePath = value();
            } else if (arg == "--quiet") {
                quiet = true;
            } else if (arg == "--help" || arg == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else {
                lf_usage(fmt::format("unknown option {}", arg));
            }
        } catch (const std::invalid_argument&) {
            lf_usage(fmt::format("{} needs a number", arg));
        } catch (const std::out_of_range&) {
            lf_usage(fmt::format("the number of {} is out of range", arg));
        } catch (const std::exception& e) {
            lf_usage(e.what());
        }
    }
    if (!version.empty() && !lf_parseVersion(version, options.identity.version)) {
        lf_usage("--version needs four numbers A.B.C.D");
    }
    if (!(options.world.frameRate > 0.0 && options.world.frameRate <= 1000.0)) {
        lf_usage("--rate needs a number of frames per second from above 0 to 1000");
    }
    if (!quiet) {
        options.log = [](const std::string& text) {
            std::fprintf(stderr, "velmora_simulator: %s\n", text.c_str());
        };
    }

    // The signals are taken by this thread alone, so the simulator's thread is never interrupted by them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        const auto& identity = options.identity;
        const std::string describe = fmt::format(
            "{} ({}.{}.{}.{}), {} frames per second", identity.name, identity.version[0], identity.version[1],
            identity.version[2], identity.version[3], options.world.frameRate);
        SimulatorThread simulator(std::move(options));
        std::string socket;
        simulator.call([&](Simulator& s) { socket = s.socketPath().string(); });
        std::fprintf(stderr, "velmora_simulator: %s listens at %s\n", describe.c_str(), socket.c_str());
        const timespec second{1, 0};
        for (;;) {
            const int signal = sigtimedwait(&signals, nullptr, &second);
            if (signal == SIGINT || signal == SIGTERM) {
                break;
            }
            if (!statePath.empty()) {
                lf_writeState(simulator, statePath);
            }
        }
        simulator.call([](Simulator& s) { s.quit(); });
        if (!statePath.empty()) {
            lf_writeState(simulator, statePath);
        }
        simulator.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora_simulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
