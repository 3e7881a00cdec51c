#include "liveries/livery_matcher.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/text.h"
#include "liveries/aircraft_types.h"
#include "liveries/category_summary.h"
#include "liveries/livery_index.h"
#include "liveries/regcode_map.h"
#include "liveries/services.h"
#include "liveries/similar_models.h"

namespace orv {

std::array<std::int64_t, kMatchSteps> g_matchCounts{};

namespace {

constexpr std::string_view kGenericAirline = "ZZZ";
constexpr std::string_view kPrivateAirline = "PVT";
constexpr std::string_view kFsltlMark = "FSLTL_";
// Draws tested before the pick rule falls back to collecting the liveries that are not special.
constexpr int kPickDraws = 5;

constexpr std::size_t kSpecialLiveriesReserve = 4096;
constexpr std::size_t kLightModelsReserve = 64;
constexpr std::size_t kBuzjetModelsReserve = 128;
constexpr std::size_t kRotorcraftModelsReserve = 32;
constexpr int kSummaryWidth = 100;

// g_specialLiveries as a set: the pick rule asks about every draw, and the list may hold thousands.
std::unordered_set<TitleView> g_specialTitles;
bool g_matchingVectorsReserved = false;

// Whether the simulator refused to create this title: asks the list of refused titles, which only grows
// while the program runs, so a title refused once is refused from the next match on.
bool lf_isRefusedTitle(TitleView title) {
    return gf_isFailedTitle(title);
}

// The lines of the aircraft the simulator refused, sorted and without repeats: asks the list of refused
// titles for them.
std::vector<std::string> lf_refusedAircraftLines() {
    return gf_failedLiveriesList();
}

bool lf_isSpecial(TitleView title) {
    return !g_specialTitles.empty() && g_specialTitles.contains(title);
}

// The pick rule on the titles of one key of a map, when the map has the key.
void lf_pickFrom(LiveryMatch& match, const ModelTitles& models, std::string_view model) {
    if (const auto it = models.find(model); it != models.end()) {
        lf_pickTitle(match, it->second);
    }
}

void lf_pickFrom(LiveryMatch& match, const StringHashMap<ModelTitles>& airlines, std::string_view airline,
                 std::string_view model) {
    if (const auto it = airlines.find(airline); it != airlines.end()) {
        lf_pickFrom(match, it->second, model);
    }
}

// Each step runs only while the aircraft has no title; the first that sets one is the step of the match.
template <class LookUp>
void lf_step(LiveryMatch& match, int step, LookUp lookUp) {
    if (match.title.empty() && lookUp()) {
        match.step = step;
    }
}

// The similar models of the list in their order, with the first that gives a title ending the walk.
// Nothing asks for similar models while the list is walked, so the reference stays valid throughout.
template <class LookUp>
void lf_similarStep(LiveryMatch& match, int step, const ModelList& models, LookUp lookUp) {
    for (const std::string& model : models) {
        if (lookUp(model)) {
            match.step = step;
            return;
        }
    }
}

// Steps 2 to 6 after the registration. `anyAirline`: the static matcher makes the airline look-ups also for
// an aircraft without an airline.
void lf_matchBeyondRegistration(LiveryMatch& match, std::int32_t depth, bool anyAirline) {
    const std::string_view model = match.type;
    if (match.airline == kPrivateAirline) {
        lf_step(match, 4, [&] { return lf_matchAirlineModel(match, kGenericAirline, model); });
    }
    // The operator and the owner airline come from one record of the registration.
    const std::optional<DbaseRecord> record = gf_dbaseRecordForReg(match.registration);
    const bool operated = record && !record->operatorCode.empty();
    const std::string_view owner = record ? std::string_view(record->airline) : std::string_view();
    const bool airlineSteps = anyAirline || !match.airline.empty();

    if (airlineSteps) {
        lf_step(match, 2, [&] { return lf_matchAirlineModel(match, match.airline, model); });
        if (operated) {
            lf_step(match, 2, [&] { return lf_matchAirlineModel(match, owner, model); });
        }
    }
    if (depth < 3) {
        return;
    }
    if (airlineSteps) {
        if (match.title.empty()) {
            lf_similarStep(match, 3, gf_similarTypesFor(match.airline, model),
                           [&](const std::string& similar) {
                               return lf_matchAirlineModel(match, match.airline, similar);
                           });
        }
        // The similar models of the aircraft's own airline again, now with the owner's liveries.
        if (operated && match.title.empty()) {
            lf_similarStep(
                match, 3, gf_similarTypesFor(match.airline, model),
                [&](const std::string& similar) { return lf_matchAirlineModel(match, owner, similar); });
        }
    }
    if (depth == 4) {
        lf_step(match, 4, [&] { return lf_matchAirlineModel(match, kGenericAirline, model); });
    }
    if (match.category == kLightCategory || match.category == kBuzjetCategory ||
        match.category == kRotorcraftCategory) {
        if (match.airline != kPrivateAirline) {
            lf_step(match, 4, [&] { return lf_matchAirlineModel(match, kGenericAirline, model); });
        }
        lf_step(match, 5, [&] { return lf_matchModelOnly(match, model); });
        if (match.title.empty()) {
            lf_similarStep(match, 6, gf_similarTypes(model),
                           [&](const std::string& similar) { return lf_matchModelOnly(match, similar); });
        }
    }
}

std::string lf_matchLine(const MatchTexts& texts, const LiveryMatch& match) {
    return fmt::format("{}{} ={}= {}", kIndent, texts.lineText(), match.step, match.title);
}

}  // namespace

void lf_pickTitle(LiveryMatch& match, const std::vector<TitleView>& candidates) {
    match.title = {};
    if (candidates.empty()) {
        return;
    }
    for (int draw = 0; draw < kPickDraws; ++draw) {
        const TitleView drawn = candidates[static_cast<std::size_t>(gf_randomIndex(candidates.size()))];
        if (!lf_isSpecial(drawn)) {
            match.title = drawn;
            return;
        }
    }
    // Every draw was a special livery: one of the others, counted and then found again in candidate order,
    // which is the choice among them collected without building the collection.
    const auto others = static_cast<std::size_t>(
        std::count_if(candidates.begin(), candidates.end(), [](TitleView t) { return !lf_isSpecial(t); }));
    if (others == 0) {
        return;
    }
    auto wanted = static_cast<std::size_t>(gf_randomIndex(others));
    for (const TitleView title : candidates) {
        if (!lf_isSpecial(title) && wanted-- == 0) {
            match.title = title;
            return;
        }
    }
}

bool lf_matchRegistration(LiveryMatch& match) {
    if (match.registration.empty()) {
        return false;
    }
    for (const std::string& spelling : gf_regVariants(match.registration)) {
        if (const auto it = g_regcodeMap.find(spelling); it != g_regcodeMap.end()) {
            match.title = it->second;
            return !match.title.empty();
        }
    }
    return false;
}

bool lf_matchAirlineModel(LiveryMatch& match, std::string_view airline, std::string_view model) {
    lf_pickFrom(match, match.cargo ? g_cargoByAirline : g_paxByAirline, airline, model);
    if (match.title.empty() && match.cargo) {
        lf_pickFrom(match, g_paxByAirline, airline, model);  // a cargo aircraft may fly in pax colours
    }
    return !match.title.empty();
}

bool lf_matchModelOnly(LiveryMatch& match, std::string_view model) {
    lf_pickFrom(match, match.cargo ? g_cargoByModel : g_paxByModel, model);
    return !match.title.empty();
}

void gf_matchLiveLivery(LiveryMatch& match, const MatchTexts& texts) {
    const std::int32_t depth = MATCHING_DEPTH.value();
    match.title = {};
    match.step = 0;
    lf_step(match, 1, [&] { return lf_matchRegistration(match); });
    if (match.title.empty() && depth > 1) {
        lf_matchBeyondRegistration(match, depth, false);
    }
    if (match.title.empty()) {
        return;
    }
    if (lf_isRefusedTitle(match.title)) {
        match.title = {};
        match.step = 0;
        return;
    }
    ++g_matchCounts[static_cast<std::size_t>(match.step - 1)];
    if (LOG.value()) {
        gf_writeLogString(lf_matchLine(texts, match));
    }
    match.fsltlModel = match.title.find(kFsltlMark) != TitleView::npos;
}

bool gf_matchStaticLivery(LiveryMatch& match, std::string_view standId, bool cargoStand,
                          const MatchTexts& texts) {
    if (!match.title.empty()) {
        if (LOG.value()) {
            gf_writeLogString(fmt::format("{}{} =s= {}", kIndent, texts.lineText(), match.title));
        }
        return true;
    }
    const std::int32_t depth = MATCHING_DEPTH.value();
    match.step = 0;
    lf_step(match, 1, [&] { return lf_matchRegistration(match); });
    if (match.title.empty()) {
        match.cargo = cargoStand;
        if (depth > 1) {
            lf_matchBeyondRegistration(match, depth, true);
        }
    }
    if (match.title.empty()) {
        if (LOG.value()) {
            gf_writeLogString(fmt::format("{:8}: {} no livery match ...", standId, texts.summaryText()));
        }
        return false;
    }
    if (lf_isRefusedTitle(match.title)) {
        match.title = {};
        match.step = 0;
        return false;
    }
    if (LOG.value()) {
        gf_writeLogString(lf_matchLine(texts, match));
    }
    return true;
}

void lf_indexSpecialLiveries() {
    g_specialTitles.clear();
    g_specialTitles.insert(g_specialLiveries.begin(), g_specialLiveries.end());
}

void lf_resetMatcher() {
    g_matchCounts = {};
    g_specialTitles.clear();
}

void gf_reserveMatchingVectors() {
    if (g_matchingVectorsReserved) {
        return;
    }
    g_matchingVectorsReserved = true;
    g_specialLiveries.reserve(kSpecialLiveriesReserve);
    g_lightModels.reserve(kLightModelsReserve);
    g_buzjetModels.reserve(kBuzjetModelsReserve);
    g_rotorcraftModels.reserve(kRotorcraftModelsReserve);
    lf_reserveSimilarResult();
}

void gf_logMatchingSummary() {
    std::vector<std::string> lines;
    lines.reserve(256);
    const std::string title = "live traffic livery matching summary";
    // A title line as wide as the closing line: the banner's width is what the title leaves of it.
    lines.push_back(gf_bannerLine(kSummaryWidth - static_cast<int>(title.size()), 0, true, false, title));
    lines.emplace_back("Matches at step: ");
    for (std::size_t i = 0; i < g_matchCounts.size(); ++i) {
        lines.push_back(fmt::format("  {}: {}", i + 1, g_matchCounts[i]));
    }
    const std::vector<std::string> refused = lf_refusedAircraftLines();
    if (!refused.empty()) {
        lines.push_back(fmt::format("\nCould not be created by {}:", "P3D"));
        lines.insert(lines.end(), refused.begin(), refused.end());
    }
    lines.push_back(gf_bannerLine(kSummaryWidth, 0, false, true, ""));
    for (const std::string& line : lines) {
        gf_writeLogString(line);
    }
}

}  // namespace orv
