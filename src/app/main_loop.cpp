// The main loop, its cycle with and without a flight, and the once-a-second schedule.
#include "app/main_loop.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/exit.h"
#include "app/panel.h"
#include "app/run_clock.h"
#include "app/run_state.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/settings.h"
#include "core/shell.h"
#include "liveries/services.h"
#include "platform/system/timer_resolution.h"
#include "traffic/services.h"

namespace orv {

namespace {

using namespace std::chrono_literals;

constexpr auto kCycle = 10ms;
constexpr std::int32_t kNoFlightCycles = 100;
constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kRenewalMinutes = 20;

// Set by tests while no main loop runs.
std::function<void()> g_cycleProbe;

bool lf_exitUnderWay() {
    return g_exiting.load() || g_finalExit.load();
}

// The 1-ms timer resolution for the life of the loop, given back however the loop ends.
class TimerPeriod {
  public:
    TimerPeriod() { platform::timeBeginPeriod(1); }
    ~TimerPeriod() { platform::timeEndPeriod(1); }
    TimerPeriod(const TimerPeriod&) = delete;
    TimerPeriod& operator=(const TimerPeriod&) = delete;
};

// The first step of a renewal locks the parking controls and starts the collection of the callsigns that
// RealTraffic reports; the second, 15 ticks later, recalculates the parking without them.
void lf_renewalStep() {
    if (!g_renewalRequest.load()) {
        return;
    }
    if (!g_renewalHalfway) {
        g_renewalHalfway = true;
        gf_lockParkingControls();
        g_renewalCallsigns.start();
        return;
    }
    g_renewalHalfway = false;
    gf_clearError();
    gf_clearStatus();
    if (!g_parkAirport.get().icao.empty() && !g_stands.empty()) {
        gf_adjustStaticParking();
    } else {
        // Nothing takes the collection over: it must not go on growing until the next renewal.
        static_cast<void>(g_renewalCallsigns.take());
    }
    g_renewalRequest.exchange(false);
}

void lf_every15Seconds() {
    g_trafficReader.setCentre({g_userAircraft.lat, g_userAircraft.lon});
    if (g_rtTimeExchange.load()) {
        gf_sendSimTime(g_simTime.load());
    }
    if (!g_reservedStand.empty()) {
        gf_clearReservedStand();
    }
    lf_handleRereadRequest();
    lf_renewalStep();
    if (g_mainWindow.trafficState.load() == kReaderNoData ||
        g_mainWindow.weatherState.load() == kReaderNoData) {
        gf_checkReadersAlive();
    }
}

// One key of the twin check a second: the live aircraft's coupled callsigns and the static aircraft that
// it replaces. A key whose aircraft has gone is dropped, so that it cannot hold up the keys behind it.
void lf_twinCheck() {
    if (g_twinCheckKeys.empty()) {
        return;
    }
    const AircraftKey key = g_twinCheckKeys.front();
    const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                    [key](const LiveAircraft& a) { return a.key == key; });
    if (found != g_liveAircraft.end()) {
        LiveAircraft& aircraft = *found;
        if (!aircraft.coupledSearched) {
            lf_searchForCoupledCsAroundThisTime(g_nowDaySlot.load(), aircraft);
            aircraft.coupledSearched = true;
        }
        gf_removeReplacedStatic(aircraft);
    }
    g_twinCheckKeys.pop_front();
}

void lf_flushStatic() {
    if (!g_flushStaticRequest.load()) {
        return;
    }
    gf_removeAllStatic();
    g_flushStaticRequest.exchange(false);
    if (!INITIAL_LOAD_ONLY.value()) {
        // Not saved: no new static set until a restart or until the user switches it off again.
        INITIAL_LOAD_ONLY.set(true);
        INITIAL_LOAD_ONLY.showValue();
    }
}

void lf_applyBlock() {
    if (!g_blockRequest.load()) {
        return;
    }
    const std::string blocked = BLOCK_CALLSIGN.value();
    if (!blocked.empty()) {
        const auto found = std::find_if(
            g_liveAircraft.begin(), g_liveAircraft.end(),
            [&](const LiveAircraft& a) { return a.callsign == blocked && a.inState(StaticState::InSim); });
        if (found != g_liveAircraft.end()) {
            gf_removeAircraft(*found);
        }
    }
    g_blockRequest.exchange(false);
}

}  // namespace

void gf_setMainLoopProbeForTests(std::function<void()> probe) {
    g_cycleProbe = std::move(probe);
}

void mainLoop() {
    try {
        {
            const ParkStateLock park(g_parkStateMutex);
            gf_parkAirportTick(true);
        }
        gf_checkReadersAlive();
        g_secondCount.store(0);
        RunClock& clock = gf_runClock();
        RunClock::TimePoint deadline = clock.now() + kCycle;
        g_nowDaySlot.store(gf_dayAndSlot());
        gf_setAcceptReports(true);
        const TimerPeriod period;
        while (lf_mainLoopCycle()) {
            const auto aheadMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
            if (aheadMs.count() >= 1) {
                clock.sleepUntil(deadline);
            }
            // The slow schedule follows the simulator's clock: after its tick the deadlines start afresh.
            if (g_secondTick.load()) {
                deadline = clock.now();
            }
            deadline += kCycle;
        }
    } catch (...) {
        lf_handleException("mainLoop");
    }
    // Nobody takes reports any more until the next run: the queue must not grow meanwhile.
    gf_setAcceptReports(false);
}

bool lf_mainLoopCycle() {
    gf_runOwnerCommands();
    // The cycle's work under the park-state lock; the commands above take it themselves.
    const ParkStateLock park(g_parkStateMutex);
    if (g_cycleProbe) {
        g_cycleProbe();
    }
    bool taken = false;
    if (!g_simRunning.load()) {
        lf_flightNotRunning();
    } else {
        gf_trafficTick();
        bool expected = true;
        taken = g_secondTick.compare_exchange_strong(expected, false);
        if (taken) {
            lf_everySecond();
        }
    }
    if (lf_exitUnderWay()) {
        return false;
    }
    if (taken) {
        lf_runSchedule(g_secondCount.load());
    }
    return true;
}

void lf_flightNotRunning() {
    if (!g_noFlightSpell) {
        gf_setAcceptReports(false);
        g_noFlightSpell = true;
        g_noFlightCycles = kNoFlightCycles;
        gf_clearPositionBuffers();
        gf_writeLogString(fmt::format("{} Flight not running", gf_utcClockText()));
    }
    gf_drainEngineMessages();
    --g_noFlightCycles;
    if (g_noFlightCycles % kNoFlightCycles == 0) {
        lf_handleRereadRequest();
        gf_sendUserPosition();
    }
    if (g_noFlightCycles <= 0) {
        g_noFlightCycles = kNoFlightCycles;
        lf_updateCounters();
        g_nowDaySlot.store(gf_dayAndSlot());
    }
}

void lf_everySecond() {
    if (g_noFlightSpell) {
        g_noFlightSpell = false;
        gf_writeLogString(fmt::format("{} Flight resumed", gf_utcClockText()));
        gf_setAcceptReports(true);
    }
    lf_expireStatus();
    lf_updateCounters();
    g_nowDaySlot.store(gf_dayAndSlot());
    g_secondCount.fetch_add(1);
    lf_twinCheck();
    lf_flushStatic();
    gf_applyCollisionRules();
    lf_applyBlock();
}

void lf_every30Seconds() {
    if (g_clearUnmatchedRequest.load()) {
        if (!g_unmatchedAircraft.empty()) {
            g_unmatchedAircraft.clear();
        }
        g_clearUnmatchedRequest.exchange(false);
    }
    if (AUTO_RANGE.value()) {
        gf_autoRange();
    }
    if (g_readerError.load()) {
        gf_showError("1001: RT error");
        gf_exitProgram(ExitReason::SystemError, 0);
    }
    const std::int32_t n = g_secondCount.load();
    if (n % 60 != 0) {
        return;
    }
    g_mainWindow.minutesToRenewal.store(kRenewalMinutes - (n / 60) % kRenewalMinutes);
    gf_repaintStrip(PanelStrip::controls);
    if (n % (kRenewalMinutes * 60) != 0) {
        return;
    }
    gf_logUnmatched();
    if (g_parkAirportLoaded.load() && !INITIAL_LOAD_ONLY.value() && !g_renewalRequest.load()) {
        g_renewalRequest.store(true);
    }
    if (n % kSecondsPerDay != 0) {
        return;
    }
    g_secondCount.store(0);
    gf_logMatchingSummary();
    gf_clearLiveryCache();
}

void lf_handleRereadRequest() {
    if (!g_rereadRequest.load() || g_parkingControlsLocked.load()) {
        return;
    }
    std::string text;
    if (gf_rereadParkAirports(true, text)) {
        gf_showStatus(text, true);
    }
    RE_READ.enable();
    DESTINATION.enable();
    g_rereadRequest.exchange(false);
}

ScheduledWork lf_scheduleFor(std::int32_t n, bool renewalHalfway, bool staticAircraftExist) {
    ScheduledWork work;
    if (n % 15 == 0) {
        work.every15 = true;
        work.every30 = n % 30 == 0;
        return work;
    }
    work.parkAirportTick = n % 16 == 0 && !renewalHalfway;
    work.checkReaders = n % 59 == 0;
    work.staticTwins = n % 61 == 0 && staticAircraftExist;
    return work;
}

void lf_runSchedule(std::int32_t n) {
    const ScheduledWork work = lf_scheduleFor(n, g_renewalHalfway, !g_staticAircraft.empty());
    if (work.every15) {
        lf_every15Seconds();
        if (work.every30) {
            lf_every30Seconds();
        }
        return;
    }
    if (work.parkAirportTick) {
        gf_parkAirportTick(false);
    }
    if (work.checkReaders) {
        gf_checkReadersAlive();
    }
    if (work.staticTwins) {
        for (std::size_t i = 0; i < g_liveAircraft.size(); ++i) {
            gf_removeStaticTwinOfLive(g_liveAircraft[i]);
        }
    }
}

}  // namespace orv
