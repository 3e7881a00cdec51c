// The data of this subsystem that the shell reads and writes.
#include "liveries/services.h"

#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"
#include "liveries/livery_matcher.h"
#include "liveries/livery_processing.h"
#include "liveries/regcode_map.h"
#include "liveries/scan_reports.h"

namespace orv {

std::atomic<bool> g_liveriesProcessed{false};

void gf_resetLiveries() {
    g_scannedLiveries.clear();
    lf_clearLiveryIndex();
    lf_clearRegcodeMap();
    lf_clearProcessedLiveries();
    lf_resetMatcher();
    g_dontUseTitles.clear();
    g_offlineRegcodeLines.clear();
    lf_releaseScanLists();
    g_liveriesProcessed.store(false);
    gf_forgetRefusedCreations();
}

}  // namespace orv
