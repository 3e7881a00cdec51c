// Exit and restart. For now the exit has nothing to clean up yet: it logs, counts down a restart and posts
// the window's start or final message.
#include "app/exit.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/main_window.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/version.h"

namespace orv {

std::atomic<bool> g_restarting{false};

namespace {

// Guards g_exitThreads; taken alone.
std::mutex g_exitThreadsMutex;
std::condition_variable g_exitThreadsDone;
int g_exitThreads = 0;

bool lf_isRestart(ExitReason reason) {
    return reason == ExitReason::Restart || reason == ExitReason::RestartIpp;
}

void lf_exitThreadBody(int seconds) {
    try {
        FinalExit(seconds);
    } catch (const std::exception& e) {
        gf_showError(fmt::format("FinalExit: {}", e.what()));
    } catch (...) {
        gf_showError("Unknown exception");
    }
    std::lock_guard lock(g_exitThreadsMutex);
    --g_exitThreads;
    g_exitThreadsDone.notify_all();
}

}  // namespace

void gf_startExitThread(int seconds) {
    {
        std::lock_guard lock(g_exitThreadsMutex);
        ++g_exitThreads;
    }
    try {
        std::thread(lf_exitThreadBody, seconds).detach();
    } catch (...) {
        std::lock_guard lock(g_exitThreadsMutex);
        --g_exitThreads;
        throw;
    }
}

int FinalExit(int seconds) {
    const ExitReason reason = g_exitReason.load();
    gf_writeLogString(fmt::format("Exiting: {}", gf_exitReasonText(reason)));
    if (reason == ExitReason::Restart) {
        gf_showStatus("Prepare for a restart ...", true);
    }
    if (reason == ExitReason::UserClosedSim) {
        gf_writeLogString(fmt::format("User closed {}", kProductName));
        g_finalExit.store(true);
    }
    const bool restart = lf_isRestart(reason);
    g_restarting.store(restart);
    if (restart) {
        gf_clearError();
        gf_clearStatus();
        g_finalExit.store(false);
        g_exiting.store(false);
        g_exitReason.store(ExitReason::NotYetSet);
        lf_restartCountdown(seconds);
        if (g_exiting.load() || g_finalExit.load()) {
            return 0;  // an exit asked for during the countdown takes over, with its own message
        }
    }
    // After a final exit g_exiting stays set: the program is ending, and a later request must not start a
    // second exit with a second final message.
    if (ui::Backend* window = g_mainWindowHandle.load()) {
        window->postAppMessage(restart ? ui::kStartMessage : ui::kFinalQuitMessage);
    }
    return 0;
}

void lf_restartCountdown(int seconds) {
    if (seconds <= 0) {
        return;
    }
    gf_writeLogString(fmt::format("Restarting after {} seconds\n\n\n\n\n", seconds));
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds && !g_exiting.load() && !g_finalExit.load(); ++i) {
        const int left = seconds - i;
        gf_showStatus(fmt::format("Restarting after {} second{}", left, left == 1 ? "" : "s"), false);
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
    }
}

bool gf_waitForExitThreads(std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_exitThreadsMutex);
    return g_exitThreadsDone.wait_for(lock, timeout, [] { return g_exitThreads == 0; });
}

}  // namespace orv
