#pragma once
// The park airport as the traffic side sees it: its identity, position and elevation, and whether its
// airport file is in use (its stands are fleet/stands.h). The park-airport selection fills these in.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/geodesy.h"

namespace orv {

struct ParkAirportData {
    std::string icao;  // empty: no park airport
    std::string iata;
    GeoPosition position;
    double elevationFt = 0.0;
};

// Written by the main-loop thread, read by the traffic reader for every line: guarded by its own mutex.
class ParkAirportState {
  public:
    void set(ParkAirportData data);
    // Both codes emptied, position and elevation 0.
    void clear();
    [[nodiscard]] ParkAirportData get() const;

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
// The park airport's airport file has been read and its stands are in use.
extern std::atomic<bool> g_parkAirportLoaded;

}  // namespace orv
