#pragma once
// The values of the one main window: everything its panel shows, written by every subsystem and painted by
// the window thread. The window itself (its creation, painting and controls) is the shell's; the subsystems
// reach only these values and the repaint of a strip.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/settings.h"

namespace orv {

// A text of the panel that other threads write while the window thread paints it.
class SharedText {
  public:
    SharedText() = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;
    ~SharedText() = default;

    void set(std::string text);
    void clear() { set({}); }
    [[nodiscard]] std::string get() const;
    [[nodiscard]] bool empty() const;

  private:
    mutable std::mutex m_mutex;  // guards m_text only; nothing else is locked or called while it is held
    std::string m_text;
};

// The five horizontal strips of the panel.
enum class PanelStrip : std::uint8_t { title, connection, controls, park, status };

// Asks for a repaint of the strip (any thread); nothing happens before the shell has a window.
void gf_repaintStrip(PanelStrip strip);

// The main window's values. Other threads write the panel values and then ask for a repaint of their strip
// (gf_repaintStrip); the texts are SharedText, the numbers atomics, so the painter never reads a value
// while it is half-written.
class MainWindow {
  public:
    MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() = default;

    // The stored position of the window: the settings MAIN_WINDOW_X and MAIN_WINDOW_Y themselves.
    IntParameter& mainWindowX;
    IntParameter& mainWindowY;

    // Guards statusText, errorText and statusSetAt. Taken alone; no window call is made while it is held.
    std::mutex statusMutex;
    std::string statusText;  // statusMutex
    std::string errorText;   // statusMutex
    SharedText userAircraftTitle;
    SharedText parkAirportName;
    SharedText parkAirportPublisher;
    SharedText parkAirportQuality;
    SharedText simulatorText;
    SharedText rtEditionText;
    SharedText userStandText;

    std::atomic<float> staticAverageFit{-1.0F};  // hours
    std::atomic<float> liveAverageFit{-1.0F};    // hours
    std::atomic<std::int64_t> liveryCount{-1};
    std::atomic<std::int32_t> parkStripTop{399};
    std::atomic<std::int32_t> secondsCounter{0};  // once-a-second ticks counted for the status expiry
    std::int32_t statusSetAt = 0;                 // statusMutex; 0: the status does not expire
    std::atomic<std::int32_t> standUpdates{0};
    std::atomic<std::int32_t> liveInSim{0};
    std::atomic<std::int32_t> simaddonFileCount{0};
    std::atomic<std::int32_t> thirdpartyFileCount{0};
    std::atomic<std::int32_t> maxPark{0};
    std::atomic<std::int32_t> maxParkPercent{0};
    std::atomic<std::int32_t> parkedLive{0};
    std::atomic<std::int32_t> parkedStatic{0};
    std::atomic<std::int32_t> qnhValue{0};  // hPa
    std::atomic<std::int32_t> standCount{0};
    std::atomic<std::int32_t> minutesToRenewal{0};
    std::atomic<bool> handmadeFile{false};
    std::atomic<bool> rtIdle{true};
    std::atomic<bool> rtConnected{false};
    std::atomic<bool> standsLoaded{false};
    std::atomic<bool> simConnected{false};
    std::atomic<bool> flightRunning{false};
    std::atomic<bool> userModelKnown{true};
    std::atomic<bool> simaddonScanComplete{true};
    std::atomic<bool> softStandsMark{false};
    std::atomic<bool> reservedStandFound{false};
    std::atomic<bool> ready{false};  // the constructor has finished
    // Reader states: 1 receiving, 2 no recent data, 3 stopped or not started.
    std::atomic<std::int32_t> trafficState{3};
    std::atomic<std::int32_t> weatherState{3};
};

extern MainWindow g_mainWindow;

// Every panel value back to its start value (the restart, and tests): texts and status emptied, counters
// and flags as at program start. The stored position is the settings' and stays.
void gf_resetPanelValues();

}  // namespace orv
