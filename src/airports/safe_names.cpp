/*
 * Tests airport codes, publisher names and airport file paths against fixed rules, and logs
 * refusals. The tests look at the text alone and never alter it, so a caller gets yes or no, not a
 * repaired name. lf_logUnsafe remembers what it has logged, under a mutex, so that a repeated
 * refusal does not fill the log.
 */
#include "airports/safe_names.h"

#include <mutex>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_safe_text.h"

namespace orv {

namespace {

constexpr std::size_t kMaxLoggedUnsafe = 256;
constexpr std::string_view kReserved = ":*?\"<>|";

std::mutex g_unsafeMutex;  // guards g_loggedUnsafe and g_unsafeLogFull; taken alone
std::set<std::string> g_loggedUnsafe;
bool g_unsafeLogFull = false;

bool lf_isControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20U || byte == 0x7FU;
}

bool lf_isAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int lf_hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Every segment between "/" is a plain name: not empty, not "." or "..".
bool lf_segmentsArePlain(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A leading, trailing or doubled slash yields an empty segment: "archive//x" splits into
        // "archive", "" and "x" and is refused.
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

bool lf_hasBadCharacter(std::string_view text, std::string_view alsoBad) {
    for (const char c : text) {
        if (lf_isControl(c) || c == '\\' || kReserved.find(c) != std::string_view::npos ||
            alsoBad.find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// "%" followed by two hex digits that stand for a byte other than ".", "/", "\" and control characters.
bool lf_escapesArePlain(std::string_view path) {
    for (std::size_t i = path.find('%'); i != std::string_view::npos; i = path.find('%', i + 1)) {
        if (i + 2 >= path.size()) {
            return false;
        }
        const int high = lf_hexValue(path[i + 1]);
        const int low = lf_hexValue(path[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "%2E" gives 2 * 16 + 14 = 46, a dot, and is refused; "%20" gives 32, a space, and
        // passes.
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '.' || byte == '/' || byte == '\\' || lf_isControl(byte)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool gf_isSafeIcao(std::string_view code) {
    if (code.empty() || code.size() > kMaxIcaoLength) {
        return false;
    }
    for (const char c : code) {
        if (!lf_isAsciiLetterOrDigit(c)) {
            return false;
        }
    }
    return true;
}

bool lf_isSafePublisher(std::string_view name) {
    // Stricter than the path rule: two dots are refused anywhere, so "a..b" fails here but would
    // pass as a path segment.
    return !name.empty() && name.size() <= kMaxPublisherLength && name != "." &&
           name.find("..") == std::string_view::npos && !lf_hasBadCharacter(name, "/");
}

bool lf_isSafeArchivePath(std::string_view path) {
    // A raw space is refused, so it has to come as "%20".
    return path.size() <= kMaxAirportPathLength && path.starts_with("archive/") &&
           lf_segmentsArePlain(path) && !lf_hasBadCharacter(path, " #") && lf_escapesArePlain(path);
}

bool lf_isSafePathBelow(std::string_view path, std::string_view folder) {
    // The length test comes first because it keeps the index in range and demands text after the
    // slash. The folder is given without its closing slash; for "a/b", the path "a/bc/d" fails at
    // the slash test.
    return path.size() <= kMaxAirportPathLength && path.size() > folder.size() + 1 &&
           path.starts_with(folder) && path[folder.size()] == '/' && lf_segmentsArePlain(path) &&
           !lf_hasBadCharacter(path, "");
}

void lf_logUnsafe(std::string_view what, std::string_view text) {
    std::string line;
    {
        const std::lock_guard lock(g_unsafeMutex);
        std::string key = fmt::format("{}\n{}", what, text);
        if (g_loggedUnsafe.contains(key)) {
            return;
        }
        // The first new refusal after 256 remembered ones writes the closing line, later new ones
        // write nothing, and the set stops growing.
        if (g_loggedUnsafe.size() >= kMaxLoggedUnsafe) {
            if (g_unsafeLogFull) {
                return;
            }
            g_unsafeLogFull = true;
            line = "further unsafe airport names and paths are refused without a log line";
        } else {
            g_loggedUnsafe.insert(std::move(key));
            line = fmt::format("unsafe {} \"{}\" refused, taken as no file", what, gf_logSafeText(text));
        }
    }
    // Written after the block has released g_unsafeMutex, so that no log mutex is taken while it
    // is held.
    gf_writeLogWarning(line);
}

// Afterwards a refusal logged before is logged again.
void lf_resetUnsafeLog() {
    const std::lock_guard lock(g_unsafeMutex);
    g_loggedUnsafe.clear();
    g_unsafeLogFull = false;
}

}  // namespace orv
