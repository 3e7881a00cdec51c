#include "airports/park_airport_state.h"

#include <utility>

namespace orv {

ParkAirportState g_parkAirport;
std::atomic<bool> g_parkAirportLoaded{false};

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

ParkAirportState::FilterView ParkAirportState::filterView() const {
    const std::lock_guard lock(m_mutex);
    return {!m_data.icao.empty(), m_data.position, m_data.elevationFt};
}

}  // namespace orv
