/*
 * Turns the argument list into a CommandLine in one pass from left to right, on top of the
 * defaults its fields start with. The number readers check the form of a text first and its range
 * second, and the first refusal throws UsageError, so a caller gets a whole result or none. An
 * option given twice keeps its last value. The version is held back until the loop ends, because
 * choosing a simulator overwrites the whole identity.
 */
#include "simulator/command_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/simconnect/local_socket.h"

namespace orv::simulator {

// The ranges are written out by hand and are the same as in the calls in parseCommandLine, so a
// limit changed there must be changed here too.
const std::string_view kUsage = R"(usage: velmora_simulator [options]
  --socket PATH          listen at PATH (default: the fixed path below the application-data folder)
  --sim v5|v6|NAME       what OPEN tells a client: Prepar3D v5 (default), Prepar3D v6, or another name
  --version A.B.C.D      the version OPEN tells (default 5.4.0.0, 6.0.0.0, or 1.0.0.0 for another name)
  --titles FILE          the titles AI aircraft can be created with, one a line (default: every title)
  --rate HZ              frames per second, 1 to 1000 (default 60)
  --creation-delay N     frames before a creation is answered, 0 to 100000 (default 3)
  --user-object-id N     the user aircraft's object id, 1 to 1000000 (default 2)
  --max-ai-objects N     AI objects the world holds at most, 0 to 100000 (default 1000)
  --max-clients N        clients connected at once, 1 to 256 (default 8)
  --hello-timeout S      seconds a new client has to say hello, 0.1 to 3600 (default 5)
  --no-script            the user aircraft stays parked at its stand
  --ground-altitude FT   the altitude of the flat ground, -1500 to 15000 (default 0)
  --state FILE           write the state of the world as JSON to FILE every second and at the end
  --map                  show the top-down map of the world; fails without an X display (default: the
                         map shows when an X display opens)
  --no-map               never show the map
  --quiet                say nothing about connections
  --help                 print this and exit
)";

namespace {

[[noreturn]] void lf_refuse(const std::string& why) {
    throw UsageError(why);
}

// The bounds are auto so that whole and real limits both print in their own form. With "300" for
// --max-clients the message ends in "(1 to 256 clients)".
[[noreturn]] void lf_outOfRange(std::string_view option, std::string_view text, auto low, auto high,
                                std::string_view unit) {
    lf_refuse(fmt::format("{}: \"{}\" is out of range ({} to {}{}{})", option, text, low, high,
                          unit.empty() ? "" : " ", unit));
}

// A number written whole within [low, high]; `unit` follows the range in a refusal.
double lf_real(std::string_view option, std::string_view text, double low, double high,
               std::string_view unit) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "5x" leaves end short of the
    // text's end and is refused, as is a leading blank or plus sign. An overflow passes this test
    // and is reported as a range error below.
    if (text.empty() || end != text.data() + text.size() ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        lf_refuse(fmt::format("{}: \"{}\" is not a number", option, text));
    }
    // from_chars reads "inf" and "nan" without an error, and a NaN would pass the range test,
    // being neither below nor above a bound.
    if (error != std::errc::result_out_of_range && !std::isfinite(value)) {
        lf_refuse(fmt::format("{}: \"{}\" is not a finite number", option, text));
    }
    // The error code has to be tested along with the value: on "1e999" from_chars leaves value at
    // 0.0, which would lie within a range such as -1500 to 15000.
    if (error == std::errc::result_out_of_range || value < low || value > high) {
        lf_outOfRange(option, text, low, high, unit);
    }
    return value;
}

// A whole number in digits within [low, high].
std::int64_t lf_whole(std::string_view option, std::string_view text, std::int64_t low, std::int64_t high,
                      std::string_view unit) {
    // Signed, so that "-1" parses and is refused for its range, while "2.5" stops at the point and
    // is refused for its form. The result lies within the bounds, which lets callers narrow it
    // with a plain cast.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        lf_refuse(fmt::format("{}: \"{}\" is not a whole number in digits", option, text));
    }
    if (error == std::errc::result_out_of_range || value < low || value > high) {
        lf_outOfRange(option, text, low, high, unit);
    }
    return value;
}

std::array<std::uint32_t, 4> lf_version(std::string_view text) {
    std::array<std::uint32_t, 4> parts{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto [next, error] = std::from_chars(at, end, parts[i]);
        const bool last = i + 1 == parts.size();
        // The first three parts must stop at a point and the fourth at the end of the text:
        // "5.4.0" fails at its third part, "5.4.0.0.1" at its fourth. next == end is tested before
        // *next is read, so nothing past the text is looked at.
        if (error != std::errc{} || next == at || (last ? next != end : next == end || *next != '.')) {
            lf_refuse(fmt::format("--version: \"{}\" is not four numbers A.B.C.D of 0 to 4294967295", text));
        }
        at = next + 1;
    }
    return parts;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    SimulatorOptions& options = line.options;
    std::optional<std::string_view> version;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // Moves the loop's own index on, so the value is not read as an option in the next round.
        // It takes whatever word follows, even one that starts with dashes: "--state --map" names
        // a file "--map".
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= arguments.size()) {
                lf_refuse(fmt::format("{} needs a value", option));
            }
            return arguments[++i];
        };
        if (option == "--socket") {
            const std::string_view path = value();
            if (!sc::usableServerSocketPath(path)) {
                lf_refuse(fmt::format("--socket: \"{}\" is empty or too long for a local socket", path));
            }
            options.socketPath = path;
        } else if (option == "--sim") {
            const std::string_view sim = value();
            if (sim == "v5") {
                options.identity = SimulatorIdentity::p3dV5();
            } else if (sim == "v6") {
                options.identity = SimulatorIdentity::p3dV6();
            } else if (sim.size() > sc::kMaxTextSize) {
                lf_refuse(
                    fmt::format("--sim: a name of {} bytes is longer than {}", sim.size(), sc::kMaxTextSize));
            } else {
                options.identity = {std::string(sim), {1, 0, 0, 0}};
            }
        } else if (option == "--version") {
            version = value();
        } else if (option == "--titles") {
            const std::string_view path = value();
            // An exception from reading the file becomes a UsageError, the one type that main
            // catches around the parsing.
            try {
                options.world.knownTitles = readTitleList(path);
            } catch (const std::exception& e) {
                lf_refuse(fmt::format("--titles: {}", e.what()));
            }
        } else if (option == "--rate") {
            options.world.frameRate = lf_real(option, value(), 1.0, 1000.0, "frames per second");
        } else if (option == "--creation-delay") {
            options.world.creationDelayFrames =
                static_cast<int>(lf_whole(option, value(), 0, 100'000, "frames"));
        } else if (option == "--user-object-id") {
            options.world.userObjectId =
                static_cast<std::uint32_t>(lf_whole(option, value(), 1, 1'000'000, ""));
        } else if (option == "--max-ai-objects") {
            options.world.maxAiObjects =
                static_cast<std::size_t>(lf_whole(option, value(), 0, 100'000, "objects"));
        } else if (option == "--max-clients") {
            options.maxClients = static_cast<std::size_t>(lf_whole(option, value(), 1, 256, "clients"));
        } else if (option == "--hello-timeout") {
            const double seconds = lf_real(option, value(), 0.1, 3600.0, "seconds");
            options.helloTimeout = std::chrono::milliseconds(std::llround(seconds * 1000.0));
        } else if (option == "--ground-altitude") {
            options.world.groundAltitudeFt = lf_real(option, value(), -1500.0, 15000.0, "ft");
        } else if (option == "--no-script") {
            options.world.script.clear();
        } else if (option == "--state") {
            const std::string_view path = value();
            // An empty statePath stands for no state file, so an empty name would silently switch
            // the option off.
            if (path.empty()) {
                lf_refuse("--state: the file name is empty");
            }
            line.statePath = path;
        } else if (option == "--map") {
            line.map = MapChoice::always;
        } else if (option == "--no-map") {
            line.map = MapChoice::never;
        } else if (option == "--quiet") {
            line.quiet = true;
        } else if (option == "--help" || option == "-h") {
            // Only a flag, so the arguments after it are still checked and "--help --bogus" is
            // refused.
            line.help = true;
        } else {
            lf_refuse(fmt::format("unknown option \"{}\"", option));
        }
    }
    // After --sim, which sets a version of its own.
    if (version) {
        options.identity.version = lf_version(*version);
    }
    return line;
}

}  // namespace orv::simulator
