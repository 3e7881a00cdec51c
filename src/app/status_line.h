#pragma once
// The status and error lines of the main window (gf_showStatus and its siblings are in services.h).
namespace orv {

// Empties the error line (under the status mutex) and repaints the status strip.
void gf_clearError();
// The once-a-second expiry: counts the tick and clears a status text that has stood for 25 ticks.
void lf_expireStatus();

}  // namespace orv
