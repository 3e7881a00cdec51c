#pragma once
// The livery processing: turns the scanned liveries (g_scannedLiveries, from a scan or the livery cache)
// into everything the matcher reads: the livery index and its maps, the registration-code map and the
// special liveries, the similar models and the category model lists, with a summary of what is installed
// in the log. Once per program run on the start-up thread; g_liveriesProcessed (services.h) marks it done.

namespace orv {

// Builds the structures afresh (a processing again in the same run, after a rescan, leaves exactly the new
// scan behind; only the title store keeps the old titles, so that views held elsewhere stay valid), or,
// when g_liveriesProcessed is set, logs "Processing scanned liveries skipped; already done in previous
// start-up" and changes nothing. Either way g_scannedLiveries is empty afterwards. The exceptions of the
// registration-code files (a failed backup, delete or folder creation) pass to the caller.
void lf_processScannedLiveries();

// Everything the processing builds emptied, g_scannedLiveries too (the title store keeps its titles).
void lf_clearProcessedLiveries();

}  // namespace orv
