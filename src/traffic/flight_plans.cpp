#include "traffic/flight_plans.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_safe_text.h"

namespace orv {

std::filesystem::path g_flightPlanFolder;

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool lf_inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 character at the start of the text (whose first byte is not ASCII), or 0
// when it is none. U+FFFE and U+FFFF count as invalid: an XML document cannot carry them.
std::size_t lf_utf8Length(std::string_view text) {
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    };
    const unsigned char lead = at(0);
    const auto continuation = [&](std::size_t i) { return lf_inRange(at(i), 0x80, 0xBF); };
    if (lf_inRange(lead, 0xC2, 0xDF)) {
        return continuation(1) ? 2 : 0;
    }
    if (lf_inRange(lead, 0xE0, 0xEF)) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        if (!lf_inRange(at(1), low, high) || !continuation(2)) {
            return 0;
        }
        const bool nonCharacter = lead == 0xEF && at(1) == 0xBF && at(2) >= 0xBE;
        return nonCharacter ? 0 : 3;
    }
    if (lf_inRange(lead, 0xF0, 0xF4)) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return lf_inRange(at(1), low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// An airport code as element text. The codes come from traffic lines and may hold anything: the markup
// characters become entities, tabs and line breaks character references (the plan keeps its eight lines),
// other control characters are left out (XML cannot carry them) and a byte that is no part of a valid UTF-8
// character becomes U+FFFD.
std::string lf_xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = lf_utf8Length(text.substr(i));
            if (length == 0) {
                out += kReplacementCharacter;
                ++i;
            } else {
                out += text.substr(i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (c >= 0x20) {
                    out += static_cast<char>(c);
                }
                break;
        }
        ++i;
    }
    return out;
}

// Instrument flight rules for business jets, large and heavy aircraft; visual ones for the others.
const char* lf_flightRules(std::int32_t category) {
    return category == kCategoryBuzjets || category == kCategoryLarge || category == kCategoryHeavy ? "IFR"
                                                                                                    : "VFR";
}

std::string lf_planText(const AircraftSpec& aircraft) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\n"
        "<FlightPlan.FlightPlan>\n"
        "<FPType>{}</FPType>\n"
        "<DepartureID>{}</DepartureID>\n"
        "<DestinationID>{}</DestinationID>\n"
        "</FlightPlan.FlightPlan>\n"
        "</SimBase.Document>\n",
        lf_flightRules(aircraft.category), lf_xmlText(aircraft.origin), lf_xmlText(aircraft.destination));
}

void lf_logPlanFailure(std::string_view what, const fs::path& path, std::string_view reason) {
    gf_writeLogWarning(fmt::format("{} the flight plan \"{}\": {}", what, gf_logSafeText(path.string()),
                                   gf_logSafeText(reason)));
}

// One of the program's own plans ("<object id>.pln"), or the temporary file of one.
bool lf_isOwnPlanName(std::string_view name) {
    if (name.ends_with(".tmp")) {
        name.remove_suffix(4);
    }
    if (!name.ends_with(".pln")) {
        return false;
    }
    name.remove_suffix(4);
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The plans a crashed run left behind would pile up: they go at start. Anything else in the folder stays,
// and a file that cannot be removed is logged and left.
void lf_removeLeftPlans() {
    std::error_code error;
    fs::directory_iterator entries(g_flightPlanFolder, error);
    std::vector<fs::path> left;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && lf_isOwnPlanName(entry.path().filename().string())) {
            left.push_back(entry.path());
        }
    }
    if (error) {
        lf_logPlanFailure("could not look for", g_flightPlanFolder, error.message());
    }
    std::size_t removed = 0;
    for (const fs::path& path : left) {
        removed += gf_deleteFlightPlan(path) ? 1U : 0U;
    }
    if (removed > 0) {
        gf_writeLogString(
            fmt::format("{} flight plan{} of an earlier run removed", removed, removed == 1 ? "" : "s"));
    }
}

}  // namespace

bool gf_createFlightPlanFolder() {
    g_flightPlanFolder = g_appDataFolder / "orig_dest";
    if (!fs::exists(g_appDataFolder)) {
        fs::create_directories(g_appDataFolder);
    }
    if (!fs::exists(g_flightPlanFolder)) {
        fs::create_directory(g_flightPlanFolder);
    } else {
        lf_removeLeftPlans();
    }
    return fs::exists(g_flightPlanFolder);
}

bool gf_removeFlightPlanFolder() {
    try {
        if (fs::exists(g_flightPlanFolder)) {
            fs::remove_all(g_flightPlanFolder);
        }
    } catch (const std::exception& e) {
        gf_writeLogLine(fmt::format("gf_removeFlightPlanFolder: {}", e.what()));
    }
    return !fs::exists(g_flightPlanFolder);
}

fs::path gf_flightPlanFileName(std::uint32_t objectId) {
    return fmt::format("{}.pln", objectId);
}

fs::path gf_flightPlanPath(std::uint32_t objectId) {
    return g_flightPlanFolder / gf_flightPlanFileName(objectId);
}

bool gf_writeFlightPlan(const fs::path& path, const AircraftSpec& aircraft) {
    try {
        const std::string text = lf_planText(aircraft);
        AtomicFile file(path);
        if (!file.open()) {
            lf_logPlanFailure("could not create", path, std::strerror(errno));
            return false;
        }
        if (std::fwrite(text.data(), 1, text.size(), file.file()) != text.size()) {
            lf_logPlanFailure("could not write", path, std::strerror(errno));
            return false;
        }
        if (!file.commit()) {
            lf_logPlanFailure("could not complete", path, "flushing, closing or renaming failed");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        lf_logPlanFailure("could not write", path, e.what());
        return false;
    }
}

bool gf_deleteFlightPlan(const fs::path& path) {
    try {
        std::error_code error;
        fs::remove(path, error);
        if (error) {
            lf_logPlanFailure("could not delete", path, error.message());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        lf_logPlanFailure("could not delete", path, e.what());
        return false;
    }
}

}  // namespace orv
