/*
 * Holds the state of the one park airport and the ways other threads reach it. g_parkAirport has a
 * mutex of its own, so the traffic reader need not wait for the park-state lock, which is held for
 * whole cycles. Work from other threads is posted to the owner and runs there under that lock.
 * Several names are references to one object, so a write through either shows in both.
 */
#include "airports/park_airport_state.h"

#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "core/owner_queue.h"

namespace orv {

std::mutex g_parkStateMutex;
ParkAirportState g_parkAirport;
std::atomic<bool> g_parkAirportLoaded{false};
std::atomic<bool>& g_parkStandsLoaded = g_parkAirportLoaded;
ParkAirportInfo g_parkAirportInfo;
QualityPair g_parkQuality;
std::atomic<std::int32_t> g_parkAirportTrafficWeek{0};
std::atomic<std::int32_t>& g_parkRtTrafficWeek = g_parkAirportTrafficWeek;
SharedText g_reservedStand;
bool g_loadStandsRequested = false;
bool g_parkApfHandmade = false;
bool g_softLearningAllowed = false;
std::atomic<bool> g_parkParametersChanged{false};
std::atomic<bool>& g_parkParamsChanged = g_parkParametersChanged;
std::int32_t g_learnedUpdates = 0;
std::int32_t& g_learnedChangeCount = g_learnedUpdates;

namespace {
// NaN stands for "none": one atomic value instead of an optional under a lock.
std::atomic<double> g_parkElevationReference{std::numeric_limits<double>::quiet_NaN()};
}  // namespace

void ParkAirportState::set(ParkAirportData data) {
    const std::lock_guard lock(m_mutex);
    m_data = std::move(data);
}

void ParkAirportState::clear() {
    const std::lock_guard lock(m_mutex);
    m_data.icao.clear();
    m_data.iata.clear();
    m_data.position = {};
    m_data.elevationFt = 0.0;
}

ParkAirportData ParkAirportState::get() const {
    const std::lock_guard lock(m_mutex);
    return m_data;
}

void ParkAirportState::setElevation(double elevationFt) {
    const std::lock_guard lock(m_mutex);
    m_data.elevationFt = elevationFt;
}

// Callers must test isSet first: after clear() the position is 0, 0, which is itself a valid point
// for a distance.
ParkAirportState::FilterView ParkAirportState::filterView() const {
    const std::lock_guard lock(m_mutex);
    return {!m_data.icao.empty(), m_data.position, m_data.elevationFt};
}

void gf_setParkElevationReference(std::optional<double> elevationFt) {
    g_parkElevationReference.store(elevationFt.value_or(std::numeric_limits<double>::quiet_NaN()));
}

std::optional<double> gf_parkElevationReference() {
    const double value = g_parkElevationReference.load();
    if (std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

// The lock must be tied to a mutex and not yet hold it, or try_lock throws. The first try comes
// before the deadline is tested, so a limit of 0 still takes a free lock.
bool gf_lockParkStateWithin(ParkStateLock& lock, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void gf_postParkWork(std::function<void()> work) {
    // The lock is taken when the owner runs the work, not at posting. std::mutex is not recursive,
    // so the work must not take it again.
    gf_postToOwner([work = std::move(work)] {
        const ParkStateLock lock(g_parkStateMutex);
        work();
    });
}

void gf_countLearningStep() {
    const std::int32_t count = ++g_learnedUpdates;
    if (g_mainWindow.standUpdates.load() != count) {
        g_mainWindow.standUpdates.store(count);
        gf_repaintStrip(PanelStrip::park);
    }
}

// Items change one by one, so another thread can meanwhile see old and new values mixed.
void lf_resetParkAirportState() {
    g_parkAirport.clear();
    g_parkAirportLoaded = false;
    // As the restart's reset of the traffic side leaves it: no file information, altitude unknown.
    g_parkAirportInfo = {.airport_name = {}, .publisher = {}, .altitude = -1};
    g_parkQuality = {};
    g_parkAirportTrafficWeek = 0;
    gf_setParkElevationReference(std::nullopt);
    g_reservedStand.clear();
    g_loadStandsRequested = false;
    g_parkApfHandmade = false;
    g_softLearningAllowed = false;
    g_parkParametersChanged = false;
    g_learnedUpdates = 0;
}

}  // namespace orv
