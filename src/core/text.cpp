/*
 * Turns raw text from files and settings into trimmed items, pairs and values, and builds text for
 * the log. The list functions all go through one splitter, which trims with gf_trim, so they agree
 * on what a blank is and on empty items. Nothing here keeps state between calls; results are new
 * strings, except for the prefix function, whose view points into the caller's text.
 */
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include <fmt/format.h>

namespace orv {
namespace {

// Reads the text as a stream of items, like a line reader with the separator as delimiter: a separator at
// the very end gives no empty last item.
std::vector<std::string> lf_splitTrimmed(std::string_view text, char separator, std::size_t expectedItems) {
    std::vector<std::string> items;
    items.reserve(expectedItems);
    std::istringstream stream{std::string(text)};
    std::string item;
    // "a, ,b," gives "a", "" and "b"; a lone separator gives one empty item and an empty text
    // gives none. The expected count only reserves room, so longer lists still fit.
    while (std::getline(stream, item, separator)) {
        items.push_back(gf_trim(item));
    }
    return items;
}

struct WinsockError {
    int code;
    const char* text;
};

// Searched from the start by gf_winsockErrorText, which does not rely on the order of the codes.
constexpr WinsockError kWinsockErrors[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Messenger too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send numLines socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
};

}  // namespace

std::string_view gf_utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. A byte of the form 10xxxxxx continues a character, so the cut moves back. With
    // bytes 61 C3 A9 and a limit of 2, A9 moves the end to 1, C3 stops it, and only 61 remains.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;  // back to the first byte of the character the cut would split
    }
    return text.substr(0, end);
}

std::string gf_trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // Cannot fail, since a character that is not blank was found above. For " ab " first is 1 and
    // last is 2, which gives a length of 2.
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> gf_splitSemicolonList(std::string_view text) {
    return lf_splitTrimmed(text, ';', 16);
}

std::vector<std::string> gf_splitCommaList(std::string_view text) {
    return lf_splitTrimmed(text, ',', 24);
}

std::vector<std::string> gf_splitCommaItems(std::string_view text) {
    return gf_splitCommaList(text);
}

std::list<std::string> gf_splitCommaToList(std::string_view text) {
    auto items = gf_splitCommaList(text);
    std::list<std::string> list(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    // unique drops only neighbouring repeats, so the sort must come first: "b,a,b" becomes a, b, b
    // and then a, b.
    list.sort();
    list.unique();
    return list;
}

void gf_normaliseCommaList(std::string& text) {
    // A text without blanks is left exactly as it is, including a comma at its end. Once rebuilt,
    // that last comma is gone: "a, b," becomes "a,b". Blanks inside an item are kept.
    if (text.find_first_of(kBlanks) == std::string::npos) {
        return;
    }
    std::string joined;
    joined.reserve(text.size());
    // A flag rather than a test for an empty result, because the first item may itself be empty:
    // ", a" must become ",a" and keep its comma.
    bool first = true;
    for (const auto& item : gf_splitCommaList(text)) {
        if (!first) {
            joined += ',';
        }
        joined += item;
        first = false;
    }
    text = std::move(joined);
}

// "a:b" returns "a" and sets second to "b"; "a" returns "a" and empties second; "a:b:c" returns
// "a" and leaves second untouched.
std::string gf_splitAtColon(std::string_view text, std::string& second) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        second.clear();
        return std::string(text);
    }
    // With a second colon the caller keeps what it had: such a text is not a "first:second" pair.
    if (text.find(':', colon + 1) == std::string_view::npos) {
        second = std::string(text.substr(colon + 1));
    }
    return std::string(text.substr(0, colon));
}

std::string gf_pathFromXmlLine(std::string_view line) {
    static constexpr std::string_view kOpen = "<Path>";
    static constexpr std::string_view kClose = "</Path>";
    std::string path;
    path.reserve(256);
    const auto open = line.find(kOpen);
    const auto close = line.find(kClose);
    // Both tags must be on the line, otherwise the result is empty.
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return path;
    }
    const auto start = open + kOpen.size();
    // A closing tag that stands before the content would make the length wrap around, so the rest
    // of the line is taken instead. The content is not trimmed.
    path = close < start ? line.substr(start) : line.substr(start, close - start);
    return path;
}

// Takes other by value because it is converted in place. The first argument is compared as it
// stands, so a lower-case letter in it never matches.
bool gf_equalsUpperCase(std::string_view upper, std::string other) {
    std::transform(other.begin(), other.end(), other.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper == other;
}

std::string gf_bannerLine(int width, int extraWidth, bool leadingNewLine, bool trailingNewLine,
                          const std::string& title) {
    std::string line = leadingNewLine ? "\n" : "";
    int n = width + extraWidth;
    // Made even so that both halves are equally long. The width counts the stars and the two
    // blanks, not the title: 20 + 1 becomes 22, and "LOG" gets 10 stars on each side, 25
    // characters in all.
    if (n % 2 != 0) {
        ++n;
    }
    const auto stars = [](int count) {
        return std::string(static_cast<std::size_t>(std::max(count, 0)), '*');
    };
    if (title.empty()) {
        line += stars(n);
    } else if (title.size() + 2 < static_cast<std::size_t>(std::max(n, 0))) {
        const std::string half = stars(n / 2 - 1);
        line += half + ' ' + title + ' ' + half;
    } else {
        line = title;
    }
    if (trailingNewLine) {
        line += '\n';
    }
    return line;
}

std::string gf_floatText(float value) {
    // Tests the value before rounding, so 3.0 gives "3" while 2.04 gives "2.0".
    if (std::fmod(value, 1.0F) == 0.0F) {
        return fmt::format("{:.0f}", value);
    }
    return fmt::format("{:.1F}", value);
}

std::string gf_winsockErrorText(int code) {
    const auto* const end = std::end(kWinsockErrors);
    const auto* const found = std::find_if(std::begin(kWinsockErrors), end,
                                           [code](const WinsockError& e) { return e.code == code; });
    // An unlisted code still shows its number, so the message stays traceable; 10061 gives "10061
    // Connection refused".
    return fmt::format("{} {}", code, found == end ? "Unknown errror code" : found->text);
}

std::string gf_attrString(const pugi::xml_node& node, const std::string& name) {
    return node.attribute(name.c_str()).as_string("");
}

bool gf_attrBool(const pugi::xml_node& node, const std::string& name) {
    return node.attribute(name.c_str()).as_bool(false);
}

// A missing attribute and a written 0 look the same to the caller.
int gf_attrInt(const pugi::xml_node& node, const std::string& name) {
    return node.attribute(name.c_str()).as_int(0);
}

double gf_attrDouble(const pugi::xml_node& node, const std::string& name) {
    return node.attribute(name.c_str()).as_double(0.0);
}

}  // namespace orv
