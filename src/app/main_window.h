#pragma once
// The one main window: the object that holds every value the panel shows, the strips of the panel, and the
// creation of the window with its handling of the window's events.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "platform/ui/backend.h"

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

// The strip's rectangle in client pixels.
ui::Rect gf_stripRect(PanelStrip strip);
// Asks for a repaint of the strip (any thread); nothing happens before the window exists.
void gf_repaintStrip(PanelStrip strip);

inline constexpr int kClientWidth = 880;
inline constexpr int kClientHeight = 516;

// The main window's values. Other threads write the panel values and then ask for a repaint of their strip
// (gf_repaintStrip); the texts are SharedText, the numbers atomics, so the painter never reads a value
// while it is half-written.
class MainWindow {
  public:
    MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    virtual ~MainWindow();

    // The stored position of the window: the settings MAIN_WINDOW_X and MAIN_WINDOW_Y themselves.
    IntParameter& mainWindowX;
    IntParameter& mainWindowY;

    const ui::Color redBrush{255, 0, 0};            // error strip, boxes of a missing connection
    const ui::Color lightBlueBrush{153, 204, 255};  // background of the controls strip
    const ui::Color blackBrush{0, 0, 0};            // title, Sim/RT and park-airport strips
    const ui::Color greenBrush{50, 205, 50};        // status strip, boxes of a working connection
    const ui::Color yellowBrush{255, 255, 0};       // boxes of a connection that waits
    const ui::Color blackPen{0, 0, 0};              // grid lines
    const ui::Color whitePen{255, 255, 255};        // strip borders
    // The horizontal lines of the controls strip.
    const std::array<std::array<ui::Point, 2>, 7> gridLines;

    // Guards statusText, errorText and statusSetAt. Taken alone; no window call is made while it is held.
    std::mutex statusMutex;
    ui::Painter* paintDc = nullptr;           // the painter of the paint being served (window thread only)
    std::atomic<ui::Backend*> hwnd{nullptr};  // the main window; null until it exists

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

// The window that received the most recent event: the controls are reached through it. Null until the
// first event.
extern std::atomic<ui::Backend*> g_lastWindowHandle;

// Waits until g_mainWindow is ready, reads the stored position, and creates the window (its controls are
// made on its creation event). False when the object never became ready or no window could be made.
bool gf_createMainWindow(ui::Backend& window, const std::string& title);

// Forgets the window before it goes: controls, repaints and posts no longer reach it.
void gf_detachMainWindow();

// After a save of the position at 0x8002: a coordinate that was stored at a bound of its range is put back
// to the previous value, so a window beyond the range never moves the stored position.
void lf_keepWindowPosition(std::int32_t previousX, std::int32_t previousY);

// The format filled with the product string for both of its fields.
std::string lf_wrongFolderMessage(const std::string& format);

}  // namespace orv
