/*
 * Gathers distinct callsigns in a set between start and take. An atomic flag tells whether
 * collection runs, and the mutex makes each offer land wholly before or after the hand-over.
 */
#include "fleet/parking_callsigns.h"

#include <utility>

#include <fmt/format.h>

#include "core/log.h"

namespace orv {

ParkingCallsignCollector g_renewalCallsigns;

void ParkingCallsignCollector::start() {
    {
        const std::lock_guard lock(m_mutex);
        m_callsigns.clear();
        m_fullLogged = false;
    }
    // Raised last, as a callsign offered earlier would be lost to the clear above.
    m_collect.exchange(true);
}

std::set<std::string, std::less<>> ParkingCallsignCollector::take() {
    m_collect.exchange(false);
    const std::lock_guard lock(m_mutex);
    // The exchange leaves a definitely empty set, which a plain move does not promise.
    return std::exchange(m_callsigns, {});
}

void ParkingCallsignCollector::clear() {
    const std::lock_guard lock(m_mutex);
    m_callsigns.clear();
}

void ParkingCallsignCollector::offer(std::string_view callsign) {
    {
        const std::lock_guard lock(m_mutex);
        // Checked again under the lock, so that nothing slips in after take() has handed the set over.
        if (!m_collect.load(std::memory_order_relaxed) || m_callsigns.contains(callsign)) {
            return;
        }
        // Repeats have already returned, so only the 10,001st distinct callsign triggers the
        // warning.
        if (m_callsigns.size() < kMaxCallsigns) {
            m_callsigns.emplace(callsign);
            return;
        }
        if (std::exchange(m_fullLogged, true)) {
            return;
        }
    }
    // Logged after the lock is released, so other callers don't wait for it.
    gf_writeLogWarning(fmt::format("more than {} callsigns for the parking renewal: the others are left out",
                                   kMaxCallsigns));
}

std::set<std::string, std::less<>> ParkingCallsignCollector::snapshot() const {
    const std::lock_guard lock(m_mutex);
    return m_callsigns;
}

}  // namespace orv
