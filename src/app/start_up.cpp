// The start-up thread. For now it only reports that the program runs: reading the settings, finding the
// simulator and entering the run come later.
#include "app/start_up.h"

#include <exception>
#include <thread>

#include <fmt/format.h>

#include "core/log.h"
#include "core/shell.h"
#include "core/version.h"

namespace orv {

namespace {
// Holds the thread only between its start and its detach.
std::thread g_startUpThread;
}  // namespace

void lf_startStartUpThread() {
    g_startUpThread = std::thread(lf_startUpVLMR);
    g_startUpThread.detach();
}

void lf_startUpVLMR() {
    try {
        gf_writeLogString("Start-up thread started");
        gf_showStatus(fmt::format("{} started", kProductName), false);
    } catch (const std::exception& e) {
        gf_showError(fmt::format("lf_startUpVLMR: {}", e.what()));
    } catch (...) {
        gf_showError("Unknown exception");
    }
}

}  // namespace orv
