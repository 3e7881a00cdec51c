#pragma once
// The park airport: at most one airport at a time whose stands (fleet/stands.h) are loaded, learned from and
// filled with static aircraft. Its identity and position, what its airport file says about it, and the flags
// of its loading and learning. Everything belongs to the main-loop thread except where an item says more.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/geodesy.h"
#include "core/panel_values.h"

namespace orv {

// The park-state lock: the park airport, its stands and static aircraft, the park-airport list and its
// file, as the airports' work changes them. Held by the main loop for each cycle's work (outside the
// owner's queued commands, which take it themselves), by the start-up's reading of the list, by every
// entry of another thread (gf_postParkWork) and by the exit's leaving of the park airport.
// Order: taken before the engine-message, SimConnect, report, status and log mutexes and never while one
// of them is held; the window thread never waits for it (its handlers post their park work).
extern std::mutex g_parkStateMutex;
using ParkStateLock = std::unique_lock<std::mutex>;
// Takes the lock when it comes free within the limit (polled: a waiting exit may give up); false when not.
bool gf_lockParkStateWithin(ParkStateLock& lock, std::chrono::milliseconds limit);

// Runs the work on the owner of the run's state (gf_postToOwner) under the park-state lock: how other
// threads reach the park airport, its stands and the park-airport list.
void gf_postParkWork(std::function<void()> work);

struct ParkAirportData {
    std::string icao;  // empty: no park airport
    std::string iata;
    GeoPosition position;
    double elevationFt = 0.0;  // from the airport list, then the airport file's altitude
};

// Written by the main-loop thread, read by the traffic reader for every line: guarded by its own mutex.
class ParkAirportState {
  public:
    void set(ParkAirportData data);
    // Both codes emptied, position and elevation 0.
    void clear();
    [[nodiscard]] ParkAirportData get() const;
    // The airport file's altitude replaces the list's elevation.
    void setElevation(double elevationFt);

    // What the traffic-line filter reads, without copying the codes.
    struct FilterView {
        bool isSet = false;
        GeoPosition position;
        double elevationFt = 0.0;
    };
    [[nodiscard]] FilterView filterView() const;

  private:
    mutable std::mutex m_mutex;  // guards m_data only
    ParkAirportData m_data;
};

extern ParkAirportState g_parkAirport;

// The park airport's airport file has been read and its stands are in g_stands; set by the file read,
// cleared when the park airport is left. Atomic: the traffic reader and the window test it.
extern std::atomic<bool> g_parkAirportLoaded;
extern std::atomic<bool>& g_parkStandsLoaded;  // the same flag

// The park airport's name, publisher and altitude (feet) as its airport file gives them.
struct ParkAirportInfo {
    std::string airport_name;
    std::string publisher;
    std::int32_t altitude = 0;
};
extern ParkAirportInfo g_parkAirportInfo;

// Quality factors 0..100 of what is known about the stands, of the real and of the soft options; -1: none.
struct QualityPair {
    std::int32_t Qf_real = -1;
    std::int32_t Qf_soft = -1;
    friend bool operator==(const QualityPair&, const QualityPair&) = default;
};
extern QualityPair g_parkQuality;

// The RT_traffic_week value of the park airport's file (0 when missing and after leaving); the window paints
// it.
extern std::atomic<std::int32_t> g_parkAirportTrafficWeek;
extern std::atomic<std::int32_t>& g_parkRtTrafficWeek;  // the same value

// The elevation (feet) that the traffic intake compares reported altitudes with near the park airport: set
// by the file read from the park airport's elevation, emptied when the park airport is left. Any thread.
void gf_setParkElevationReference(std::optional<double> elevationFt);
std::optional<double> gf_parkElevationReference();

// The name of the reserved stand of the park airport (the user's stand, from the first entry of the
// park-airport list); the static parking never uses it. Empty when none. Any thread.
extern SharedText g_reservedStand;

// A park airport has been chosen: the next park-airport tick loads its stands.
extern bool g_loadStandsRequested;
// The park airport's file is handmade (its learned file replaced the archived stands).
extern bool g_parkApfHandmade;
// Soft learning may run at this airport (decided when the stands are loaded).
extern bool g_softLearningAllowed;
// A setting that learned files store was changed while this park airport was loaded: its learned file is
// saved, with the current settings, when the airport is left. Set by the window's handlers.
extern std::atomic<bool> g_parkParametersChanged;
extern std::atomic<bool>& g_parkParamsChanged;  // the same flag
// Learning steps since the stands were loaded; a count above 0 makes the learned file be saved.
extern std::int32_t g_learnedUpdates;
extern std::int32_t& g_learnedChangeCount;  // the same count

// One learning step (a new or extended option, an enlarged or cargo-marked stand): counted, and shown on the
// park strip when the strip shows another count.
void gf_countLearningStep();

// Every item above back to "no park airport" (the airports' reset).
void lf_resetParkAirportState();

}  // namespace orv
