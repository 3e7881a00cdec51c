// The main window's values, and the repaint of a strip through the shell.
#include "core/panel_values.h"

#include <utility>

#include "core/shell.h"

namespace orv {

void SharedText::set(std::string text) {
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
}

// Returns a copy made while the lock is held; a reference would let the caller read the text while
// set() replaces it.
std::string SharedText::get() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

bool SharedText::empty() const {
    std::lock_guard lock(m_mutex);
    return m_text.empty();
}

// Binding the two references reads nothing from the settings, so g_mainWindow may be constructed
// before them.
MainWindow::MainWindow() : mainWindowX(MAIN_WINDOW_X), mainWindowY(MAIN_WINDOW_Y) {
    ready.exchange(true);
}

MainWindow g_mainWindow;

void gf_repaintStrip(PanelStrip strip) {
    // Without a shell the request is dropped, not kept for later.
    if (ShellHooks* shell = gf_shellHooks()) {
        shell->repaintStrip(strip);
    }
}

void gf_resetPanelValues() {
    MainWindow& w = g_mainWindow;
    {
        // One hold of the lock clears both texts and the expiry time together, so no reader that
        // takes it sees an old text with the new time. It is released before the SharedText locks
        // are taken one by one.
        std::lock_guard lock(w.statusMutex);
        w.statusText.clear();
        w.errorText.clear();
        w.statusSetAt = 0;
    }
    for (SharedText* text : {&w.userAircraftTitle, &w.parkAirportName, &w.parkAirportPublisher,
                             &w.parkAirportQuality, &w.simulatorText, &w.rtEditionText, &w.userStandText}) {
        text->clear();
    }
    // These values repeat the initialisers in the class and must be changed together with them.
    // ready is left alone, and no repaint is asked for here.
    w.staticAverageFit = -1.0F;
    w.liveAverageFit = -1.0F;
    w.liveryCount = -1;
    w.parkStripTop = 399;
    w.secondsCounter = 0;
    for (std::atomic<std::int32_t>* n : {&w.standUpdates, &w.liveInSim, &w.simaddonFileCount,
                                         &w.thirdpartyFileCount, &w.maxPark, &w.maxParkPercent, &w.parkedLive,
                                         &w.parkedStatic, &w.qnhValue, &w.standCount, &w.minutesToRenewal}) {
        *n = 0;
    }
    for (std::atomic<bool>* b : {&w.handmadeFile, &w.rtConnected, &w.standsLoaded, &w.simConnected,
                                 &w.flightRunning, &w.softStandsMark, &w.reservedStandFound}) {
        *b = false;
    }
    w.rtIdle = true;
    w.userModelKnown = true;
    w.simaddonScanComplete = true;
    w.trafficState = 3;
    w.weatherState = 3;
}

}  // namespace orv
