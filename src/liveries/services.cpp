// The data of this subsystem that the shell reads and writes.
#include "liveries/services.h"

#include "liveries/livery_cache.h"
#include "liveries/livery_index.h"
#include "liveries/regcode_map.h"

namespace orv {

std::atomic<bool> g_liveriesProcessed{false};

void gf_resetLiveries() {
    g_scannedLiveries.clear();
    lf_clearLiveryIndex();
    lf_clearRegcodeMap();
    g_dontUseTitles.clear();
    g_offlineRegcodeLines.clear();
    g_liveriesProcessed.store(false);
}

// ---- Until the livery scan, the index and the matcher are built, there is nothing to scan, reserve or sum
// up.

// Will scan the installed liveries or read the livery cache, then build the livery index.
void gf_liveriesScan(bool /*rescan*/) {}

// Will reserve the matcher's lists.
void gf_reserveMatchingVectors() {}

// Will log the number of matches made at each matching step and the refused titles.
void gf_logMatchingSummary() {}

}  // namespace orv
