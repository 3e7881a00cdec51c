// Exit and restart, and the exception reporter.
#include "app/exit.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/main_window.h"
#include "app/run.h"
#include "app/run_clock.h"
#include "app/run_state.h"
#include "core/errors.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/version.h"
#include "liveries/services.h"
#include "traffic/services.h"

namespace orv {

std::atomic<bool> g_restarting{false};

namespace {
// A restart has begun its countdown and not yet posted its start message: an exit asked for meanwhile is the
// final exit, whatever its reason, so that no new start-up follows and the window closes.
std::atomic<bool> g_restartPending{false};
}  // namespace

namespace {

using namespace std::chrono_literals;

constexpr auto kReadersStopPause = 500ms;
constexpr auto kRemovalPause = 1s;
constexpr auto kSystemErrorPause = 5s;
// Real-time limits on waits for other threads; a thread that misses them is logged and not waited for.
constexpr auto kRunEndLimit = 10s;
constexpr auto kRemovalsSentLimit = 3s;
constexpr auto kRemovalsSentPoll = 10ms;
constexpr auto kCreationsLimit = 5s;
constexpr auto kCreationsPoll = 20ms;

// Guards g_exitThreads; taken alone.
std::mutex g_exitThreadsMutex;
std::condition_variable g_exitThreadsDone;
int g_exitThreads = 0;

bool lf_isRestart(ExitReason reason) {
    return reason == ExitReason::Restart || reason == ExitReason::RestartIpp;
}

bool lf_exitUnderWay() {
    return g_exiting.load() || g_finalExit.load();
}

// FinalExit holds the run's state as its owner between these two, so that no other thread's command runs
// in the middle of its removals and its reset.
class OwnerRun {
  public:
    OwnerRun() = default;
    ~OwnerRun() { end(); }
    OwnerRun(const OwnerRun&) = delete;
    OwnerRun& operator=(const OwnerRun&) = delete;

    void begin() {
        gf_beginOwnerRun();
        m_owned = true;
    }
    void end() {
        if (m_owned) {
            m_owned = false;
            gf_endOwnerRun();
        }
    }

  private:
    bool m_owned = false;
};

void lf_postToWindow(std::uint32_t message) {
    if (ui::Backend* window = g_mainWindowHandle.load()) {
        window->postAppMessage(message);
    }
}

// Every object id still in the engine's removal queue goes to the simulator link's removal list.
void lf_handOverRemovals() {
    const std::lock_guard lock(g_simConnectMutex);
    while (!g_removalQueue.empty()) {
        g_simRemovals.push_back(g_removalQueue.front());
        g_removalQueue.pop_front();
    }
}

bool lf_removalsPending() {
    const std::lock_guard lock(g_simConnectMutex);
    return g_hSimConnect != nullptr && !g_simConnectFailed.load() && !g_simRemovals.empty();
}

// The SimClient thread sends the removals on its next frames: it is stopped only once it has.
void lf_waitForRemovalsSent() {
    const auto limit = std::chrono::steady_clock::now() + kRemovalsSentLimit;
    while (lf_removalsPending()) {
        if (std::chrono::steady_clock::now() >= limit) {
            gf_writeLogWarning("Not every aircraft could be removed from the simulator in time");
            return;
        }
        std::this_thread::sleep_for(kRemovalsSentPoll);
    }
}

bool lf_simulatorLinkUp() {
    const std::lock_guard lock(g_simConnectMutex);
    return g_hSimConnect != nullptr && !g_simConnectFailed.load();
}

// A creation the simulator had been sent before the aircraft were removed is answered during the exit: its
// object is removed as soon as the simulator tells of it, so that no aircraft of ours stays behind.
void lf_removeCreationsUnderWay() {
    // The engine's messages may be of static aircraft too: their state is the park airport's.
    ParkStateLock park(g_parkStateMutex, std::defer_lock);
    if (!gf_lockParkStateWithin(park, kRunEndLimit)) {
        gf_writeLogWarning(
            "The creations under way could not be looked at: the main loop holds the park state");
        return;
    }
    const auto limit = std::chrono::steady_clock::now() + kCreationsLimit;
    while (lf_simulatorLinkUp() && gf_removeCreationsUnderWay()) {
        lf_handOverRemovals();
        if (std::chrono::steady_clock::now() >= limit) {
            gf_writeLogWarning("An aircraft whose creation was under way could not be removed in time");
            return;
        }
        std::this_thread::sleep_for(kCreationsPoll);
    }
    lf_handOverRemovals();
}

// The park airport is left once the main loop's last cycle has ended: its stands and static aircraft are
// the loop's until then. The park-state lock keeps even a loop that never ends out of the way.
void lf_leaveParkAirport() {
    if (g_parkAirport.get().icao.empty()) {
        return;
    }
    if (!gf_waitForRunEnd(kRunEndLimit)) {
        gf_writeLogWarning("The main loop has not ended; the park airport is left beside it");
    }
    ParkStateLock park(g_parkStateMutex, std::defer_lock);
    if (!gf_lockParkStateWithin(park, kRunEndLimit)) {
        gf_writeLogWarning("The park airport could not be left: the main loop holds its state");
        return;
    }
    gf_leaveParkAirport();
}

// Both kinds of exit: the aircraft leave the simulator, the links close, the SimClient thread ends.
void lf_cleanUp(ExitReason reason) {
    gf_removeAllLiveAircraft();
    {
        ParkStateLock park(g_parkStateMutex, std::defer_lock);
        if (gf_lockParkStateWithin(park, kRunEndLimit)) {
            gf_removeAllStatic();
        }
    }
    lf_handOverRemovals();
    gf_runSleep(kRemovalPause);
    lf_removeCreationsUnderWay();
    lf_waitForRemovalsSent();
    lf_closeServer();
    if (reason == ExitReason::SystemError) {
        gf_runSleep(kSystemErrorPause);
    } else if (reason == ExitReason::UserClosedSim) {
        gf_writeLogString(fmt::format("User closed {}", kProductName));
        g_finalExit.store(true);
    }
    gf_stopSimClient();
    // Joins the thread and closes its connection; what the thread posted on its way out runs at once.
    gf_resetSimClient();
    gf_runOwnerCommands();
    gf_clearLiveryCache();
    gf_removeFlightPlanFolder();
}

void lf_finalSteps() {
    g_restarting.store(false);
    DESTINATION.set({});
    DESTINATION.save();
    BLOCK_CALLSIGN.set({});
    BLOCK_CALLSIGN.save();
    gf_logMatchingSummary();
    gf_logUnmatched();
    lf_leaveParkAirport();
    gf_clearGhosts();
}

void lf_switchScanOff(CheckBoxParameter& scan) {
    scan.set(false);
    gf_saveBoolParameter(scan);
    scan.showValue();
}

// The run state as at program start, once the run has ended and the SimClient thread was joined.
void lf_resetRunForRestart(ExitReason reason) {
    gf_clearError();
    gf_clearStatus();
    gf_resetTrafficReaders();
    if (reason == ExitReason::Restart) {
        lf_switchScanOff(SCAN_LIVERIES);
        lf_switchScanOff(SCAN_AIRPORTS);
    }
    g_lastWindowHandle.store(nullptr);
    g_secondTick.store(false);
    gf_resetRunState();
    gf_resetUserAircraft();
    g_stockSceneryPath.clear();
    LATERAL_RANGE.set(LATERAL_RANGE.clamped(LATERAL_RANGE.value()));
    gf_resetTraffic();
}

void lf_exitThreadBody(int seconds) {
    FinalExit(seconds);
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
    bool restart = lf_isRestart(reason);
    if (g_restartPending.exchange(false) && restart) {
        gf_writeLogString(fmt::format("{} asked for during a restart countdown: {} closes",
                                      gf_exitReasonText(reason), kProductName));
        restart = false;
    }
    OwnerRun owner;
    try {
        gf_writeLogString(fmt::format("Exiting: {}", gf_exitReasonText(reason)));
        if (reason == ExitReason::Restart) {
            gf_showStatus("Prepare for a restart ...", true);
        }
        // First of all, so that a run blocked in a receive or in the wait for RealTraffic wakes.
        gf_stopTrafficReaders();
        g_rtServerSocket.close();
        gf_runSleep(kReadersStopPause);
        if (!gf_waitForRunEnd(kRunEndLimit)) {
            gf_writeLogWarning(fmt::format("The run has not ended after {} s; the exit goes on",
                                           std::chrono::seconds(kRunEndLimit).count()));
        }
        gf_joinReaderThreads();
        owner.begin();
        lf_cleanUp(reason);
        if (restart && !gf_waitForRunEnd(kRunEndLimit)) {
            // A new run beside one that never ended would share its state: the program ends instead.
            gf_writeLogWarning(fmt::format("{} closes instead of restarting", kProductName));
            restart = false;
        }
        if (!restart) {
            lf_finalSteps();
            owner.end();
            // g_exiting stays set: the program is ending, and no later request may start a second exit.
            lf_postToWindow(ui::kFinalQuitMessage);
            return 0;
        }
        g_restarting.store(true);
        lf_leaveParkAirport();
        lf_resetRunForRestart(reason);
        owner.end();
        // The exit flags and the reason go back to their start here, before the countdown: a request made
        // during it is accepted and ends it.
        gf_resetCoreState();
        for (const PanelStrip strip : {PanelStrip::title, PanelStrip::connection, PanelStrip::controls,
                                       PanelStrip::park, PanelStrip::status}) {
            gf_repaintStrip(strip);
        }
        g_restartPending.store(true);
        lf_restartCountdown(seconds);
        if (lf_exitUnderWay()) {
            return 0;  // the request made during the countdown is carried out by its own exit, as the final
                       // one
        }
        g_restartPending.store(false);
        lf_postToWindow(ui::kStartMessage);
    } catch (...) {
        lf_handleException("FinalExit");
        owner.end();
        gf_writeLogWarning(restart ? "The restart failed"
                                   : fmt::format("{} closes after a failed exit", kProductName));
        // The window can always be closed: a new request is accepted again, and a final exit still ends.
        g_exiting.store(false);
        if (!restart) {
            lf_postToWindow(ui::kFinalQuitMessage);
        }
    }
    return 0;
}

void lf_restartCountdown(int seconds) {
    if (seconds <= 0) {
        return;
    }
    gf_writeLogString(fmt::format("Restarting after {} seconds\n\n\n\n\n", seconds));
    RunClock& clock = gf_runClock();
    for (int i = 0; i < seconds && !lf_exitUnderWay(); ++i) {
        const int left = seconds - i;
        gf_showStatus(fmt::format("Restarting after {} second{}", left, left == 1 ? "" : "s"), false);
        clock.sleepUntil(clock.now() + 1s);
    }
}

bool gf_waitForExitThreads(std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_exitThreadsMutex);
    return g_exitThreadsDone.wait_for(lock, timeout, [] { return g_exitThreads == 0; });
}

void lf_handleException(std::string_view threadName) {
    const auto reportAndExit = [threadName](const std::exception& e) {
        gf_showError(fmt::format("{}: {}", threadName, e.what()));
        gf_exitProgram(ExitReason::SystemError, 0);
    };
    try {
        throw;
    } catch (const UserErrorException& e) {
        gf_showError(e.what());
    } catch (const fmt::format_error& e) {
        gf_showError(std::string("std::format error: ") + e.what());
    } catch (const std::bad_alloc& e) {
        reportAndExit(e);
    } catch (const std::out_of_range& e) {
        reportAndExit(e);
    } catch (const std::runtime_error& e) {
        reportAndExit(e);
    } catch (const std::exception& e) {
        reportAndExit(e);
    } catch (...) {
        gf_showError("Unknown exception");
    }
}

}  // namespace orv
