// The main window object, its creation at the stored position and its window procedure.
#include "app/main_window.h"

#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/controls.h"
#include "app/edit_fields.h"
#include "app/exit.h"
#include "app/panel.h"
#include "app/start_up.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/version.h"
#include "core/xml_file.h"

namespace orv {

// Null until gf_createMainWindow stores the window, and again after a failed creation or
// gf_detachMainWindow, so users load it once and test it before each use.
std::atomic<ui::Backend*> g_mainWindowHandle{nullptr};
ui::Painter* g_paintDc = nullptr;
// Rewritten by every window event through WindowProcedure::enter, and set back to null when a
// restart resets the run or the window is detached.
std::atomic<ui::Backend*> g_lastWindowHandle{nullptr};

// The strips are stacked without gaps: each top is the bottom of the strip before, so controls
// runs from 112 to 392 and park starts at 392. Changing one height means moving every strip below
// it. A value outside the enum gives an empty rectangle.
ui::Rect gf_stripRect(PanelStrip strip) {
    switch (strip) {
        case PanelStrip::title:
            return {0, 0, 880, 28};
        case PanelStrip::connection:
            return {0, 28, 880, 112};
        case PanelStrip::controls:
            return {0, 112, 880, 392};
        case PanelStrip::park:
            return {0, 392, 880, 448};
        case PanelStrip::status:
            return {0, 448, 880, 476};
    }
    return {};
}

namespace {

// The shell's calls reach the window and the exit thread through this object. A repaint asked for
// while no window exists is dropped.
class WindowShell final : public ShellHooks {
  public:
    void repaintStrip(PanelStrip strip) override {
        // One load serves both the test and the call, so a handle cleared in between by another
        // thread cannot turn into a null call.
        if (ui::Backend* window = g_mainWindowHandle.load()) {
            window->invalidate(gf_stripRect(strip));
        }
    }
    void startExit(int seconds) override { gf_startExitThread(seconds); }
};

WindowShell g_windowShell;

// Together these allow 18 x 50 ms = 900 ms of waiting before the creation is given up.
constexpr int kReadyWaits = 18;
constexpr std::chrono::milliseconds kReadyWait{50};

// The final save and quit of 0x8002.
void lf_finalSaveAndQuit(ui::Backend& window) {
    // The stored position is kept before it is overwritten: a window reported far outside the
    // range is clamped to the range's end, which lf_keepWindowPosition then replaces with this
    // earlier value.
    const ui::Rect rect = window.windowRect();
    const std::int32_t previousX = g_mainWindow.mainWindowX.value();
    const std::int32_t previousY = g_mainWindow.mainWindowY.value();
    g_mainWindow.mainWindowX.set(g_mainWindow.mainWindowX.clamped(rect.left));
    g_mainWindow.mainWindowX.save();
    g_mainWindow.mainWindowY.set(g_mainWindow.mainWindowY.clamped(rect.top));
    g_mainWindow.mainWindowY.save();
    lf_keepWindowPosition(previousX, previousY);
    // The log is closed only after the position is saved, and the quit comes last.
    gf_closeLog();
    window.quit(0);
}

// Every event of the window arrives here, on the window's thread.
class WindowProcedure final : public ui::EventSink {
  public:
    void attach(ui::Backend* window) { m_window.store(window); }

    void onCreate() override {
        if (ui::Backend* window = enter()) {
            lf_createControls(*window);
        }
    }
    void onPaint(ui::Painter& painter) override {
        enter();
        lf_paintPanel(painter);
    }
    void onCommand(ui::ControlId id) override {
        if (ui::Backend* window = enter()) {
            lf_onCommand(*window, id);
        }
    }
    void onEditEnter(ui::ControlId id) override {
        enter();
        lf_onEditEnter(id);
    }
    void onClose() override {
        enter();
        // The window stays: the exit's clean-up ends the program through 0x8002.
        gf_showStatus(fmt::format("Close window button clicked, closing {} ...", kProductName), false);
        // With this reason the exit's clean-up sets g_finalExit, and FinalExit ends by posting the
        // final quit message handled below.
        gf_exitProgram(ExitReason::UserClosedSim, 0);
    }
    void onAppMessage(std::uint32_t message) override {
        ui::Backend* window = enter();
        if (message == ui::kStartMessage) {
            // A restart posts this message too, so start-up can run again in the same window.
            lf_startStartUpThread();
        } else if (message == ui::kFinalQuitMessage && window != nullptr) {
            lf_finalSaveAndQuit(*window);
        }
    }

  private:
    // Notes the window as the last one to have had an event and returns it; null once detached, in
    // which case creation, command and final quit events do nothing.
    ui::Backend* enter() {
        ui::Backend* window = m_window.load();
        g_lastWindowHandle.store(window);
        return window;
    }

    std::atomic<ui::Backend*> m_window{nullptr};
};

WindowProcedure g_windowProcedure;

// A coordinate at either end of its range is taken as a window that was lost off the screen.
bool lf_atRangeEnd(const IntParameter& coordinate) {
    const std::int32_t v = coordinate.value();
    return v == coordinate.min() || v == coordinate.max();
}

// A stored X equal to its min() or max() is replaced by the default and saved at once, so the next
// start reads a usable value. X and Y are judged separately.
void lf_restoreBoundPosition(IntParameter& coordinate) {
    if (lf_atRangeEnd(coordinate)) {
        coordinate.set(coordinate.clamped(coordinate.defaultValue()));
        coordinate.save();
    }
}

void lf_readWindowPosition() {
    pugi::xml_document doc;
    if (!gf_loadXmlFile(doc, g_parametersXmlPath)) {
        return;  // the defaults stay, nothing is written
    }
    g_mainWindow.mainWindowX.readXml(doc, false);
    g_mainWindow.mainWindowY.readXml(doc, false);
    lf_restoreBoundPosition(g_mainWindow.mainWindowX);
    lf_restoreBoundPosition(g_mainWindow.mainWindowY);
}

}  // namespace

void gf_installShell() {
    gf_installShellHooks(&g_windowShell);
}

// False when the ready flag stays unset through all the waits or when the backend cannot create
// the window. The flag is tested once more after the last sleep, before giving up.
bool gf_createMainWindow(ui::Backend& window, const std::string& title) {
    for (int waits = 0; !g_mainWindow.ready.load(); ++waits) {
        if (waits == kReadyWaits) {
            return false;
        }
        std::this_thread::sleep_for(kReadyWait);
    }
    lf_readWindowPosition();
    const std::int32_t x = g_mainWindow.mainWindowX.value();
    const std::int32_t y = g_mainWindow.mainWindowY.value();
    // The window is known before its creation event, which creates the controls through it.
    g_windowProcedure.attach(&window);
    g_mainWindowHandle.store(&window);
    if (!window.createMainWindow(title, {x, y, x + kClientWidth, y + kClientHeight}, g_windowProcedure)) {
        // Both pointers are withdrawn, so that posts, repaints and events find no window after the
        // failure.
        g_mainWindowHandle.store(nullptr);
        g_windowProcedure.attach(nullptr);
        return false;
    }
    return true;
}

// Call it after the new position has been stored: a coordinate now at an end of its range goes
// back to the previous one, clamped, and is saved again over the value just written. A coordinate
// inside the range is left alone.
void lf_keepWindowPosition(std::int32_t previousX, std::int32_t previousY) {
    auto keep = [](IntParameter& coordinate, std::int32_t previous) {
        if (lf_atRangeEnd(coordinate)) {
            coordinate.set(coordinate.clamped(previous));
            coordinate.save();
        }
    };
    keep(g_mainWindow.mainWindowX, previousX);
    keep(g_mainWindow.mainWindowY, previousY);
}

// The format is only known at run time, so a malformed one throws fmt::format_error here. The
// product name is passed twice, which lets the text hold up to two plain placeholders.
std::string lf_wrongFolderMessage(const std::string& format) {
    return fmt::format(fmt::runtime(format), kProductName, kProductName);
}

void gf_detachMainWindow() {
    gf_setControlView(nullptr);
    g_windowProcedure.attach(nullptr);
    g_lastWindowHandle.store(nullptr);
    g_mainWindowHandle.store(nullptr);
}

}  // namespace orv
