#pragma once
// The common start of a test of the program's libraries: a fresh working folder and settings folder, every
// setting at its default, the shell's state as at program start with a recorder for its hooks, and the log
// open. Fixtures of the higher libraries reset their own subsystem on top of this.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "support/shell_recorder.h"
#include "support/temp_dir.h"

namespace orv::test {

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_setAppDataRoot(m_dir.path() / "appdata");
        gf_resetAllParametersToDefaults();
        gf_resetCoreState();
        gf_installShellHooks(&m_shell);
        gf_startLog();
    }

    void TearDown() override {
        gf_setFullDiskForTests({});
        if (g_logger.isOpen()) {
            gf_closeLog();
        }
        gf_installShellHooks(nullptr);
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

    TempWorkDir m_dir;
    ShellRecorder m_shell;
};

}  // namespace orv::test
