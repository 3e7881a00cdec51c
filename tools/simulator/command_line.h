#pragma once
// The command line of velmora_simulator. Every value is checked whole and against its range: a number
// with text after it, a fraction where a count is asked, an infinity, a NaN or a number outside the range
// is refused with a message that names the option and says why.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "simulator/simulator.h"

namespace orv::simulator {

// What the program prints for --help, and after a refused argument.
extern const std::string_view kUsage;

// An argument that is refused; what() names the option and why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether the program shows its map window (map/map_window.h).
enum class MapChoice { whenDisplay, always, never };

struct CommandLine {
    SimulatorOptions options;
    MapChoice map = MapChoice::whenDisplay;
    std::string statePath;  // empty: no state file
    bool quiet = false;
    bool help = false;  // print kUsage and start nothing
};

// The arguments after the program's name. Throws UsageError.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

}  // namespace orv::simulator
