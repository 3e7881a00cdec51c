#pragma once
// The callsigns that RealTraffic reports during the first step of a parking renewal.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace orv {

// The callsigns that RealTraffic reports during the first step of a parking renewal
// (`collectCallsigns`, `renewalCallsigns`). The main-loop thread starts and takes the collection; the
// traffic reader offers the callsigns of its lines. Thread-safe.
class ParkingCallsignCollector {
  public:
    // Beyond this many callsigns new ones are left out (a flood of made-up callsigns cannot grow the set
    // without end); the first one left out in a collection is logged.
    static constexpr std::size_t kMaxCallsigns = 10000;

    // Empties the set and starts collecting.
    void start();
    // Stops collecting and hands over the set, leaving it empty.
    std::set<std::string, std::less<>> take();
    // Empties the set; whether collection runs stays as it is.
    void clear();
    [[nodiscard]] bool collecting() const { return m_collect.load(std::memory_order_relaxed); }
    // Inserts the callsign when collecting (called by processLine).
    void offer(std::string_view callsign);
    // A copy of the set as it stands.
    [[nodiscard]] std::set<std::string, std::less<>> snapshot() const;

  private:
    std::atomic<bool> m_collect{false};
    mutable std::mutex m_mutex;  // guards the two members below
    std::set<std::string, std::less<>> m_callsigns;
    bool m_fullLogged = false;
};

// The traffic reader's collection.
extern ParkingCallsignCollector g_renewalCallsigns;

}  // namespace orv
