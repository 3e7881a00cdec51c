/*
 * Turns console events into calls of a stop callback with SIGINT or SIGTERM. One StopSignals
 * object can watch at a time: start claims the global slot, publishes its callback and installs
 * the handler, and stop undoes this.
 */
#include "platform/system/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace orv::platform {

namespace {

// The one watching object; the handler runs on a thread that the system starts for each event.
std::atomic<StopSignals*> g_watcher{nullptr};
std::atomic<std::function<void(int)>*> g_onSignal{nullptr};

// Ctrl+C and Ctrl+Break arrive as SIGINT, other events as SIGTERM. FALSE hands the event to the
// next handler.
BOOL WINAPI lf_consoleHandler(DWORD event) {
    std::function<void(int)>* onSignal = g_onSignal.load();
    if (onSignal == nullptr) {
        return FALSE;
    }
    (*onSignal)(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

}  // namespace

StopSignals::~StopSignals() {
    stop();
}

bool StopSignals::start(std::function<void(int)> onSignal) {
    StopSignals* none = nullptr;
    // The exchange succeeds only while no object watches, so a second start returns false and
    // leaves the first undisturbed.
    if (m_watching || !g_watcher.compare_exchange_strong(none, this)) {
        return false;
    }
    m_onSignal = std::move(onSignal);
    // Published before the handler is installed, because an event may arrive at once.
    g_onSignal.store(&m_onSignal);
    if (SetConsoleCtrlHandler(lf_consoleHandler, TRUE) == FALSE) {
        g_onSignal.store(nullptr);
        g_watcher.store(nullptr);
        return false;
    }
    m_watching = true;
    return true;
}

void StopSignals::stop() {
    if (!m_watching) {
        return;
    }
    SetConsoleCtrlHandler(lf_consoleHandler, FALSE);
    g_onSignal.store(nullptr);
    g_watcher.store(nullptr);
    m_watching = false;
}

// Nothing to do here, since the system calls the handler on its own thread.
void StopSignals::watch() {}

}  // namespace orv::platform
