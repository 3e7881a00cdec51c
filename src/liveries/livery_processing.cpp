/*
 * Runs the steps that turn the scanned list into the matcher's structures, and starts a scan or
 * rescan. The index comes first because the maps are derived from it, and the record list is
 * emptied last. g_liveriesProcessed makes a later call skip the work.
 */
#include "liveries/livery_processing.h"

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "core/panel_values.h"
#include "core/settings.h"
#include "liveries/category_summary.h"
#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"
#include "liveries/livery_matcher.h"
#include "liveries/livery_scan.h"
#include "liveries/regcode_map.h"
#include "liveries/services.h"
#include "liveries/similar_models.h"

namespace orv {

namespace {

constexpr const char* kScanStartsLine =
    "\n++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++";
constexpr const char* kScanEndsLine =
    "-------------------------- liveries scan ends   --------------------------------\n";

void lf_showLiveryCount(std::int64_t count) {
    g_mainWindow.liveryCount.store(count);
    gf_repaintStrip(PanelStrip::connection);
}

}  // namespace

// Does not itself reset g_liveriesProcessed; while that is set, lf_processScannedLiveries will not
// refill what is emptied here.
void lf_clearProcessedLiveries() {
    g_scannedLiveries.clear();
    lf_clearLiveryIndex();
    lf_clearRegcodeMap();
    lf_clearSimilarModels();
    lf_clearCategoryModels();
    // Copies whatever g_specialLiveries holds at this moment, so it comes after the clearing
    // calls.
    lf_indexSpecialLiveries();
}

void lf_processScannedLiveries() {
    if (g_liveriesProcessed.load()) {
        gf_writeLogLine("Processing scanned liveries skipped; already done in previous start-up");
        g_scannedLiveries.clear();
        return;
    }
    gf_writeLogLine("\nProcessing scanned liveries");
    // The count is taken now because the list is empty by the end.
    lf_showLiveryCount(static_cast<std::int64_t>(g_scannedLiveries.size()));
    // Each builder starts from empty structures, so nothing of an earlier processing survives; the category
    // summary empties its model lists itself.
    lf_buildLiveryIndex();
    lf_buildAirlinePaxCargoMaps();
    lf_registerInlineRegcodes();
    lf_processOfflineRegcodes();
    // The set is a snapshot: a title added to g_specialLiveries later would be drawn like an
    // ordinary one.
    lf_indexSpecialLiveries();
    gf_writeLogString(fmt::format("{} registration codes", g_regcodeMap.size()));
    lf_buildModelMaps();
    gf_writeLogString(fmt::format("{} airlines, {} pax aircraft models and {} cargo aircraft models",
                                  g_liveryIndex.size(), g_paxByModel.size(), g_cargoByModel.size()));
    gf_buildSimilarModels();
    lf_logGenericLiveries();
    for (std::int32_t category = 0; category < kAircraftCategoryCount; ++category) {
        lf_categorySummary(category);
    }
    // Set only after every step has finished. An exception from the registration-code files leaves
    // it unset, so the next call builds everything again.
    g_liveriesProcessed.store(true);
    g_scannedLiveries.clear();
}

void gf_liveriesScan(bool rescan) {
    if (rescan) {
        lf_rescanLiveries();  // its own frame of log lines, the cache written and processed
        return;
    }
    gf_writeLogLine(kScanStartsLine);
    // The result is discarded; if the call throws, the closing line is not logged.
    static_cast<void>(lf_processLiveries(false, {}));
    gf_writeLogLine(kScanEndsLine);
}

}  // namespace orv
