/*
 * Keeps the list of park airports in step with a text file of "code" or "code,stand" lines.
 * Reading rebuilds the list from the file and then adds the folders below my_thirdparty that are
 * named after known airports. The front entry has a special role: saving writes that entry alone
 * into the file's lines, and rereading can take its stand over as the reserved stand. An airport
 * must therefore be at the front before it is saved.
 */
#include "airports/park_airport_list.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "airports/airport_list.h"
#include "airports/live_and_static.h"
#include "airports/park_airport_state.h"
#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/shell.h"
#include "core/text.h"
#include "core/text_file.h"
#include "fleet/services.h"

namespace orv {

namespace fs = std::filesystem;

std::list<ParkAirport> g_parkAirports;

namespace {

// The first entry's line: the code alone without a stand, else code, comma and stand.
std::string lf_entryLine(const ParkAirport& entry) {
    return entry.stand.empty() ? entry.icao : fmt::format("{},{}", entry.icao, entry.stand);
}

std::string lf_plural(std::size_t count) {
    return count > 1 ? "s" : "";
}

// Takes its own copy of the lines because it sorts them. The commit is reached only when every
// line was written; a failed write returns before it.
bool lf_writeListFile(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    AtomicFile file(g_myParkAirportsPath);
    if (!file.open()) {
        return false;
    }
    for (const std::string& line : lines) {
        if (std::fputs(line.c_str(), file.file()) < 0 || std::fputs("\r\n", file.file()) < 0) {
            return false;
        }
    }
    return file.commit();
}

}  // namespace

bool lf_isParkAirport(std::string_view icao) {
    return std::any_of(g_parkAirports.begin(), g_parkAirports.end(),
                       [&](const ParkAirport& entry) { return entry.icao == icao; });
}

// Only an unknown airport sets `ok` to false; wrong syntax and doubles are logged and skipped.
// `ok` is not set back to true here, so one unknown airport marks the whole reading.
void lf_parseParkAirportLine(std::string_view line, bool& ok) {
    // A line of blanks is as empty as an empty one.
    const std::vector<std::string> parts = gf_splitCommaList(gf_trim(line));
    if (parts.empty()) {
        return;
    }
    if (parts.size() > 2) {
        gf_writeLogWarning(
            fmt::format("{}:{} wrong syntax, skipped", kParkAirportsFileName, gf_logSafeText(line)));
        return;
    }
    const std::optional<Airport> airport = gf_findAirport(parts[0]);
    if (!airport) {
        gf_showStatus(fmt::format("airport {} is unknown", gf_logSafeText(parts[0])), true);
        ok = false;
        return;
    }
    // The first line of an airport wins, together with its stand.
    if (lf_isParkAirport(parts[0])) {
        gf_writeLogWarning(fmt::format("{}:{} double, skipped", kParkAirportsFileName, parts[0]));
        return;
    }
    g_parkAirports.push_back(
        {parts[0], parts.size() > 1 ? parts[1] : std::string(), airport->lat, airport->lon, 0.0});
}

void lf_addThirdpartyParkAirports() {
    std::size_t added = 0;
    if (fs::exists(g_myThirdpartyFolder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(g_myThirdpartyFolder)) {
            if (!entry.is_directory()) {
                continue;
            }
            const std::string code = entry.path().filename().string();
            // The file's lines are already in the list at this point, so an airport named in both
            // keeps the stand from the file.
            if (lf_isParkAirport(code)) {
                continue;
            }
            // A code reaches the list only as an airport of the airport list, so no folder name becomes a
            // path of its own.
            if (const std::optional<Airport> airport = gf_findAirport(code)) {
                g_parkAirports.push_back({code, {}, airport->lat, airport->lon, 0.0});
                ++added;
            }
        }
    }
    if (added > 0) {
        gf_writeLogString(
            fmt::format("{} park airport{} added from my_thirdparty folder(-s) ", added, lf_plural(added)));
    }
}

bool lf_readMyParkAirports() {
    g_parkAirports.clear();
    bool ok = true;
    try {
        const std::optional<std::vector<std::string>> lines = TextFile::read(g_myParkAirportsPath);
        // Opening the file once more tells one that cannot be opened from other reading failures,
        // for the log. Neither makes the result false: `ok` stays true and the my_thirdparty
        // folders are still added.
        if (!lines && !std::ifstream(g_myParkAirportsPath).is_open()) {
            gf_writeLogString(fmt::format("{} not found", g_myParkAirportsPath.generic_string()));
        }
        if (lines) {
            for (const std::string& line : *lines) {
                lf_parseParkAirportLine(line, ok);
            }
        }
        if (!g_parkAirports.empty()) {
            const std::size_t count = g_parkAirports.size();
            gf_writeLogString(fmt::format("{} park airport{} read from \"{}\"", count, lf_plural(count),
                                          kParkAirportsFileName));
            // Counts the airports of the file alone, as the my_thirdparty ones are added
            // afterwards.
            if (count > kManyParkAirports) {
                gf_showStatus(
                    fmt::format("Warning: There are a lot of airports ({}) in {}, that will cost VLMR "
                                "much cpu time, and may give stutters",
                                count, kParkAirportsFileName),
                    true);
            }
        }
        lf_addThirdpartyParkAirports();
    } catch (const std::exception& e) {
        // Entries added before the exception stay in the list, although the result is false.
        gf_writeLogWarning(fmt::format("lf_readMyParkAirports {}", e.what()));
        return false;
    }
    return ok;
}

// Rewrites the line when it belongs to the front entry and tells whether it did. The list must not
// be empty, which gf_saveMyParkAirports checks first.
bool lf_updateParkAirportLine(std::string& line) {
    const ParkAirport& first = g_parkAirports.front();
    const std::vector<std::string> parts = gf_splitCommaList(line);
    if (parts.empty() || parts[0] != first.icao) {
        return false;
    }
    line = fmt::format("{},{}", parts[0], first.stand);
    gf_writeLogString(fmt::format("{}:{},{} updated stand", kParkAirportsFileName, parts[0], first.stand));
    return true;
}

void gf_saveMyParkAirports() {
    if (g_parkAirports.empty()) {
        return;
    }
    const std::string entryLine = lf_entryLine(g_parkAirports.front());
    std::vector<std::string> lines;
    if (std::optional<std::vector<std::string>> read = TextFile::read(g_myParkAirportsPath)) {
        lines = std::move(*read);
        // The test changes the line as it goes and none_of stops at the first match, so of double
        // lines the first is updated, the one the reader also accepts.
        if (std::none_of(lines.begin(), lines.end(),
                         [](std::string& line) { return lf_updateParkAirportLine(line); })) {
            // The place in the vector does not matter, since lf_writeListFile sorts the lines.
            lines.insert(lines.begin(), entryLine);
            gf_writeLogString(fmt::format("{}:{} new entry", kParkAirportsFileName, entryLine));
        }
    } else {
        lines = {entryLine};
        gf_writeLogString(fmt::format("{} created with {}", kParkAirportsFileName, entryLine));
    }
    // The lines of the file are written back as they were read, without the line ends the reader kept.
    for (std::string& line : lines) {
        // The writer ends each line with CR LF itself, so ends that were kept would be doubled.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
    }
    if (!lf_writeListFile(std::move(lines))) {
        gf_writeLogWarning(fmt::format("could not write {}", g_myParkAirportsPath.generic_string()));
    }
}

bool gf_rereadParkAirports(bool applyReservedStand, std::string& message) {
    if (!lf_readMyParkAirports()) {
        return false;
    }
    // The stand is taken over only for the current park airport, with no user stand set, the
    // controls unlocked and the user state known. An entry without a stand leaves the reserved
    // stand as it is.
    if (applyReservedStand && g_userStateKnown.load() && !g_parkingControlsLocked.load() &&
        !g_parkAirports.empty() && g_parkAirports.front().icao == g_parkAirport.get().icao &&
        g_userStand.empty() && !g_parkAirports.front().stand.empty() &&
        g_parkAirports.front().stand != g_reservedStand.get()) {
        const std::string old = g_reservedStand.get();
        const std::string stand = g_parkAirports.front().stand;
        message = fmt::format("reserved stand changed from \"{}\" to \"{}\"", old, stand);
        // The old stand is released first; without that it would stay blocked after the
        // reservation has moved.
        if (Stand* before = old.empty() ? nullptr : gf_findStandByName(old)) {
            before->blocked = false;
        }
        // Must come before gf_clearReservedStand, which gets no stand name and works on the one
        // reserved at that moment.
        g_reservedStand.set(stand);
        gf_clearReservedStand();
        if (Stand* now = gf_findStandByName(stand)) {
            now->blocked = true;
        }
        gf_repaintStrip(PanelStrip::park);
    }
    // A text the caller passed in survives; the default is used only when the message is still
    // empty.
    if (message.empty()) {
        message = "park airports and stands are okay";
    }
    return true;
}

void gf_moveParkAirportToFront(const std::string& icao, const GeoPosition& position) {
    const auto entry = std::find_if(g_parkAirports.begin(), g_parkAirports.end(),
                                    [&](const ParkAirport& e) { return e.icao == icao; });
    if (entry != g_parkAirports.end()) {
        // Splicing relinks the entry without copying it, so its stand is kept and references to it
        // stay valid. Nothing is saved, and `position` is not used.
        g_parkAirports.splice(g_parkAirports.begin(), g_parkAirports, entry);
        return;
    }
    // Has to precede the saving, which writes the front entry. A new airport starts without a
    // stand, so its new line is the code alone.
    g_parkAirports.push_front({icao, {}, position.latitude, position.longitude, 0.0});
    gf_saveMyParkAirports();
}

}  // namespace orv
