#pragma once
// RealTraffic's traffic lines: the parse and filter of one line (processLine), the report it yields, and
// the report queue between the traffic reader thread and the traffic engine.
//
// The traffic reader owns the receive buffer and the field list; it splits each
// datagram into views and calls processLine with them and with its TrafficLineState. Nothing here copies a
// field before a report is built.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geodesy.h"
#include "fleet/aircraft_records.h"
#include "fleet/parking_callsigns.h"
#include "fleet/position_sample.h"

namespace orv {

// One accepted traffic line. The identity head holds type, origin, destination, callsign and registration;
// airline and the coupled callsigns are empty.
struct TrafficReport : AircraftIdentity {
    PositionSample sample;
    double reportTime = 0.0;  // seconds since 1970 UTC
    std::uint32_t hexId = 0;  // always above 10000; the live aircraft's key
};

// Reports wait here for the engine, which takes them from the front under g_reportMutex.
extern std::deque<TrafficReport> g_reportQueue;
// Guards g_reportQueue and g_acceptReports; held only for the acceptance test and the append (reader) or
// the taking of reports (engine). No other lock is taken while it is held.
extern std::mutex g_reportMutex;
// Whether reports are accepted; guarded by g_reportMutex.
extern bool g_acceptReports;
// Beyond this many waiting reports new ones are dropped (logged at most once a minute).
inline constexpr std::size_t kReportQueueCap = 20000;
// Ticks from the queueing of a report to the flying of its sample (30 s).
inline constexpr std::int32_t kReportDelayTicks = 3000;

void gf_setAcceptReports(bool accept);
// The next "report queue full" line is written at once again (the readers' reset).
void gf_resetReportQueueLog();

// "{:.6f},{:.6f}" of latitude and longitude.
std::string gf_latLonToString(double lat, double lon);

// The traffic reader's members that processLine reads and writes. The traffic reader holds one (there is
// one reader object for the whole program); every member is safe to use from any thread.
class TrafficLineState {
  public:
    // The centre of the traffic radius, degrees; 0, 0 at start. Set by the main-loop thread.
    void setCentre(GeoPosition centre);
    [[nodiscard]] GeoPosition centre() const;

    // The park airport's elevation for the ground test, feet; empty when none. One value for the program:
    // the park airport's (gf_parkElevationReference), which the reading of its file sets.
    void setReferenceAltitude(std::optional<double> altitudeFt);
    [[nodiscard]] std::optional<double> referenceAltitude() const;

    // Time stamp of the latest line whose time stamp could be read (seconds since 1970 UTC); 0 at start.
    // processLine also stores it into g_lastTrafficTimestamp, which the day slots read.
    [[nodiscard]] double lastTimestamp() const { return m_lastTimestamp.load(std::memory_order_relaxed); }
    void setLastTimestamp(double seconds);

    // The reset of the readers: lastTimestamp (and g_lastTrafficTimestamp) 0, renewal callsigns emptied.
    void reset();

    // The one collection of the program, which the static parking takes over.
    ParkingCallsignCollector& renewal = g_renewalCallsigns;

  private:
    mutable std::mutex m_centreMutex;  // guards m_centre only
    GeoPosition m_centre;
    // NaN stands for "none": one atomic value instead of an optional under a lock.
    std::atomic<double> m_lastTimestamp{0.0};
};

// How processLine ended a line. Dropped lines and bad fields leave no log line; the outcome tells tests
// and the benchmark which rule ended the line.
enum class LineResult : std::uint8_t {
    Accepted,              // appended to g_reportQueue
    BadField,              // a field could not be read; errorCode says which
    NoRegistrationF,       // empty registration and flag "F"
    OutsideRadius,         // farther than the traffic radius from the centre
    UnwantedKind,          // emitter category or type not wanted
    HexIdTooLow,           // hex id of 10000 or less
    TowCallsign,           // callsign beginning with "TOW "
    BlockedCallsign,       // callsign "ERARMTR0"
    NoIdentity,            // neither registration nor callsign
    HighAboveParkAirport,  // airborne more than 3000 ft above the park airport while the radius is 10 nm
    GroundAwayFromPark,    // on the ground without a park airport or more than 5 nm from it
    NotAccepted,           // reports are not accepted now
    QueueFull,             // g_reportQueue holds kReportQueueCap reports
    Exception,             // an unexpected exception, logged as "exception in processLine: {}"
};

struct LineOutcome {
    LineResult result = LineResult::Accepted;
    std::int32_t errorCode = 0;  // for BadField: 640, 641, 648, 691, 741..748, 750
    std::int32_t field = -1;     // for BadField: the index of the field that was bad
    friend bool operator==(const LineOutcome&, const LineOutcome&) = default;
};

// Fields of a line that processLine reads; a line may be shorter, its missing fields then read as empty.
inline constexpr std::size_t kTrafficLineFields = 29;

// Parses, filters and queues one traffic line. `fields` are views of the line's comma-separated fields in
// order. Never throws. Runs on the traffic reader thread.
LineOutcome processLine(std::span<const std::string_view> fields, TrafficLineState& reader);

// The message of the SysErrorException that a bad field stands for ("hexid incorrect12x", "lat:abc", ...),
// built from the outcome and the line's fields. Empty for other outcomes.
std::string gf_lineErrorText(const LineOutcome& outcome, std::span<const std::string_view> fields);

// Splits a datagram at every ',' into views: empty pieces between commas are kept, an empty piece after
// the last comma is not. `fields` is emptied first and keeps its capacity.
void gf_splitTrafficLine(std::string_view line, std::vector<std::string_view>& fields);

}  // namespace orv
