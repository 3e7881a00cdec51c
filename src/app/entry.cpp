// The entry point and the window's start.
#include "app/entry.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "app/exit.h"
#include "app/main_window.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/version.h"
#include "platform/system/single_instance.h"
#include "platform/ui/backend_factory.h"

namespace orv {

namespace {
// An exit thread that has posted its last message is about to end; it is not left running into the
// program's own end.
constexpr std::chrono::seconds kExitThreadWait{2};
}  // namespace

int wWinMain() {
    platform::SingleInstance instance;
    switch (instance.acquire()) {
        case platform::SingleInstance::Result::acquired:
            break;
        case platform::SingleInstance::Result::heldByAnother:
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
    gf_installShell();
    const std::unique_ptr<ui::Backend> window = ui::makeBackend();
    const int exitCode = initInstance(*window);
    gf_waitForExitThreads(kExitThreadWait);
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
