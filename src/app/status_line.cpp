// The status line and the error line: written by every thread, painted by the window thread.
#include "app/status_line.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "app/services.h"
#include "core/log.h"

namespace orv {

namespace {
constexpr std::int32_t kStatusSeconds = 25;
}  // namespace

// The log is written and the strip repainted after the status mutex is released: the window thread takes
// that mutex while it paints, and a repaint may wait for the window thread.
void gf_showStatus(const std::string& text, bool log) {
    {
        std::lock_guard lock(g_mainWindow.statusMutex);
        if (!g_mainWindow.errorText.empty()) {
            return;
        }
        g_mainWindow.statusText = text;
        g_mainWindow.statusSetAt = text.empty() ? 0 : std::max(1, g_mainWindow.secondsCounter.load());
    }
    if (log && !text.empty()) {
        gf_writeLogString(text);
    }
    gf_repaintStrip(PanelStrip::status);
}

void gf_clearStatus() {
    gf_showStatus({}, true);
}

void gf_showError(const std::string& text) {
    {
        std::lock_guard lock(g_mainWindow.statusMutex);
        g_mainWindow.statusText.clear();
        g_mainWindow.statusSetAt = 0;
        g_mainWindow.errorText = text;
    }
    gf_writeLogString(fmt::format("Error {}", text));
    gf_repaintStrip(PanelStrip::status);
}

void gf_clearError() {
    {
        std::lock_guard lock(g_mainWindow.statusMutex);
        g_mainWindow.errorText.clear();
    }
    gf_repaintStrip(PanelStrip::status);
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
