#pragma once
// The traffic file of the stand-in feed: one datagram per line, preceded by the second (from the start of
// the replay) at which it is sent and one blank:
/*
    # a comment; blank lines are ignored
    0.000 a3f1c2,10744258,52.310000,4.760000,...
    2.000 a3f1c2,10744258,52.311000,4.761000,...
*/
// The datagram is the rest of the line exactly (a CR before the line end is dropped).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::feed {

struct TimedDatagram {
    double atSeconds = 0.0;
    std::string text;
    friend bool operator==(const TimedDatagram&, const TimedDatagram&) = default;
};

struct FeedFile {
    std::vector<TimedDatagram> datagrams;
    std::vector<std::string> errors;  // "line {}: ..." for every line that is not of the form above
};

[[nodiscard]] FeedFile parseFeedText(std::string_view text);
// An unreadable file gives one error and no datagram.
[[nodiscard]] FeedFile readFeedFile(const std::filesystem::path& path);

// One line of a traffic file, without the line end.
[[nodiscard]] std::string formatFeedLine(const TimedDatagram& datagram);
// A whole file: a comment line with the title, then one line per datagram.
[[nodiscard]] std::string formatFeedText(const std::vector<TimedDatagram>& datagrams, std::string_view title);

}  // namespace orv::feed
