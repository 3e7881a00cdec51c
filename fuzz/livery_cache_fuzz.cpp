// The livery cache file on arbitrary bytes: the reader ends with one of its own user errors or fills the
// list, never with a crash or a stray exception; the index and its maps built from what was read hold only
// titles the index finds again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include <pugixml.hpp>

#include "core/errors.h"
#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"
#include "liveries/regcode_map.h"

namespace {

void lf_require(bool condition) {
    if (!condition) {
        std::abort();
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
        lf_require(orv::g_scannedLiveries.empty());
        return 0;
    }
    lf_require(!orv::g_scannedLiveries.empty());
    orv::lf_buildLiveryIndex();
    orv::lf_buildAirlinePaxCargoMaps();
    // The in-line registrations as the processing takes them, without writing their report.
    orv::lf_clearRegcodeMap();
    std::list<std::string> reportLines;
    for (const orv::LiveryData& livery : orv::g_scannedLiveries) {
        if (!livery.atcid.empty()) {
            orv::lf_checkInlineRegcode(livery, reportLines);
        }
    }
    orv::lf_buildModelMaps();
    for (const auto& [airline, models] : orv::g_liveryIndex) {
        lf_require(!models.empty());
        for (const auto& [model, titles] : models) {
            lf_require(!titles.empty());
            for (const orv::LiveryTitle& t : titles) {
                lf_require(t.title.empty() || orv::gf_findIndexedTitle(t.title).data() == t.title.data());
            }
        }
    }
    for (const auto& map : {orv::g_paxByModel, orv::g_cargoByModel}) {
        for (const auto& [model, titles] : map) {
            lf_require(!titles.empty() && orv::gf_modelHasLivery(model));
        }
    }
    for (const auto& [code, title] : orv::g_regcodeMap) {
        lf_require(!code.empty() && orv::gf_findIndexedTitle(title).data() == title.data());
    }
    orv::g_scannedLiveries.clear();
    return 0;
}
