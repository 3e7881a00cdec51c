// The run and its waits, the run latch and the reader threads.
#include "app/run.h"

#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/main_loop.h"
#include "app/run_clock.h"
#include "core/day_slot.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/settings.h"
#include "core/shell.h"
#include "liveries/services.h"
#include "platform/simconnect/simconnect.h"
#include "traffic/services.h"

namespace orv {

namespace {

namespace sc = platform::simconnect;
using namespace std::chrono_literals;

constexpr auto kFlightPoll = 100ms;
constexpr auto kPositionPoll = 500ms;
constexpr auto kBoxPoll = 200ms;
constexpr auto kReaderPause = 2s;
constexpr auto kTrafficPoll = 100ms;
constexpr int kTrafficPolls = 150;

// Guards g_runActive; taken alone.
std::mutex g_runMutex;
std::condition_variable g_runEnded;
bool g_runActive = false;

// Guards the reader threads and the ports below; taken alone, never while a thread is joined.
std::mutex g_readerMutex;
RunPorts g_ports;
// Never destroyed: a reader thread that could not be joined must not end the program in a destructor.
std::vector<std::thread>& lf_readerThreads() {
    static auto* threads = new std::vector<std::thread>;
    return *threads;
}

bool lf_exitUnderWay() {
    return g_exiting.load() || g_finalExit.load();
}

void lf_repaintConnection() {
    gf_repaintStrip(PanelStrip::connection);
}

// A wait's pause: the commands posted to the owner meanwhile run first.
void lf_pause(std::chrono::nanoseconds duration) {
    gf_runOwnerCommands();
    gf_runSleep(duration);
}

void lf_startReaderThread(void (*body)(std::uint16_t), std::uint16_t port) {
    const std::lock_guard lock(g_readerMutex);
    // A thread that cannot be started raises std::system_error, which ends the run with SYSTEM ERROR.
    lf_readerThreads().emplace_back(body, port);
}

RunPorts lf_ports() {
    const std::lock_guard lock(g_readerMutex);
    return g_ports;
}

// The copy of the user block that the simulator link keeps, taken whole.
void lf_refreshUserAircraft() {
    g_userAircraft = gf_requestUserPosition();
}

void lf_requestSecondClock() {
    sc::Result result = sc::kOk;
    {
        const std::lock_guard lock(g_simConnectMutex);
        result = sc::SimConnect_RequestDataOnSimObject(g_hSimConnect, kReqUserOnGround, kDefOnGround,
                                                       sc::kObjectIdUser, sc::Period::second);
    }
    if (result != sc::kOk) {
        gf_writeLogWarning("SimConnect request ac gnd/air fails");
        gf_simConnectRequestFailed();
    }
}

// The steps of the run after the simulator's flight and position are known; false when an exit ended
// them before the main loop.
bool lf_connectAndRead() {
    MainWindow& w = g_mainWindow;
    if (g_rtOnThisPc.load() && !AEROWINX.value()) {
        lf_startServer(PORT_NUMBER.value());
    } else {
        w.rtConnected.store(true);
        lf_repaintConnection();
    }
    if (lf_exitUnderWay()) {
        return false;
    }
    w.rtIdle.store(false);
    lf_repaintConnection();
    if (AEROWINX.value()) {
        g_rtTimeExchange.store(false);
    } else {
        lf_connectRealTraffic();
        if (g_rtTimeExchange.load()) {
            gf_sendSimTime(g_simTime.load());
        }
    }
    if (lf_exitUnderWay()) {
        return false;
    }
    gf_setAcceptReports(false);
    const RunPorts ports = lf_ports();
    lf_startReaderThread(lf_qnhReaderThread, ports.weather);
    gf_runSleep(kReaderPause);
    // A traffic reader started now would only be stopped again.
    if (lf_exitUnderWay()) {
        return false;
    }
    lf_startReaderThread(lf_trafficReaderThread, ports.traffic);
    gf_sendUserPosition();
    g_trafficReader.setCentre({g_userAircraft.lat, g_userAircraft.lon});
    if (g_readerError.load()) {
        gf_showError("Reader error");
        gf_exitProgram(ExitReason::SystemError, 0);
    }
    bool traffic = false;
    for (int polls = 0; polls < kTrafficPolls && !lf_exitUnderWay(); ++polls) {
        traffic = std::trunc(g_trafficReader.lastTimestamp()) != 0.0;
        if (traffic) {
            break;
        }
        lf_pause(kTrafficPoll);
    }
    if (lf_exitUnderWay()) {
        return false;
    }
    if (!traffic && std::trunc(g_trafficReader.lastTimestamp()) == 0.0) {
        gf_writeLogString("No traffic in this region?");
    }
    g_nowDaySlot.store(gf_dayAndSlot());
    return !lf_exitUnderWay();
}

}  // namespace

bool lf_waitForSimulator() {
    while (!g_simRunning.load()) {
        if (lf_exitUnderWay()) {
            return false;
        }
        lf_pause(kFlightPoll);
    }
    lf_requestSecondClock();
    while (!g_userOnGroundKnown.load() || gf_inNoFlightBox(g_userAircraft.lat, g_userAircraft.lon)) {
        if (lf_exitUnderWay()) {
            return false;
        }
        lf_refreshUserAircraft();
        lf_pause(kPositionPoll);
    }
    gf_requestUserTitleAndModel();
    while (gf_inNoFlightBox(g_userAircraft.lat, g_userAircraft.lon) && !lf_exitUnderWay()) {
        lf_refreshUserAircraft();
        lf_pause(kBoxPoll);
    }
    return !lf_exitUnderWay();
}

void lf_run() {
    try {
        MainWindow& w = g_mainWindow;
        w.rtConnected.store(false);
        lf_repaintConnection();
        w.simConnected.store(false);
        lf_repaintConnection();
        gf_reserveTrafficContainers();
        gf_reserveMatchingVectors();
        gf_initSimQueues(P3D_VERSION.value());
        gf_startSimClient();
        if (!lf_waitForSimulator() || !lf_connectAndRead()) {
            return;
        }
        mainLoop();
    } catch (const std::exception& e) {
        gf_showStatus(e.what(), true);
        if (g_rtClientConnected.load()) {
            lf_closeServer();
            g_mainWindow.rtConnected.store(false);
            lf_repaintConnection();
        }
        gf_exitProgram(ExitReason::SystemError, 0);
    }
}

bool gf_noteRunStarting() {
    const std::lock_guard lock(g_runMutex);
    if (g_runActive) {
        return false;
    }
    g_runActive = true;
    return true;
}

void gf_noteRunEnded() {
    // Notified under the lock: a waiter that sees the run ended may let the program end, and this thread
    // must be done with the condition variable by then.
    const std::lock_guard lock(g_runMutex);
    g_runActive = false;
    g_runEnded.notify_all();
}

bool gf_waitForRunEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(g_runMutex);
    return g_runEnded.wait_for(lock, limit, [] { return !g_runActive; });
}

void gf_joinReaderThreads() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(g_readerMutex);
        threads.swap(lf_readerThreads());
    }
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

int gf_readerThreadCount() {
    const std::lock_guard lock(g_readerMutex);
    return static_cast<int>(lf_readerThreads().size());
}

void gf_setRunPortsForTests(const RunPorts& ports) {
    const std::lock_guard lock(g_readerMutex);
    g_ports = ports;
}

}  // namespace orv
