#pragma once
// A main window on the headless backend in a fresh working folder and settings folder, with the log open.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "airports/park_airport_state.h"
#include "airports/services.h"
#include "app/exit.h"
#include "app/main_window.h"
#include "app/run_state.h"
#include "app/services.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "liveries/services.h"
#include "platform/ui/headless/headless_backend.h"
#include "support/temp_dir.h"
#include "traffic/services.h"
#include "traffic/traffic_radius.h"

namespace orv::test {

// Everything the shell keeps between events back to its start values.
inline void resetShellState() {
    MainWindow& w = g_mainWindow;
    {
        std::lock_guard lock(w.statusMutex);
        w.statusText.clear();
        w.errorText.clear();
        w.statusSetAt = 0;
    }
    for (SharedText* text : {&w.userAircraftTitle, &w.parkAirportName, &w.parkAirportPublisher,
                             &w.parkAirportQuality, &w.simulatorText, &w.rtEditionText, &w.userStandText}) {
        text->clear();
    }
    w.staticAverageFit = -1.0F;
    w.liveAverageFit = -1.0F;
    w.liveryCount = -1;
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

    g_exiting = false;
    g_finalExit = false;
    g_exitReason = ExitReason::NotYetSet;
    for (std::atomic<bool>* b : {&g_rereadRequest, &g_flushStaticRequest, &g_renewalRequest, &g_blockRequest,
                                 &g_clearUnmatchedRequest, &g_parkingControlsLocked, &g_parkParametersChanged,
                                 &g_parkAirportLoaded, &g_liveriesProcessed, &g_autoRangeTen}) {
        *b = false;
    }
    g_beforeFirstRtConnection = true;
    g_secondCount = 0;
    g_savedLateralRange = 40;
    g_userMaxLive = -1;
    g_trafficRadiusNm = 40.0;
    g_trafficRadiusM = 40 * 1852;
    g_parkAirport.clear();
    g_reservedStand.clear();
    g_parkAirportTrafficWeek = 0;
    g_tbloCount = 0;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_setAppDataRoot(m_dir.path() / "appdata");
        gf_resetAllParametersToDefaults();
        resetShellState();
        gf_startLog();
    }

    void TearDown() override {
        EXPECT_TRUE(gf_waitForExitThreads(std::chrono::seconds(10)));
        gf_detachMainWindow();
        if (g_logger.isOpen()) {
            gf_closeLog();
        }
    }

    void createWindow() { ASSERT_TRUE(gf_createMainWindow(m_window, "Velmora_P3D")); }

    // The value attribute of the setting's element in parameters.xml; empty when there is none.
    static std::optional<std::string> stored(const std::string& name) {
        pugi::xml_document doc;
        if (!doc.load_file(g_parametersXmlPath.c_str())) {
            return std::nullopt;
        }
        const pugi::xml_node element = doc.select_node(gf_parameterXPath(name).c_str()).node();
        if (!element) {
            return std::nullopt;
        }
        return std::string(element.attribute("value").as_string());
    }

    static void storeParameters(const std::string& elements) {
        std::filesystem::create_directories(g_appDataFolder);
        writeFile(g_parametersXmlPath,
                  "<?xml version=\"1.0\"?>\n<parameters>" + elements + "</parameters>\n");
    }

    static std::string statusText() {
        std::lock_guard lock(g_mainWindow.statusMutex);
        return g_mainWindow.statusText;
    }

    static std::string errorText() {
        std::lock_guard lock(g_mainWindow.statusMutex);
        return g_mainWindow.errorText;
    }

    // The log so far (it stays open).
    static std::vector<std::string> logLines() { return readLines(kLogFileName); }

    static bool logHas(const std::string& line) {
        const std::vector<std::string> lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string fieldText(const ParameterControl& control) const {
        return m_window.text(control.controlId());
    }

    TempWorkDir m_dir;
    ui::HeadlessBackend m_window;
};

}  // namespace orv::test
