/*
 * Turns the command-line arguments into a FeedCommand, with help, generating a file and replaying
 * one as the outcomes. parseFeedCommand walks the arguments once through an ArgumentReader;
 * lf_readOption takes an option and its value, and small readers check a number, port or address
 * before they write it into the options. The first refused option ends the walk with a message in
 * the command's error, and the caller must look there before using the rest, as options read
 * earlier stay set. Rules that need the whole line, such as the number of paths, are checked after
 * the walk.
 */
#include "feed/feed_options.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/net/socket.h"

namespace orv::feed {

namespace {

// The ranges and defaults here repeat those in lf_readOption and FeedOptions and must be changed
// together with them. A closing parenthesis directly followed by a double quote would end the raw
// string early.
constexpr std::string_view kUsage = R"(usage: velmora_feed [options] TRAFFIC_FILE
       velmora_feed --generate DESCRIPTION OUTPUT
       velmora_feed --help
options:
  --to ADDRESS        IPv4 address of this machine to send to (127.0.0.1); another one than 127.0.0.1
                      reaches the program when it listens on all addresses (RealTraffic on another PC:
                      then also --no-link)
  --traffic-port N    UDP port of the traffic lines (49005)
  --weather-port N    UDP port of the QNH document (49004)
  --link-port N       TCP port of the program's server (10747)
  --no-link           no TCP link: the replay starts at once
  --qnh JSON          the QNH document ({"QNH":1013}); an empty text sends none
  --qnh-every S       seconds between two QNH documents, 0.1 to 86400 (20)
  --version TEXT      version in the version reply (9.0.1)
  --level N|none      level in the version reply (2)
  --version-reply T   the version reply as it stands instead of the JSON (one the program must refuse)
  --start-delay S     seconds from the version reply to the first datagram, 0 to 86400 (3)
  --max-datagrams N   end after this many datagrams, 1 to 1000000000 (100000)
  --max-seconds S     end after this many seconds, 0 to 1000000 (600)
  --log FILE          log to the file instead of the standard output
Everything is sent to this machine only. A refused option ends the program with exit code 2.
)";

// The next argument as the value of `option`, or the error that it is missing.
class ArgumentReader {
  public:
    explicit ArgumentReader(std::span<const std::string> args) : m_args(args) {}

    [[nodiscard]] bool done() const { return m_next >= m_args.size(); }
    // Needs done() to be false, as the index is not checked. The reference stays valid as long as
    // the caller's arguments do.
    const std::string& next() { return m_args[m_next++]; }
    std::optional<std::string> value(std::string_view option, std::string& error) {
        if (done()) {
            error = fmt::format("{} needs a value", option);
            return std::nullopt;
        }
        // Taken whatever it looks like, so "--level -5" works, and "--qnh --no-link" takes
        // "--no-link" as the document.
        return next();
    }

  private:
    std::span<const std::string> m_args;
    std::size_t m_next = 0;
};

// A number of seconds within least..most; the error names the option.
bool lf_readSeconds(std::string_view option, const std::string& text, double least, double most, double& out,
                    std::string& error) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number such as 1e999 this way and leaves the value alone, hence a
    // message of its own.
    if (ec == std::errc::result_out_of_range) {
        error = fmt::format("{}: \"{}\" is out of range ({} to {} seconds)", option, text, least, most);
        return false;
    }
    // The end test refuses trailing text such as "5s".
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        error = fmt::format("{}: \"{}\" is not a number of seconds", option, text);
        return false;
    }
    // Comes before the range tests, because NaN compares false with both bounds and would pass
    // them.
    if (!std::isfinite(value)) {
        error = fmt::format("{}: \"{}\" is not a finite number of seconds", option, text);
        return false;
    }
    if (value < least) {
        error = fmt::format("{}: \"{}\" is below {} seconds", option, text, least);
        return false;
    }
    if (value > most) {
        error = fmt::format("{}: \"{}\" is above {} seconds", option, text, most);
        return false;
    }
    out = value;
    return true;
}

// A whole number within least..most (decimal digits, "-" only where least is negative).
template <class Number>
bool lf_readWhole(std::string_view option, const std::string& text, Number least, Number most, Number& out,
                  std::string& error) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The output is written only on success, so a refused value leaves the earlier setting in
    // place. For an unsigned Number, from_chars takes no sign, so "-1" is refused rather than
    // wrapped.
    if (ec == std::errc{} && end == text.data() + text.size() && value >= least && value <= most) {
        out = value;
        return true;
    }
    error = fmt::format("{}: \"{}\" is not a whole number from {} to {}", option, text, least, most);
    return false;
}

bool lf_readPort(std::string_view option, const std::string& text, std::uint16_t& port, std::string& error) {
    // Read as a wider type, so 65536 is refused by the range test and the cast below cannot cut
    // anything off. The message of lf_readWhole is replaced by one that speaks of a port.
    unsigned value = 0;
    if (!lf_readWhole(option, text, 1U, 65535U, value, error)) {
        error = fmt::format("{}: \"{}\" is not a port (1 to 65535)", option, text);
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool lf_readAddress(std::string_view option, const std::string& text, std::uint32_t& address,
                    std::string& error) {
    const std::optional<std::uint32_t> parsed = platform::net::parseIpv4(text);
    if (!parsed) {
        error = fmt::format("{}: \"{}\" is not an IPv4 address (a.b.c.d)", option, text);
        return false;
    }
    const std::uint32_t value = *parsed;
    // Keeps the feed on this machine: a well-formed address of another one is refused here, before
    // it reaches the options.
    if (!isAddressOfThisMachine(value)) {
        error = fmt::format("{}: {} is not an address of this machine", option, text);
        return false;
    }
    address = value;
    return true;
}

// One option and its value; false with `error` set when it is refused.
bool lf_readOption(const std::string& arg, ArgumentReader& args, FeedCommand& command, std::string& error) {
    FeedOptions& o = command.options;
    // Handled before a value is read, as it is the one option here that takes none; it must not
    // swallow the traffic file after it.
    if (arg == "--no-link") {
        o.link = false;
        return true;
    }
    const std::optional<std::string> value = args.value(arg, error);
    if (!value) {
        return false;
    }
    if (arg == "--to") {
        return lf_readAddress(arg, *value, o.toAddress, error);
    }
    if (arg == "--traffic-port") {
        return lf_readPort(arg, *value, o.trafficPort, error);
    }
    if (arg == "--weather-port") {
        return lf_readPort(arg, *value, o.weatherPort, error);
    }
    if (arg == "--link-port") {
        return lf_readPort(arg, *value, o.linkPort, error);
    }
    if (arg == "--qnh") {
        o.qnhJson = *value;
        return true;
    }
    if (arg == "--qnh-every") {
        return lf_readSeconds(arg, *value, 0.1, 86400.0, o.qnhEverySeconds, error);
    }
    if (arg == "--version") {
        o.versionText = *value;
        return true;
    }
    if (arg == "--version-reply") {
        o.versionReplyText = *value;
        return true;
    }
    if (arg == "--level") {
        // Without a level, the version reply leaves the key out. Otherwise the whole range of int
        // is taken, negative numbers too.
        if (*value == "none") {
            o.level.reset();
            return true;
        }
        int level = 0;
        if (!lf_readWhole(arg, *value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                          level, error)) {
            error = fmt::format("{}: \"{}\" is neither a whole number nor none", arg, *value);
            return false;
        }
        o.level = level;
        return true;
    }
    if (arg == "--start-delay") {
        return lf_readSeconds(arg, *value, 0.0, 86400.0, o.startDelaySeconds, error);
    }
    if (arg == "--max-datagrams") {
        // The type is named because the literals are int and would not agree with the std::size_t
        // target if it were deduced.
        return lf_readWhole<std::size_t>(arg, *value, 1, 1'000'000'000, o.maxDatagrams, error);
    }
    if (arg == "--max-seconds") {
        return lf_readSeconds(arg, *value, 0.0, 1'000'000.0, o.maxSeconds, error);
    }
    if (arg == "--log") {
        if (value->empty()) {
            error = "--log: the file name is empty";
            return false;
        }
        command.logPath = *value;
        return true;
    }
    error = fmt::format("unknown option {}", arg);
    return false;
}

}  // namespace

std::string_view feedUsage() {
    return kUsage;
}

FeedCommand parseFeedCommand(std::span<const std::string> args) {
    FeedCommand command;
    ArgumentReader reader(args);
    std::vector<std::string> paths;
    bool generate = false;
    while (!reader.done()) {
        const std::string& arg = reader.next();
        // Help discards what was read before and ends the walk, but an option refused earlier has
        // already returned its error.
        if (arg == "--help" || arg == "-h") {
            command = FeedCommand{};
            command.action = FeedCommand::Action::help;
            return command;
        }
        if (arg == "--generate") {
            generate = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            if (!lf_readOption(arg, reader, command, command.error)) {
                return command;
            }
        } else {
            // A lone "-" and an empty argument also count as paths.
            paths.push_back(arg);
        }
    }
    if (generate) {
        // Three arguments are the flag, at any place, and the two paths; a further option, even a
        // valid one, makes more and is refused.
        if (paths.size() != 2 || args.size() != 3) {
            command.error = "--generate takes DESCRIPTION OUTPUT and no other option";
            return command;
        }
        command.action = FeedCommand::Action::generate;
        command.descriptionPath = paths[0];
        command.outputPath = paths[1];
        return command;
    }
    if (paths.size() != 1) {
        command.error = paths.empty() ? "no traffic file given" : "more than one traffic file given";
        return command;
    }
    command.trafficPath = paths[0];
    return command;
}

std::string addressText(std::uint32_t address) {
    // The first number is in the highest byte: 0x7F000001 gives 127.0.0.1.
    return fmt::format("{}.{}.{}.{}", address >> 24U, (address >> 16U) & 0xffU, (address >> 8U) & 0xffU,
                       address & 0xffU);
}

bool isAddressOfThisMachine(std::uint32_t address) {
    return platform::net::isAddressOfThisMachine(address);
}

}  // namespace orv::feed
