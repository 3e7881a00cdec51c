#pragma once
// The stand-in RealTraffic: replays the datagrams of a traffic file at their times to the traffic port,
// sends the QNH document to the weather port, and connects as a client to the program's TCP server, where
// it answers the version request and logs every message it receives. Everything goes to one address of
// this machine (127.0.0.1 unless another is chosen), and a run ends after a number of datagrams or
// seconds at the latest.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "feed/feed_file.h"
#include "platform/net/socket.h"

namespace orv::feed {

struct FeedOptions {
    // Where the datagrams and the link go, host byte order: an address of this machine. Another one than
    // 127.0.0.1 reaches a program that listens on all addresses.
    std::uint32_t toAddress = platform::net::kLoopbackAddress;
    std::uint16_t trafficPort = 49005;
    std::uint16_t weatherPort = 49004;
    std::uint16_t linkPort = 10747;
    // Connect to the program's TCP server (RealTraffic on the program's PC). Without the link the replay
    // starts at once.
    bool link = true;
    // The QNH document, sent when the replay starts and then every qnhEverySeconds; empty: none.
    std::string qnhJson = R"({"QNH":1013})";
    double qnhEverySeconds = 20.0;
    // The version reply: {"version": versionText, "level": level}, without "level" when it is empty.
    std::string versionText = "9.0.1";
    std::optional<int> level = 2;
    // Sent as it stands in place of that JSON when set: a reply the program must refuse.
    std::optional<std::string> versionReplyText;
    // With the link, the replay starts this long after the version reply (the program starts its traffic
    // reader 2 s after it has connected).
    double startDelaySeconds = 3.0;
    std::size_t maxDatagrams = 100000;  // traffic and QNH datagrams together
    double maxSeconds = 600.0;
    // The command line keeps the times within their ranges (feed_options.h); runFeed itself takes any
    // value, a time that is not finite or negative as 0 and a very long one as some 30 years.
};

struct FeedResult {
    std::size_t trafficSent = 0;
    std::size_t qnhSent = 0;
    std::size_t connections = 0;        // TCP connections made to the program
    std::size_t versionReplies = 0;     // version requests answered
    std::vector<std::string> received;  // every message received on the link, without its CR LF
    bool timeLimitReached = false;
};

// Runs the feed until the file is replayed and the link (when one was made) has been closed by the
// program, or a limit is reached, or `cancel` is set. Writes its log lines to `log`.
FeedResult runFeed(const std::vector<TimedDatagram>& datagrams, const FeedOptions& options, std::ostream& log,
                   const std::atomic<bool>* cancel = nullptr);

// {"version":"9.0.1","level":2} for the options, or their versionReplyText.
[[nodiscard]] std::string versionReply(const FeedOptions& options);

}  // namespace orv::feed
