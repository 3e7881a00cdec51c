// velmora_feed: the stand-in RealTraffic on this PC.
//   velmora_feed [options] TRAFFIC_FILE          replays the file (see feed_file.h), answers the TCP link
//   velmora_feed --generate DESCRIPTION OUTPUT   writes a traffic file from a description (see generator.h)
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "feed/feed.h"
#include "feed/generator.h"

namespace {

using orv::feed::FeedOptions;

std::atomic<bool> g_cancel{false};

void lf_onSignal(int /*signal*/) {
    g_cancel.store(true);
}

constexpr const char* kUsage = R"(usage: velmora_feed [options] TRAFFIC_FILE
       velmora_feed --generate DESCRIPTION OUTPUT
options:
  --traffic-port N    UDP port of the traffic lines (49005)
  --weather-port N    UDP port of the QNH document (49004)
  --link-port N       TCP port of the program's server (10747)
  --no-link           no TCP link: the replay starts at once
  --qnh JSON          the QNH document ({"QNH":1013}); an empty text sends none
  --qnh-every S       seconds between two QNH documents (20)
  --version TEXT      version in the version reply (9.0.1)
  --level N|none      level in the version reply (2)
  --version-reply T   the version reply as it stands instead of the JSON (one the program must refuse)
  --start-delay S     seconds from the version reply to the first datagram (3)
  --max-datagrams N   end after this many datagrams (100000)
  --max-seconds S     end after this many seconds (600)
  --log FILE          log to the file instead of the standard output
Everything is sent to 127.0.0.1 only.
)";

template <class Number>
bool lf_parse(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

bool lf_parsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    if (!lf_parse(text, value) || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

int lf_generate(const std::string& descriptionPath, const std::string& outputPath) {
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << descriptionPath << '\n';
        return 1;
    }
    std::ostringstream description;
    description << in.rdbuf();
    const auto generated = orv::feed::generateTraffic(description.str());
    for (const auto& error : generated.errors) {
        std::cerr << descriptionPath << ": " << error << '\n';
    }
    if (!generated.errors.empty()) {
        return 1;
    }
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out << orv::feed::formatFeedText(generated.datagrams, "traffic file written by velmora_feed --generate");
    out.close();
    if (!out) {
        std::cerr << "cannot write " << outputPath << '\n';
        return 1;
    }
    std::cout << generated.datagrams.size() << " datagrams written to " << outputPath << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--generate") {
        if (args.size() != 3) {
            std::cerr << kUsage;
            return 1;
        }
        return lf_generate(args[1], args[2]);
    }

    FeedOptions options;
    std::string trafficPath;
    std::string logPath;
    bool ok = true;
    for (std::size_t i = 0; i < args.size() && ok; ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        const auto takeValue = [&](bool parsed) {
            ok = hasValue && parsed;
            ++i;
        };
        if (arg == "--traffic-port") {
            takeValue(lf_parsePort(value, options.trafficPort));
        } else if (arg == "--weather-port") {
            takeValue(lf_parsePort(value, options.weatherPort));
        } else if (arg == "--link-port") {
            takeValue(lf_parsePort(value, options.linkPort));
        } else if (arg == "--no-link") {
            options.link = false;
        } else if (arg == "--qnh") {
            options.qnhJson = value;
            takeValue(true);
        } else if (arg == "--qnh-every") {
            takeValue(lf_parse(value, options.qnhEverySeconds));
        } else if (arg == "--version") {
            options.versionText = value;
            takeValue(true);
        } else if (arg == "--level") {
            int level = 0;
            if (value == "none") {
                options.level.reset();
                takeValue(true);
            } else {
                takeValue(lf_parse(value, level));
                options.level = level;
            }
        } else if (arg == "--version-reply") {
            options.versionReplyText = value;
            takeValue(true);
        } else if (arg == "--start-delay") {
            takeValue(lf_parse(value, options.startDelaySeconds));
        } else if (arg == "--max-datagrams") {
            takeValue(lf_parse(value, options.maxDatagrams));
        } else if (arg == "--max-seconds") {
            takeValue(lf_parse(value, options.maxSeconds));
        } else if (arg == "--log") {
            logPath = value;
            takeValue(!value.empty());
        } else if (!arg.starts_with("--") && trafficPath.empty()) {
            trafficPath = arg;
        } else {
            ok = false;
        }
    }
    if (!ok || trafficPath.empty()) {
        std::cerr << kUsage;
        return 1;
    }

    const auto file = orv::feed::readFeedFile(trafficPath);
    for (const auto& error : file.errors) {
        std::cerr << trafficPath << ": " << error << '\n';
    }
    if (!file.errors.empty()) {
        return 1;
    }

    std::ofstream logFile;
    if (!logPath.empty()) {
        logFile.open(logPath, std::ios::trunc);
        if (!logFile) {
            std::cerr << "cannot write " << logPath << '\n';
            return 1;
        }
    }
    std::signal(SIGINT, lf_onSignal);
    std::signal(SIGTERM, lf_onSignal);
    orv::feed::runFeed(file.datagrams, options, logPath.empty() ? std::cout : logFile, &g_cancel);
    return 0;
}
