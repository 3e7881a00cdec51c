// The panel values the shell itself keeps up to date: the aircraft counters and the status expiry.
#include <mutex>

#include "airports/services.h"
#include "app/panel.h"
#include "core/shell.h"
#include "traffic/services.h"

namespace orv {

namespace {
constexpr std::int32_t kStatusSeconds = 25;
}  // namespace

void lf_updateCounters() {
    const std::int32_t parkedLive = gf_countParkedLive(true);
    const std::int32_t liveInSim = gf_countLiveInSim();
    if (liveInSim != g_mainWindow.liveInSim.load()) {
        g_mainWindow.liveInSim.store(liveInSim);
        gf_repaintStrip(PanelStrip::connection);
    }
    const std::int32_t parkedStatic = gf_countParkedStatic(true);
    if (parkedStatic != g_mainWindow.parkedStatic.load() || parkedLive != g_mainWindow.parkedLive.load()) {
        g_mainWindow.parkedStatic.store(parkedStatic);
        g_mainWindow.parkedLive.store(parkedLive);
        gf_repaintStrip(PanelStrip::park);
    }
}

void lf_expireStatus() {
    const std::int32_t now = g_mainWindow.secondsCounter.fetch_add(1) + 1;
    {
        // Test and clear under one lock, so a status set in between is never cleared early.
        std::lock_guard lock(g_mainWindow.statusMutex);
        if (g_mainWindow.statusSetAt <= 0 || now - g_mainWindow.statusSetAt < kStatusSeconds) {
            return;
        }
        g_mainWindow.statusText.clear();
        g_mainWindow.statusSetAt = 0;
    }
    gf_repaintStrip(PanelStrip::status);
}

}  // namespace orv
