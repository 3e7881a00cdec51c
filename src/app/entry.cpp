// The entry point and the window's start.
#include "app/entry.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "app/exit.h"
#include "app/main_window.h"
#include "app/run.h"
#include "core/download/download.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/version.h"
#include "platform/system/single_instance.h"
#include "platform/system/stop_signals.h"
#include "platform/ui/backend_factory.h"

namespace orv {

namespace {
// An exit thread that has posted its last message is about to end; it is not left running into the
// program's own end.
constexpr std::chrono::seconds kExitThreadWait{2};

// SIGINT and SIGTERM end the program as its close button does: the aircraft leave the simulator, the
// settings are saved and the log gets its closing line.
void lf_onStopSignal(int signal) {
    gf_writeLogString(
        fmt::format("{} received, closing {} ...", signal == SIGINT ? "SIGINT" : "SIGTERM", kProductName));
    gf_exitProgram(ExitReason::UserClosedSim, 0);
}

// VLMR_DOWNLOAD_SITE names a folder of this machine that stands in for the download site.
void lf_chooseDownloadSite() {
    const char* folder = std::getenv("VLMR_DOWNLOAD_SITE");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    if (gf_useDownloadSiteFolder(folder)) {
        gf_writeLogString(fmt::format("Downloads come from the folder {}", folder));
    } else {
        gf_writeLogWarning(
            fmt::format("VLMR_DOWNLOAD_SITE: {} is no folder; downloads come from the site", folder));
    }
}
}  // namespace

int wWinMain() {
    platform::SingleInstance instance;
    switch (instance.acquire()) {
        case platform::SingleInstance::Result::acquired:
            break;
        case platform::SingleInstance::Result::heldByAnother:
            // Without a window of its own, the standard error is the only place to say why it ends.
            std::cerr << "Velmora_P3D runs already for this user; this copy does not start\n";
            return -1;
        case platform::SingleInstance::Result::failed:
            // Without the lock a second copy could run beside this one: better not to start at all.
            std::cerr << "Velmora_P3D cannot make sure that it runs only once, and does not start:\n"
                      << instance.failure();
            return 1;
    }
    try {
        gf_startLog();
    } catch (const std::exception&) {
        // There is no window yet to tell it in.
        std::error_code ignored;
        std::cerr << "Failed to write file " << std::filesystem::absolute(kLogFileName, ignored).string()
                  << '\n';
        return 1;
    }
    lf_chooseDownloadSite();
    gf_installShell();
    // Before any other thread starts, so that every thread leaves the two signals to the watcher.
    platform::StopSignals stopSignals;
    if (!stopSignals.start(lf_onStopSignal)) {
        gf_writeLogWarning("SIGINT and SIGTERM cannot be watched; they end the program at once");
    }
    const std::unique_ptr<ui::Backend> window = ui::makeBackend();
    const int exitCode = initInstance(*window);
    gf_waitForExitThreads(kExitThreadWait);
    gf_waitForRunEnd(kExitThreadWait);
    stopSignals.stop();
    gf_detachMainWindow();
    gf_installShellHooks(nullptr);
    return exitCode;
}

int initInstance(ui::Backend& window) {
    if (!gf_createMainWindow(window, kProductName)) {
        gf_writeLogString("initInstance failed");
        return 0;
    }
    std::error_code error;
    std::filesystem::create_directories(g_appDataFolder, error);
    if (error) {
        // The settings cannot be saved then; every save reports its own failure in the log.
        gf_writeLogWarning(
            fmt::format("folder {} could not be created: {}", g_appDataFolder.string(), error.message()));
    }
    window.postAppMessage(ui::kStartMessage);
    return window.runMessageLoop();
}

}  // namespace orv
