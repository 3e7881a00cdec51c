/*
 * Decides for a scanned airport whether a link to an archived file will do or a file must be
 * written from its stands. lf_linkToArchive derives the publisher from the scenery path and, when
 * the data base lists the airport, writes a one-line .txt file that gf_findApf later follows.
 * lf_generateAirportFile relies on the publisher set there to choose its folder. Several tasks run
 * this at once: one mutex covers the whole linking step, while generated files use a lock chosen
 * by airport code. Success raises g_airportsFound, and each failed write raises
 * g_scanWriteFailures.
 */
#include "airports/archive_links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <functional>
#include <numeric>
#include <string_view>

#include <fmt/format.h>

#include "airports/airport_location.h"
#include "airports/scan_log.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/text_file.h"
#include "liveries/services.h"

namespace orv {

std::mutex g_archiveLinkMutex;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIcaoLength = 4;
constexpr std::size_t kWriteLocks = 64;

// One lock per group of airport codes: the same code always takes the same lock, so two tasks that read
// the same airport from two scenery files write its file one after the other.
std::array<std::mutex, kWriteLocks> g_airportWriteLocks;

std::mutex& lf_writeLock(const std::string& icao) {
    // Different codes can fall on the same lock, which costs them only some waiting.
    return g_airportWriteLocks[std::hash<std::string>{}(icao) % kWriteLocks];
}

char lf_upper(char c) {
    // toupper is undefined for negative values, so bytes above 127 must pass through unsigned
    // char.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool lf_containsNoCase(std::string_view text, std::string_view part) {
    // std::search returns the beginning for an empty part, and in an empty text that is also the
    // end, which would read as "not found".
    if (part.empty()) {
        return true;
    }
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return lf_upper(a) == lf_upper(b); }) != text.end();
}

// Blanks are the only characters replaced: "North Field" becomes "North%20Field".
std::string lf_blanksEscaped(const std::string& name) {
    std::string escaped;
    for (const char c : name) {
        if (c == ' ') {
            escaped += "%20";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A link file that could not be written links nothing: the airport is generated instead, and the scan counts
// the failure so that it runs again.
bool lf_writeLinkFile(const std::string& archivePath, const fs::path& path) {
    if (gf_writeStringToFile(archivePath, path, true)) {
        return true;
    }
    g_scanWriteFailures.fetch_add(1);
    gf_addScanLogLine(fmt::format("{}Writing {} did not succeed", kWarningPrefix, path.string()));
    return false;
}

}  // namespace

std::string gf_publisherFromFilename(const std::string& path) {
    // ORBX is tested before the groups, so a path that also contains another publisher's name
    // still counts as simaddon.
    if (lf_containsNoCase(path, "ORBX")) {
        gf_addScanLogLine(fmt::format("from filename => publisher  {}", kSimaddonPublisher));
        return kSimaddonPublisher;
    }
    for (const std::vector<std::string>& group : g_publisherGroups) {
        for (const std::string& name : group) {
            if (lf_containsNoCase(path, name)) {
                // Any name of a group stands for its first name, the one compared with the data
                // base later. When several groups match, the earlier one wins.
                return group.front();
            }
        }
    }
    return kUnknownPublisher;
}

bool lf_linkToArchive(AirportFile& file, std::int32_t& archivedStands, const fs::path& bglPath) {
    const std::lock_guard lock(g_archiveLinkMutex);
    // Cleared first, so that an unknown publisher or a simaddon airport reports 0 and not the
    // count of an earlier call.
    archivedStands = 0;
    // Path and publisher stay set even when no link is written, because generating the file
    // afterwards needs them.
    file.BGLpath = bglPath.string();
    file.publisher = gf_publisherFromFilename(file.BGLpath);
    bool linked = false;
    if (file.publisher == kUnknownPublisher) {
        return false;
    }
    if (file.publisher == kSimaddonPublisher) {
        linked = lf_linkSimaddonAirport(file.ident);
    } else {
        linked = lf_linkThirdpartyAirport(file.publisher, file.ident, archivedStands);
    }
    if (linked) {
        // The flag is only ever raised here; gf_scanAirports lowers it at the start of a scan.
        g_airportsFound.store(true);
    }
    return linked;
}

std::optional<std::string> lf_simaddonArchivePath(const std::string& icao) {
    if (g_simaddonAirports.contains(icao)) {
        return fmt::format("archive/{}/{}", kSimaddonPublisher, lf_icaoXmlPath(icao));
    }
    gf_addScanLogLine(fmt::format("{} does not exist as simaddon", icao));
    return std::nullopt;
}

bool lf_linkSimaddonAirport(const std::string& icao) {
    const std::optional<std::string> archivePath = lf_simaddonArchivePath(icao);
    if (!archivePath) {
        return false;
    }
    // The stored path ends in ".xml", so lf_readRedirect, which cuts after the last "l", gives it
    // back whole.
    if (!lf_writeLinkFile(*archivePath, g_myOrbxFolder / lf_icaoTxtPath(icao))) {
        return false;
    }
    gf_addScanLogLine(fmt::format("{} airport {} linked to {}", kSimaddonPublisher, icao, *archivePath));
    return true;
}

bool lf_thirdpartyFilePredicate(const std::string& entry, const std::string& publisher,
                                const std::string& icao, std::int32_t& archivedStands) {
    if (!entry.starts_with(icao)) {
        return false;
    }
    try {
        // stoi reads the leading number: "EDDF120" gives 120. A bare "EDDF" leaves nothing to
        // convert and throws, but the entry still names the airport, so the match stands with a
        // count of 0.
        archivedStands = std::stoi(entry.substr(kIcaoLength));
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("{} {} {} {}", publisher, icao, entry, e.what()));
        archivedStands = 0;
    }
    return true;
}

std::optional<std::string> lf_thirdpartyArchivePath(const std::string& publisher, const std::string& icao,
                                                    std::int32_t& archivedStands) {
    // The path depends on publisher and code alone. The search below only confirms that the
    // airport is listed and picks up its stand count.
    const std::string archivePath =
        fmt::format("archive/thirdparty/{}/{}", lf_blanksEscaped(publisher), lf_icaoXmlPath(icao));
    for (const ThirdpartyEntry& thirdparty : g_thirdparties) {
        // This comparison is exact, letter case included, unlike the search for names in the file
        // path.
        if (thirdparty.publisher != publisher) {
            continue;
        }
        for (const std::string& entry : thirdparty.airports) {
            if (lf_thirdpartyFilePredicate(entry, publisher, icao, archivedStands)) {
                return archivePath;
            }
        }
    }
    gf_addScanLogLine(fmt::format("thirdparty {} {} does not exist", publisher, icao));
    return std::nullopt;
}

bool lf_linkThirdpartyAirport(const std::string& publisher, const std::string& icao,
                              std::int32_t& archivedStands) {
    const std::optional<std::string> archivePath = lf_thirdpartyArchivePath(publisher, icao, archivedStands);
    if (!archivePath) {
        return false;
    }
    if (!lf_writeLinkFile(*archivePath, g_myThirdpartyFolder / lf_icaoTxtPath(icao))) {
        return false;
    }
    gf_addScanLogLine(fmt::format("thirdparty airport {} linked to {}", icao, *archivePath));
    return true;
}

void lf_generateAirportFile(AirportFile& file, std::int32_t helipadCounter) {
    // Without stands nothing is written or logged, and g_airportsFound keeps its value.
    if (file.stands.empty()) {
        return;
    }
    const fs::path& folder = file.publisher == kSimaddonPublisher ? g_myOrbxFolder : g_myThirdpartyFolder;
    const std::size_t stands = file.stands.size();
    std::string line = fmt::format("Generated {}: {} position{}", lf_icaoXmlPath(file.ident), stands,
                                   stands >= 2 ? "s" : "");
    // The counter is one ahead of the helipads read: 3 means 2 helipads, and 1 means none, which
    // leaves the addition out.
    if (helipadCounter >= 2) {
        const std::int32_t helipads = helipadCounter - 1;
        line += fmt::format(", of which {} helipad{}", helipads, helipads == 1 ? "" : "s");
    }
    gf_addScanLogLine(std::move(line));
    // Sorted through their places: a stand is a large record, so each is moved once only.
    std::vector<std::size_t> order(stands);
    // The order starts as 0, 1, 2 and so on, and is sorted by the ids it points to: ids 3, 1, 2
    // give the places 1, 2, 0.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&file](std::size_t a, std::size_t b) { return file.stands[a].id < file.stands[b].id; });
    std::vector<Stand> sorted;
    sorted.reserve(stands);
    for (const std::size_t place : order) {
        // Each place occurs once in the order, so no stand is read again after it was moved from.
        sorted.push_back(std::move(file.stands[place]));
    }
    file.stands = std::move(sorted);
    fs::create_directories(folder);
    const fs::path path = folder / lf_icaoXmlPath(file.ident);
    bool written = false;
    {
        // Only the write needs the lock. It ends with this block, so the results are recorded
        // without holding up other airports.
        const std::lock_guard lock(lf_writeLock(file.ident));
        written = gf_writeApf(file, path, kApfGenerated);
    }
    if (written) {
        g_airportsFound.store(true);
    } else {
        g_scanWriteFailures.fetch_add(1);
        gf_addScanLogLine(fmt::format("{}Generating {} did not succeed", kWarningPrefix, path.string()));
    }
}

}  // namespace orv
