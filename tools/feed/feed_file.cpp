/*
 * Turns traffic-file text into timed datagrams and back: a refused line becomes an error with its
 * number and does not stop the rest, and a file is loaded whole before its text is parsed.
 */
#include "feed/feed_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace orv::feed {

FeedFile parseFeedText(std::string_view text) {
    FeedFile file;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line counts even without a line end, and a final line end adds no empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t blank = line.find(' ');
        double seconds = 0.0;
        const char* const first = line.data();
        const char* const last = line.data() + (blank == std::string_view::npos ? line.size() : blank);
        const auto [stop, error] = std::from_chars(first, last, seconds);
        // The number must fill the text up to the first blank, so "2s x" is refused; isfinite
        // refuses "inf" and "nan", which from_chars accepts. "2.0 " passes with an empty datagram.
        if (blank == std::string_view::npos || error != std::errc{} || stop != last ||
            !std::isfinite(seconds) || seconds < 0.0) {
            file.errors.push_back(fmt::format("line {}: expected \"<seconds> <datagram>\"", lineNumber));
            continue;
        }
        file.datagrams.push_back({seconds, std::string(line.substr(blank + 1))});
    }
    return file;
}

FeedFile readFeedFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        FeedFile file;
        file.errors.push_back(fmt::format("cannot read {}", path.string()));
        return file;
    }
    std::ostringstream content;
    content << stream.rdbuf();
    return parseFeedText(content.str());
}

std::string formatFeedLine(const TimedDatagram& datagram) {
    // Times are rounded to milliseconds: 1.23456 is written as 1.235 and reads back as that.
    return fmt::format("{:.3f} {}", datagram.atSeconds, datagram.text);
}

std::string formatFeedText(const std::vector<TimedDatagram>& datagrams, std::string_view title) {
    std::string text = fmt::format("# {}\n", title);
    for (const auto& datagram : datagrams) {
        text += formatFeedLine(datagram);
        text += '\n';
    }
    return text;
}

}  // namespace orv::feed
