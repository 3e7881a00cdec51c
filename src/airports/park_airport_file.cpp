/*
 * Turns an airport file into the list of stands and the figures shown about them. A location that
 * does not begin with "airports" is downloaded to a fixed copy first; the XML is then read into
 * g_stands, the learned file is laid over it, and the stands are numbered before their neighbours
 * are computed, because neighbours are noted by number. The outcome goes to globals, to the
 * caller's info and quality, to the log and to the panel. Most failures come back as text, while a
 * UserErrorException passes through to the caller. The nearest-stand search for another airport
 * parses its file separately and leaves g_stands alone.
 */
#include "airports/park_airport_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/airport_location.h"
#include "airports/learned_file.h"
#include "airports/safe_names.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/meta_block.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text.h"
#include "fleet/services.h"

namespace orv {

namespace fs = std::filesystem;

// Functions, not globals: the folder names are globals of another file.
fs::path gf_parkAirportCopyPath() {
    return g_airportsFolder / "park_airport.xml";
}

// Kept apart from the park airport's copy, so that looking up a stand elsewhere does not overwrite
// the file downloaded for the park airport.
fs::path gf_otherAirportCopyPath() {
    return g_airportsFolder / "airport.xml";
}

namespace {

constexpr double kNeighbourFactor = 1.1;
constexpr double kLeastNmPerDegreeLatitude = 59.9;
// Both the starting value of the nearest-stand search and its answer for "none found", so a stand
// at 100 nm or more is not reported.
constexpr double kNoStandNm = 100.0;
constexpr const char* kLearnedFolder = "airports/learned";

// The result tells whether the text was found, which lets lf_learnedFilePath try alternatives in
// turn until one fits.
bool lf_replaceFirst(std::string& text, std::string_view what, std::string_view with) {
    const std::size_t at = text.find(what);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, what.size(), with);
    return true;
}

// Built into a new text rather than replaced in place (which GCC 12 at -O3 warns of, wrongly, as an overlap).
void lf_replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // An empty search text would be found at every position without `from` moving on, and the loop
    // below would not end.
    if (what.empty()) {
        return;
    }
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        result.append(text, from, at - from).append(with);
        from = at + what.size();
    }
    // Each match moves `from` by at least one character, so 0 means nothing was found and the text
    // can stay as it is.
    if (from == 0) {
        return;
    }
    result.append(text, from);
    text = std::move(result);
}

// Looks at the beginning of the text alone, to tell a file on disk from one to download. Whether
// the path stays below the folder is for lf_safeLocalLocation to decide.
bool lf_isLocalLocation(const std::string& location) {
    return location.starts_with("airports");
}

// A local location is one of the program's own folders below "airports".
bool lf_safeLocalLocation(const std::string& location) {
    if (lf_isSafePathBelow(location, "airports")) {
        return true;
    }
    lf_logUnsafe("airport file path", location);
    return false;
}

double lf_standWeight(const Stand& stand) {
    // The radius in nautical miles, as the stand holds it: every real stand weighs 0.3.
    if (stand.radius <= 7.0) {
        return 0.3;
    }
    return stand.radius <= 10.0 ? 1.5 : 1.0;
}

// Scores the active options of one kind (`real` 1 or 0): a base of 10000, 20 per option up to
// 4000, 100 per distinct day and 2 per set half-hour up to 1200. Ten options on 5 days with 100
// half-hours give 10000 + 200 + 500 + 200 = 10900. The most possible is 15900.
double lf_standScore(const Stand& stand, std::int32_t real) {
    std::int64_t count = 0;
    std::int64_t slots = 0;
    std::set<std::int32_t> days;
    for (const StandOption& option : stand.options) {
        if (!option.active() || option.real != real) {
            continue;
        }
        ++count;
        // A day outside 1..7 adds nothing to the day bonus, but the option and its half-hours
        // still count.
        if (option.day >= 1 && option.day <= 7) {
            days.insert(option.day);
        }
        slots += static_cast<std::int64_t>(option.hh.count());
    }
    // Without this a stand that has no option of the kind would still earn the base of 10000.
    if (count == 0) {
        return 0.0;
    }
    return static_cast<double>(10000 + std::min<std::int64_t>(20 * count, 4000) +
                               100 * static_cast<std::int64_t>(days.size()) +
                               2 * std::min<std::int64_t>(slots, 600));
}

// Scales the weighted mean: 10900 gives 68.125, rounded to 68, and the highest score of 15900
// gives 99. `weights` must not be 0; lf_QualityFactor ensures that by returning early when no
// stand has an option, so at least one weight is in the sum.
std::int32_t lf_factor(double weightedScores, double weights) {
    const double factor = std::round(weightedScores / weights * 0.00625);
    return static_cast<std::int32_t>(std::clamp(factor, 0.0, 100.0));
}

}  // namespace

std::string gf_readApf(const std::string& location, ParkAirportInfo& info, QualityPair& quality) {
    if (g_parkAirport.get().icao.empty()) {
        return "gf_readApf, no park airport set";
    }
    if (!lf_isLocalLocation(location)) {
        std::string failure = lf_downloadFromSite(location, gf_parkAirportCopyPath());
        if (!failure.empty()) {
            return failure;
        }
        // The original location is passed on beside the copy, because the learned file's path and
        // the log lines are derived from it.
        return gf_readApf(location, gf_parkAirportCopyPath(), info, quality);
    }
    return gf_readApf(location, location, info, quality);
}

std::string gf_readApf(const std::string& location, const fs::path& readable, ParkAirportInfo& info,
                       QualityPair& quality) {
    if (g_parkAirport.get().icao.empty()) {
        return "gf_readApf, no park airport set";
    }
    const fs::path source = readable;
    // Checked in this overload so that callers who bring their own readable file go through the
    // same test.
    if (lf_isLocalLocation(location) && !lf_safeLocalLocation(location)) {
        return fmt::format("{} could not be loaded: not an airport file of the program's folders",
                           gf_logSafeText(location));
    }
    // Cleared before loading, so that the value tested after lf_readLearned is no leftover from
    // the file read before.
    g_parkApfHandmade = false;
    pugi::xml_document doc;
    const pugi::xml_parse_result loaded = doc.load_file(source.c_str());
    if (!loaded) {
        return fmt::format("{} could not be loaded: {}", location, loaded.description());
    }
    if (!gf_readMeta(doc)) {
        return fmt::format("{} but refused to load, copyright problem", location);
    }
    try {
        g_parkRtTrafficWeek = lf_readIntParameter(doc, "RT_traffic_week").value_or(0);
        info.publisher = lf_readStringParameter(doc, "publisher").value_or("");
        const std::optional<std::int32_t> altitude = lf_readIntParameter(doc, "altitude");
        // The altitude is the one parameter here whose absence stops the reading. The throw comes
        // before lf_readParkPositions, but the traffic week and info.publisher already hold the
        // new file's values.
        if (!altitude) {
            throw UserErrorException(65, "Parameter altitude not found");
        }
        info.altitude = *altitude;
        g_parkAirport.setElevation(static_cast<double>(*altitude));
        if (std::optional<std::string> name = lf_readStringParameter(doc, "airport_name")) {
            info.airport_name = std::move(*name);
        }
        lf_readParkPositions(doc);
        quality = {.Qf_real = lf_readIntParameter(doc, "Qf_real").value_or(-1),
                   .Qf_soft = lf_readIntParameter(doc, "Qf_soft").value_or(-1)};

        const std::string learned = lf_learnedFilePath(location, info.publisher);
        // Without a usable learned file the parking percentage is fixed at 30 with its field
        // disabled, and the quality stays as the airport file gave it, -1 where it gave none.
        if (learned.empty() || !fs::exists(learned)) {
            parking_percentage.set(30);
            parking_percentage.setEnabled(false);
            parking_percentage.showValue();
            gf_writeLogIndented(fmt::format("{:24}: {}%", parking_percentage.name(), 30));
        } else {
            lf_readLearned(learned, info);
            // Has to follow lf_readLearned, since the score is taken from the stands' options. It
            // replaces the values read from the airport file.
            quality = lf_QualityFactor();
            if (g_parkApfHandmade) {
                gf_writeLogString("A handmade airport file overruled the archived file!");
            }
        }

        const auto count = static_cast<std::int32_t>(g_stands.size());
        g_mainWindow.standCount = count;
        std::int32_t number = 0;
        // Numbers run from 1 in list order and must be set before lf_setNeighbours, which stores
        // them.
        for (Stand& stand : g_stands) {
            stand.number = ++number;
        }
        lf_setNeighbours();
        gf_noteNewStandList();
        gf_writeLogString(fmt::format("Airport file read from \"{}\" for {}",
                                      g_parkApfHandmade ? learned : location, info.airport_name));
        g_mainWindow.parkAirportPublisher.set(info.publisher);
        g_mainWindow.handmadeFile = g_parkApfHandmade;
        gf_writeLogIndented(fmt::format("{:24}: {}", "publisher", info.publisher));
        gf_writeLogIndented(fmt::format("{:24}: {} ft", "altitude", info.altitude));
        gf_writeLogIndented(fmt::format("{:24}: {}", "num_parkpos", count));
        const std::string qualityText = lf_qualityFactorText(quality);
        gf_writeLogIndented(fmt::format("{:24}: {}", "quality factor", qualityText));
        gf_writeLogIndented(fmt::format("{:24}: {}", "RT traffic week", g_parkRtTrafficWeek.load()));
        g_mainWindow.parkAirportQuality.set(qualityText);
        gf_repaintStrip(PanelStrip::park);
        // Raised after numbers and neighbours are in place, so whoever sees the flag set by this
        // call finds a finished list. It is raised for a file without stands too; the returned
        // text tells that case apart.
        g_parkStandsLoaded.exchange(true);
        gf_setParkElevationReference(g_parkAirport.get().elevationFt);
        FLUSH_STATIC.setEnabled(true);
        g_parkParamsChanged = false;
        return count > 0 ? std::string() : std::string("no stands found");
    } catch (const UserErrorException&) {
        throw;
    } catch (const std::exception& e) {
        return fmt::format("exception in readApf: {}", e.what());
    }
}

// Maps a file location to its place below airports/learned. With publisher "Foo",
// "airports/my_thirdparty/EHAM/a.xml" first becomes "airports/learned/my_thirdparty/EHAM/a.xml"
// and then "airports/learned/thirdparty/Foo/EHAM/a.xml".
std::string lf_learnedFilePath(const std::string& location, const std::string& publisher) {
    std::string path = location;
    bool publisherUsed = false;
    if (location.find("archive") != std::string::npos) {
        lf_replaceFirst(path, "archive", kLearnedFolder);
        // Archive locations write blanks as %20, while the learned file's path has real ones.
        lf_replaceAll(path, "%20", " ");
    } else if (lf_isLocalLocation(location)) {
        lf_replaceFirst(path, "airports", kLearnedFolder);
        const std::string thirdparty = "thirdparty/" + publisher;
        // The longer folder name is tried first: "my_thirdparty" is its beginning, and replacing
        // that would leave "2024" hanging behind the publisher.
        publisherUsed = lf_replaceFirst(path, "my_thirdparty2024", thirdparty) ||
                        lf_replaceFirst(path, "my_thirdparty", thirdparty);
        if (!publisherUsed) {
            lf_replaceFirst(path, "my_ORBX", "simaddon");
        }
    }
    // The publisher matters here only when it became part of the path; otherwise an odd one does
    // no harm to the result.
    if (publisherUsed && !lf_isSafePublisher(publisher)) {
        lf_logUnsafe("publisher", publisher);
        return {};
    }
    if (!lf_isSafePathBelow(path, kLearnedFolder)) {
        lf_logUnsafe("learned file path", path);
        return {};
    }
    return path;
}

// Needs the stand numbers to be set. The lists are emptied first, so a repeated call does not add
// neighbours twice.
void lf_setNeighbours() {
    for (Stand& stand : g_stands) {
        stand.neighbours.clear();
    }
    // The rule is symmetric: each pair is measured once and noted in both lists. Two stands whose latitudes
    // lie further apart than the largest radii could bridge are no pair, so only the stands of a band of
    // latitude are measured against each other (a degree of latitude is 60 nm; a little less is taken, so
    // that no pair near the limit is lost).
    double largestRadius = 0.0;
    std::vector<std::size_t> byLatitude(g_stands.size());
    for (std::size_t i = 0; i < g_stands.size(); ++i) {
        byLatitude[i] = i;
        largestRadius = std::max(largestRadius, g_stands[i].radius);
    }
    std::sort(byLatitude.begin(), byLatitude.end(),
              [](std::size_t a, std::size_t b) { return g_stands[a].lat < g_stands[b].lat; });
    // Two stands are neighbours when r1 + r2 > 1.1 x distance, so none lie further apart than 2 x
    // largest radius / 1.1. With a largest radius of 0.05 nm that is 0.0909 nm, or about 0.00152
    // degrees.
    const double bandDegrees = 2.0 * largestRadius / kNeighbourFactor / kLeastNmPerDegreeLatitude;
    for (std::size_t a = 0; a < byLatitude.size(); ++a) {
        Stand& first = g_stands[byLatitude[a]];
        for (std::size_t b = a + 1; b < byLatitude.size(); ++b) {
            Stand& second = g_stands[byLatitude[b]];
            // The stands are sorted by latitude, so every later one is at least as far north and
            // the inner loop can end.
            if (second.lat - first.lat > bandDegrees) {
                break;
            }
            // Two radii of 0.02 nm add up to 0.04: at 0.036 nm (x 1.1 = 0.0396) the stands are
            // neighbours, at 0.037 nm (0.0407) they are not.
            if (first.radius + second.radius >
                kNeighbourFactor * gf_distanceNm(first.lat, first.lon, second.lat, second.lon)) {
                first.neighbours.push_back(second.number);
                second.neighbours.push_back(first.number);
            }
        }
    }
    // In list order, as a walk over the list in its order would note them.
    for (Stand& stand : g_stands) {
        std::sort(stand.neighbours.begin(), stand.neighbours.end());
        // Swapping with a fresh copy gives back the spare capacity that push_back left.
        std::vector<std::int32_t>(stand.neighbours).swap(stand.neighbours);
    }
}

QualityPair lf_QualityFactor() {
    try {
        // Inactive options count here but not in the score, so stands with nothing but inactive
        // ones get 0 and not the "no options" result.
        const bool anyOption =
            std::any_of(g_stands.begin(), g_stands.end(), [](const Stand& s) { return !s.options.empty(); });
        if (!anyOption) {
            return {};
        }
        double weights = 0.0;
        double realScores = 0.0;
        double softScores = 0.0;
        for (const Stand& stand : g_stands) {
            const double weight = lf_standWeight(stand);
            // Added for stands without options too, so they pull the mean down: of two equally
            // weighted stands, one scoring 10900 and one 0, the factor is 34.
            weights += weight;
            realScores += weight * lf_standScore(stand, 1);
            softScores += weight * lf_standScore(stand, 0);
        }
        return {.Qf_real = lf_factor(realScores, weights), .Qf_soft = lf_factor(softScores, weights)};
    } catch (const std::exception& e) {
        gf_writeLogString(fmt::format("exception in lf_QualityFactor {}", e.what()));
        return {.Qf_real = 0, .Qf_soft = 0};
    }
}

void lf_setMaxFit(std::int32_t halfHours) {
    MAX_FIT.set(MAX_FIT.clamped(halfHours));
    // Uses the limited value, not the argument. Value n stands for n + 1 half-hours, so 5 shows as
    // 3.0 hours.
    const float hours = static_cast<float>(MAX_FIT.value()) * 0.5F + 0.5F;
    MAX_FIT_FL.set(hours);
    MAX_FIT_FL.showValue();
    gf_writeLogIndented(fmt::format("{:24}: {} (max number of half hours, is {} hrs decimal)", MAX_FIT.name(),
                                    MAX_FIT.value(), gf_floatText(hours)));
}

double lf_nearestStandInFile(const fs::path& file, double lat, double lon, std::string& standId) {
    pugi::xml_document doc;
    // A file that does not load gives an empty node, whose loop runs zero times; the result is
    // then 100 and standId stays as the caller left it.
    const pugi::xml_node parkpositions =
        doc.load_file(file.c_str()) ? doc.child("parkpositions") : pugi::xml_node();
    double best = kNoStandNm;
    for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
        const double distance = gf_distanceNm(lat, lon, parkpos.attribute("latitude").as_double(0.0),
                                              parkpos.attribute("longitude").as_double(0.0));
        if (distance < best) {
            best = distance;
            standId = parkpos.attribute("id").as_string();
        }
    }
    return best;
}

double gf_readDestApfForClosestStand(const Airport& airport, double lat, double lon, std::string& standId) {
    try {
        const std::string location = gf_findApf(airport.code);
        if (location.empty()) {
            return kNoStandNm;
        }
        fs::path source = location;
        if (!lf_isLocalLocation(location)) {
            if (!lf_downloadFromSite(location, gf_otherAirportCopyPath()).empty()) {
                return kNoStandNm;
            }
            source = gf_otherAirportCopyPath();
        } else if (!lf_safeLocalLocation(location)) {
            return kNoStandNm;
        }
        const double best = lf_nearestStandInFile(source, lat, lon, standId);
        if (best >= kNoStandNm) {
            // The error_code form keeps a copy that is absent or cannot be deleted from raising an
            // exception.
            std::error_code ignored;
            fs::remove(gf_otherAirportCopyPath(), ignored);
        }
        return best;
    } catch (const std::exception& e) {
        gf_writeLogString(fmt::format("exception in gf_readDestApfForClosestStand: {}", e.what()));
        return kNoStandNm;
    }
}

}  // namespace orv
