/*
 * Parses one line at a time and keeps no state between calls. The key readers share lf_keyValue,
 * which skips blanks, matches the key, requires "=" and trims the value; lf_readKey then copies
 * the result out only on success. The views passed between the helpers point into the caller's
 * line, and the public functions return owned strings. Section headers are parsed separately by
 * lf_fltsimHeaderNumber, and the two lf_has tests are plain substring searches that skip the key
 * parsing.
 */
#include "liveries/cfg_keys.h"

#include <optional>
#include <vector>

#include "core/text.h"

namespace orv {

namespace {

// The blanks of the C locale, which the key lines of these files are read with.
constexpr bool lf_isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char lf_lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` at `at` starts with `lowerWord`, ignoring the case of ASCII letters.
bool lf_startsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerWord) {
    // The subtraction is unsigned, so `at` must not exceed the text's size; lf_skipBlanks stops at
    // the end at the latest.
    if (text.size() - at < lowerWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (lf_lowerAscii(text[at + i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

std::size_t lf_skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && lf_isBlank(text[at])) {
        ++at;
    }
    return at;
}

// The value of the line when it is the key's line.
std::optional<std::string_view> lf_keyValue(std::string_view line, std::string_view lowerKey) {
    std::size_t at = lf_skipBlanks(line, 0);
    if (!lf_startsWithNoCase(line, at, lowerKey)) {
        return std::nullopt;
    }
    at = lf_skipBlanks(line, at + lowerKey.size());
    // Only blanks may stand between key and "=", which keeps longer keys apart: "models=x" matches
    // "model" but then meets "s" and is refused.
    if (at >= line.size() || line[at] != '=') {
        return std::nullopt;
    }
    at = lf_skipBlanks(line, at + 1);
    std::size_t end = line.size();
    while (end > at && lf_isBlank(line[end - 1])) {
        --end;
    }
    // A line such as "title = " counts as no key line, so the caller's old value survives it.
    if (end == at) {
        return std::nullopt;
    }
    const std::string_view value = line.substr(at, end - at);
    // A line end at the tail is already trimmed, so "title=A\r" still gives "A"; only a break
    // inside the value gets here.
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    return value;
}

bool lf_readKey(std::string_view line, std::string_view lowerKey, std::string& value) {
    const std::optional<std::string_view> found = lf_keyValue(line, lowerKey);
    if (!found) {
        return false;
    }
    value.assign(*found);
    return true;
}

}  // namespace

bool lf_readTitleKey(std::string_view line, std::string& value) {
    return lf_readKey(line, "title", value);
}

bool lf_readSimKey(std::string_view line, std::string& value) {
    return lf_readKey(line, "sim", value);
}

bool lf_readModelKey(std::string_view line, std::string& value) {
    return lf_readKey(line, "model", value);
}

bool lf_readTextureKey(std::string_view line, std::string& value) {
    return lf_readKey(line, "texture", value);
}

bool lf_readAtcIdKey(std::string_view line, std::string& value) {
    return lf_readKey(line, "atc_id", value);
}

bool lf_readParkingTypesKey(std::string_view line, std::string& value) {
    return lf_readKey(line, "atc_parking_types", value);
}

bool lf_readParkingCodesKey(std::string_view line, std::string& value) {
    const std::optional<std::string_view> found = lf_keyValue(line, "atc_parking_codes");
    if (!found) {
        return false;
    }
    std::vector<std::string> items = gf_splitCommaItems(*found);
    // The list can come back empty, and front() on an empty vector is undefined; the key still
    // counts as found.
    value = items.empty() ? std::string() : std::move(items.front());
    return true;
}

std::string lf_readAtcModelKey(std::string_view line) {
    const std::optional<std::string_view> found = lf_keyValue(line, "atc_model");
    return found ? std::string(*found) : std::string();
}

// Stricter about blanks and case than lf_readAtcIdKey: "atc_id = X" is read there but not seen
// here, while the text may stand anywhere in the line.
bool lf_hasAtcIdKey(std::string_view line) {
    return line.find("atc_id=") != std::string_view::npos;
}

bool lf_hasParkingTypesKey(std::string_view line) {
    return line.find("atc_parking_types") != std::string_view::npos;
}

bool lf_isCommentLine(std::string_view line) {
    return line.size() >= 2 && line.starts_with("//");
}

std::string lf_fltsimHeaderNumber(std::string_view line) {
    if (lf_isCommentLine(line)) {
        return {};
    }
    std::size_t at = lf_skipBlanks(line, 0);
    if (lf_startsWithNoCase(line, at, "[fltsim.")) {
        // 8 is the length of "[fltsim.": in "[fltsim.12]" the digits run from 8 to 10 and give
        // "12".
        const std::size_t digitsAt = at + 8;
        std::size_t end = digitsAt;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') {
            ++end;
        }
        // Needs at least one digit, the bracket right after it and nothing but blanks behind.
        if (end > digitsAt && end < line.size() && line[end] == ']' &&
            lf_skipBlanks(line, end + 1) == line.size()) {
            return std::string(line.substr(digitsAt, end - digitsAt));
        }
    }
    // Reached by "[fltsim.x]" or "[fltsim.3] abc", which give "10000"; a damaged header in mixed
    // case, such as "[Fltsim.x]", gives an empty text.
    if (line.find("[fltsim.") != std::string_view::npos || line.find("[FLTSIM.") != std::string_view::npos) {
        return "10000";
    }
    return {};
}

}  // namespace orv
