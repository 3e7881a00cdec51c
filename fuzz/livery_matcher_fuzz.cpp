// The livery processing and both matchers on a livery cache file of arbitrary bytes: whatever was read,
// the similar models and category lists are built without a crash, and every aircraft made of the liveries
// read (and of codes near them) gets either no title or a title the index holds, at a step 1..6.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/errors.h"
#include "core/settings.h"
#include "liveries/aircraft_dbase.h"
#include "liveries/category_summary.h"
#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"
#include "liveries/livery_matcher.h"
#include "liveries/regcode_map.h"
#include "liveries/similar_models.h"

namespace {

void lf_require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class NoTexts final : public orv::MatchTexts {
  public:
    [[nodiscard]] std::string lineText() const override { return {}; }
    [[nodiscard]] std::string summaryText() const override { return {}; }
};

void lf_checkMatch(const orv::LiveryMatch& match) {
    if (!match.title.empty()) {
        lf_require(orv::gf_findIndexedTitle(match.title).data() == match.title.data());
        lf_require(match.step >= 1 && match.step <= orv::kMatchSteps);
    }
}

void lf_matchAll(std::string_view airline, std::string_view type, std::string_view registration, bool cargo) {
    const NoTexts texts;
    for (std::int32_t depth = 1; depth <= 4; ++depth) {
        orv::MATCHING_DEPTH.set(depth);
        for (std::int32_t category : {0, 2, 5}) {
            orv::LiveryMatch live;
            live.airline = airline;
            live.type = type;
            live.registration = registration;
            live.category = category;
            live.cargo = cargo;
            orv::gf_matchLiveLivery(live, texts);
            lf_checkMatch(live);
            orv::LiveryMatch parked = live;
            parked.title = {};
            lf_require(orv::gf_matchStaticLivery(parked, "S1", !cargo, texts) == !parked.title.empty());
            lf_checkMatch(parked);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) {
        return 0;
    }
    try {
        orv::lf_readLiveriesDocument(doc, "fuzz.xml");
    } catch (const orv::UserErrorException&) {
        return 0;
    }
    // No settings file to write: the optional categories are off already.
    orv::LIGHT_AIRCRAFT.set(false);
    orv::HIGH_PERF_AIRCRAFT.set(false);
    orv::HELICOPTERS.set(false);
    orv::g_similarGroups = {{"A319", "A320", "A321"}, {"A320", "A320", "B738"}, {"C172"}, {"", "C172"}};

    orv::lf_buildLiveryIndex();
    orv::lf_buildAirlinePaxCargoMaps();
    orv::lf_clearRegcodeMap();
    std::list<std::string> reportLines;
    for (const orv::LiveryData& livery : orv::g_scannedLiveries) {
        if (!livery.atcid.empty()) {
            orv::lf_checkInlineRegcode(livery, reportLines);
        }
    }
    // Every livery with a painted registration is special: the pick rule then has to fall back.
    orv::g_specialLiveries.clear();
    for (const orv::LiveryData& livery : orv::g_scannedLiveries) {
        if (!livery.atcid.empty()) {
            orv::g_specialLiveries.push_back(orv::gf_findIndexedTitle(livery.title));
        }
    }
    orv::lf_indexSpecialLiveries();
    orv::lf_buildModelMaps();
    orv::gf_buildSimilarModels();
    for (std::int32_t category = 0; category < orv::kAircraftCategoryCount; ++category) {
        orv::lf_categorySummary(category);
    }
    for (const auto& [model, list] : orv::g_similarModels) {
        lf_require(!list.empty());
        for (const std::string& similar : list) {
            lf_require(similar != model && orv::gf_modelHasLivery(similar));
        }
    }

    std::size_t tried = 0;
    for (const orv::LiveryData& livery : orv::g_scannedLiveries) {
        if (++tried > 32) {
            break;
        }
        lf_matchAll(livery.airl, livery.type, livery.atcid, livery.cargo);
        lf_matchAll("PVT", livery.type, "", !livery.cargo);
        lf_matchAll("", "A319", livery.atcid.substr(0, 2), false);
    }
    orv::g_scannedLiveries.clear();
    return 0;
}
