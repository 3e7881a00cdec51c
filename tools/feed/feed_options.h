#pragma once
// The command line of velmora_feed, read into what to do and with which options. Every value is checked
// against its range here, so that nothing out of range reaches the feed: a refused value names its option
// and says why.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "feed/feed.h"

namespace orv::feed {

struct FeedCommand {
    enum class Action : std::uint8_t { replay, generate, help };
    Action action = Action::replay;
    FeedOptions options;
    std::string trafficPath;      // replay
    std::string logPath;          // replay; empty: the standard output
    std::string descriptionPath;  // generate
    std::string outputPath;       // generate
    std::string error;            // not empty: the command line is refused for this reason
};

// The exit code of a refused command line.
inline constexpr int kExitBadArguments = 2;

[[nodiscard]] std::string_view feedUsage();

// The arguments without the program's name.
[[nodiscard]] FeedCommand parseFeedCommand(std::span<const std::string> args);

// "127.0.0.1" for 0x7f000001; `address` in host byte order.
[[nodiscard]] std::string addressText(std::uint32_t address);
// The loopback network and the IPv4 addresses of this machine's interfaces: where the feed may send.
[[nodiscard]] bool isAddressOfThisMachine(std::uint32_t address);

}  // namespace orv::feed
