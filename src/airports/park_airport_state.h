#pragma once
// The park airport as the traffic side sees it: its identity, position and elevation, whether its airport
// file is in use, and its stands. The park-airport selection and the static parking fill these in.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

// One stand of the park airport.
struct Stand {
    std::string id;           // the stand's name
    std::int32_t number = 0;  // 1..n; 0 stands for none in an aircraft's standId
    double latitude = 0.0;
    double longitude = 0.0;
    double heading = 0.0;   // radians
    double radiusNm = 0.0;  // nautical miles
    std::vector<std::int32_t> neighbours;
    bool occupied = false;
    bool cargo = false;
    bool cargoChanged = false;
};

// The stands of the park airport in file order; empty when none is loaded. Main-loop thread only.
extern std::vector<Stand> g_stands;

}  // namespace orv
