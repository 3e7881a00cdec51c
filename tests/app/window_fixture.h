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

#include "airports/services.h"
#include "app/exit.h"
#include "app/main_window.h"
#include "app/run_state.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/traffic_radius.h"
#include "liveries/services.h"
#include "platform/ui/headless/headless_backend.h"
#include "support/program_fixture.h"
#include "support/temp_dir.h"
#include "traffic/services.h"

namespace orv::test {

// Everything the shell keeps between events back to its start values.
inline void resetShellState() {
    gf_resetCoreState();
    gf_resetRunState();
    gf_resetTraffic();
    g_liveriesProcessed = false;
    g_savedLateralRange = 40;
    g_userMaxLive = -1;
    g_tbloCount = 0;
}

// The program's start (support/program_fixture.h) with the shell's own hooks in place of the recorder: the
// exit runs its thread and repaints reach the window.
class WindowTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        resetShellState();
        gf_installShell();
    }

    void TearDown() override {
        EXPECT_TRUE(gf_waitForExitThreads(std::chrono::seconds(10)));
        gf_detachMainWindow();
        ProgramTest::TearDown();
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

    std::string fieldText(const ParameterControl& control) const {
        return m_window.text(control.controlId());
    }

    ui::HeadlessBackend m_window;
};

}  // namespace orv::test
