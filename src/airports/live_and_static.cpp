/*
 * Counts the live and static aircraft parked in the simulator and removes them when there are too
 * many, when they have stood too long or when their stand is needed. Ages are measured in two
 * ways: live aircraft by the 100 ns clock and parkedSince, and the panel averages and the static
 * order by half-hour stamps within a week. The selecting functions share the lists g_liveAircraft
 * and g_staticAircraft, and every removal ends in gf_removeAircraft or in cancelling a queued
 * creation. g_liveStayers receives the live aircraft that may remain.
 */
#include "airports/live_and_static.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <gsl/narrow>

#include "airports/park_airport_state.h"
#include "core/log.h"
#include "core/panel_values.h"
#include "core/settings.h"

namespace orv {

std::vector<LiveStayer> g_liveStayers;

namespace {

constexpr std::int32_t kSlotsPerDay = 48;
constexpr std::int32_t kSlotsPerWeek = 7 * kSlotsPerDay;
// The clock ticks in units of 100 ns: 60 s times 10,000,000 ticks gives 600,000,000.
constexpr std::int64_t kHundredNsPerMinute = 600'000'000;
constexpr std::int64_t kHundredNsPerSecond = 10'000'000;
constexpr std::int32_t kStayMinutes = 90;
constexpr std::int32_t kHeavyStayMinutes = 180;

bool lf_inState(const StaticAircraft& aircraft, StaticState state) {
    return aircraft.state == static_cast<std::int32_t>(state);
}

bool lf_isParkedLive(const LiveAircraft& aircraft) {
    return aircraft.phase == kPhaseParked && lf_inState(aircraft, StaticState::InSim);
}

// An aircraft in state Removing still counts as parked here, while the functions that pick one to
// remove accept InSim only, so none is removed twice.
bool lf_isParkedStatic(const StaticAircraft& aircraft) {
    return lf_inState(aircraft, StaticState::InSim) || lf_inState(aircraft, StaticState::Removing);
}

// Sets a panel average and repaints the park strip when it changed.
void lf_showAverageFit(std::atomic<float>& shown, std::int64_t halfHours, std::int32_t count) {
    // Half-hours become hours by the division by 2: 12 half-hours over 3 aircraft give 12 / 6 +
    // 0.5 = 2.5. A count of zero shows 0 instead of dividing by zero.
    const float fit =
        count == 0 ? 0.0F : static_cast<float>(halfHours) / (2.0F * static_cast<float>(count)) + 0.5F;
    if (shown.exchange(fit) != fit) {
        gf_repaintStrip(PanelStrip::park);
    }
}

struct ParkedSeconds {
    AircraftKey key = 0;
    std::int64_t seconds = 0;
};

// The live aircraft parked in the simulator with the seconds since their latest report at the stand,
// longest first.
std::vector<ParkedSeconds> lf_parkedLongestFirst() {
    // The clock is read once, so that all ages refer to the same moment. Equal ages keep the order
    // of g_liveAircraft.
    const std::int64_t now = gf_clockHundredNs();
    std::vector<ParkedSeconds> parked;
    for (const LiveAircraft& aircraft : g_liveAircraft) {
        if (lf_isParkedLive(aircraft)) {
            parked.push_back({aircraft.key, (now - aircraft.parkedSince) / kHundredNsPerSecond});
        }
    }
    std::stable_sort(parked.begin(), parked.end(),
                     [](const ParkedSeconds& a, const ParkedSeconds& b) { return a.seconds > b.seconds; });
    return parked;
}

// Days count from 1, so day 2, slot 3 becomes 1 * 48 + 3 = 51.
std::int32_t lf_stampIndex(DaySlot stamp) {
    return (stamp.day - 1) * kSlotsPerDay + stamp.slot;
}

}  // namespace

// Half-hours from arrival to now, with only the step from day 7 to day 1 taken across the end of
// the week: day 7, slot 46 to day 1, slot 2 gives -288 + 336 + 2 - 46 = 4. Any other arrival later
// in the week than now gives 0.
std::int32_t lf_parkedHalfHours(DaySlot arrival, DaySlot now) {
    if (now.day == 1 && arrival.day == 7) {
        return kSlotsPerDay * (1 - 7) + kSlotsPerWeek + now.slot - arrival.slot;
    }
    if (now.day > arrival.day || (now.day == arrival.day && now.slot >= arrival.slot)) {
        return kSlotsPerDay * (now.day - arrival.day) + now.slot - arrival.slot;
    }
    return 0;
}

// Unlike lf_parkedHalfHours this wraps for every pair of days, so the result lies in 0..335. The
// remainder keeps the sign of a negative difference, hence the correction: index 334 to index 2
// gives -332, then 4.
std::int32_t lf_halfHoursSince(DaySlot arrival, DaySlot now) {
    const std::int32_t difference = (lf_stampIndex(now) - lf_stampIndex(arrival)) % kSlotsPerWeek;
    return difference < 0 ? difference + kSlotsPerWeek : difference;
}

// Tells whether the aircraft counts as parked; the sum is touched only with updatePanel, so a
// plain count needs no stamps.
bool lf_addLiveParkedHalfHours(const LiveAircraft& aircraft, bool updatePanel, std::int64_t& halfHours) {
    if (!lf_isParkedLive(aircraft)) {
        return false;
    }
    if (updatePanel) {
        halfHours += lf_parkedHalfHours(aircraft.arrival, g_nowDaySlot.load());
    }
    return true;
}

bool lf_addStaticParkedHalfHours(const StaticAircraft& aircraft, bool updatePanel, std::int64_t& halfHours) {
    if (!lf_isParkedStatic(aircraft)) {
        return false;
    }
    if (updatePanel) {
        halfHours += lf_parkedHalfHours(aircraft.arrival, g_nowDaySlot.load());
    }
    return true;
}

namespace {

// Counts what the predicate counts in the list; with updatePanel also the average fit shown.
template <class Record>
std::int32_t lf_countParked(const std::vector<Record>& records,
                            bool (*counts)(const Record&, bool, std::int64_t&), bool updatePanel,
                            std::atomic<float>& shown) {
    std::int64_t halfHours = 0;
    std::size_t count = 0;
    for (const Record& aircraft : records) {
        count += counts(aircraft, updatePanel, halfHours) ? 1U : 0U;
    }
    // Throws if the count does not fit, rather than passing on a truncated one.
    const auto parked = gsl::narrow<std::int32_t>(count);
    if (updatePanel) {
        lf_showAverageFit(shown, halfHours, parked);
    }
    return parked;
}

}  // namespace

std::int32_t gf_countParkedLive(bool updatePanel) {
    return lf_countParked(g_liveAircraft, lf_addLiveParkedHalfHours, updatePanel,
                          g_mainWindow.liveAverageFit);
}

// With WEEK on, the count is still returned but the average shown stays as it was.
std::int32_t gf_countParkedStatic(bool updatePanel) {
    return lf_countParked(g_staticAircraft, lf_addStaticParkedHalfHours, updatePanel && !WEEK.value(),
                          g_mainWindow.staticAverageFit);
}

void gf_removeStaticTwinOfLive(LiveAircraft& aircraft) {
    if (!aircraft.onGround || !lf_inState(aircraft, StaticState::InSim)) {
        return;
    }
    const std::string starred = aircraft.callsign + "*";
    for (StaticAircraft& parked : g_staticAircraft) {
        // An empty registration must not match, or two aircraft without one would pass for twins.
        const bool twin = parked.callsign == starred ||
                          (!aircraft.registration.empty() && parked.registration == aircraft.registration);
        // A twin in another state does not end the search; a later one may still be in the
        // simulator.
        if (twin && lf_inState(parked, StaticState::InSim)) {
            gf_removeAircraft(parked);
            return;
        }
    }
}

// Appends to g_liveStayers without emptying it, then sorts the whole list, shortest stay first.
void lf_collectLiveStayers() {
    const std::int64_t now = gf_clockHundredNs();
    const bool initialLoadOnly = INITIAL_LOAD_ONLY.value();
    for (LiveAircraft& aircraft : g_liveAircraft) {
        if (!lf_isParkedLive(aircraft)) {
            continue;
        }
        const std::int64_t minutes =
            aircraft.atStand ? 0 : (now - aircraft.parkedSince) / kHundredNsPerMinute;
        const std::int32_t limit = aircraft.category == kCategoryHeavy ? kHeavyStayMinutes : kStayMinutes;
        // The limit itself is still allowed and minutes are cut off, not rounded: 90 min 59 s
        // counts as 90 and stays, 91 min goes unless the aircraft is heavy.
        if (initialLoadOnly || minutes <= limit) {
            // Capped before the cast, so that a very long stay cannot overflow 32 bits.
            g_liveStayers.push_back({aircraft.callsign, aircraft.standId,
                                     static_cast<std::int32_t>(std::min<std::int64_t>(
                                         minutes, std::numeric_limits<std::int32_t>::max()))});
        } else {
            gf_removeAircraft(aircraft);
        }
    }
    std::stable_sort(g_liveStayers.begin(), g_liveStayers.end(),
                     [](const LiveStayer& a, const LiveStayer& b) { return a.minutes < b.minutes; });
}

bool lf_removeMaxParkExceeded(AircraftKey key, LiveAircraft& aircraft) {
    if (aircraft.key != key || !lf_inState(aircraft, StaticState::InSim)) {
        return false;
    }
    gf_writeLogLine(fmt::format("{:}: {:8} max park exceeded, removed", gf_standLabel(aircraft.standId),
                                aircraft.callsign));
    gf_removeAircraft(aircraft);
    return true;
}

// Removes at most one live and one static aircraft per call. With extra 1, 6 live, 4 static and a
// limit of 10, the live test passes (7), but the total of 11 sends one static aircraft away.
void gf_enforceMaxPark(std::uint8_t extra) {
    const std::int32_t parkedLive = gf_countParkedLive(false);
    const std::int32_t maxPark = g_mainWindow.maxPark.load();
    if (!INITIAL_LOAD_ONLY.value() && maxPark > 0 && extra + parkedLive > maxPark) {
        const std::vector<ParkedSeconds> longest = lf_parkedLongestFirst();
        if (!longest.empty()) {
            for (LiveAircraft& aircraft : g_liveAircraft) {
                if (lf_removeMaxParkExceeded(longest.front().key, aircraft)) {
                    break;
                }
            }
        }
    }
    const std::int32_t parkedStatic = gf_countParkedStatic(false);
    if (parkedStatic > 0 && extra + parkedLive + parkedStatic > maxPark) {
        // The list keeps this order afterwards: latest arrival first, so the earliest is the last.
        const DaySlot now = g_nowDaySlot.load();
        // The time is captured once, because a slot change during the sort would make the
        // comparisons contradict each other.
        std::stable_sort(g_staticAircraft.begin(), g_staticAircraft.end(),
                         [now](const StaticAircraft& a, const StaticAircraft& b) {
                             return lf_halfHoursSince(a.arrival, now) < lf_halfHoursSince(b.arrival, now);
                         });
        // A positive parkedStatic guarantees that the list is not empty. The sort covers records
        // in every state, so the last may not be in the simulator; then nothing is removed.
        StaticAircraft& earliest = g_staticAircraft.back();
        if (lf_inState(earliest, StaticState::InSim)) {
            gf_removeAircraft(earliest);
        }
    }
}

void lf_removeIfInSet(const std::unordered_set<AircraftKey>& keys, LiveAircraft& aircraft) {
    if (!keys.contains(aircraft.key)) {
        return;
    }
    gf_writeLogLine(
        fmt::format("live parked {} at {} removed", aircraft.lineText(), gf_standLabel(aircraft.standId)));
    gf_removeAircraft(aircraft);
}

void lf_removeLongestParkedLive(std::int64_t count) {
    const std::vector<ParkedSeconds> longest = lf_parkedLongestFirst();
    std::unordered_set<AircraftKey> keys;
    // The signed comparison makes a zero or negative count select nothing; a count beyond the list
    // selects all parked live aircraft.
    for (std::size_t i = 0; static_cast<std::int64_t>(i) < count && i < longest.size(); ++i) {
        keys.insert(longest[i].key);
    }
    for (LiveAircraft& aircraft : g_liveAircraft) {
        lf_removeIfInSet(keys, aircraft);
    }
}

// Frees the reserved stand of one aircraft, looking among the static ones first and the live ones
// only if none was found. An empty or unknown stand name changes nothing.
void gf_clearReservedStand() {
    const std::string reserved = g_reservedStand.get();
    const Stand* stand = reserved.empty() ? nullptr : gf_findStandByName(reserved);
    if (stand == nullptr) {
        return;
    }
    const std::int32_t number = stand->number;
    for (StaticAircraft& parked : g_staticAircraft) {
        if (parked.standId == number && lf_inState(parked, StaticState::InSim)) {
            gf_removeAircraft(parked);
            return;
        }
    }
    for (LiveAircraft& aircraft : g_liveAircraft) {
        if (aircraft.standId == number && lf_isParkedLive(aircraft)) {
            gf_removeAircraft(aircraft);
            return;
        }
    }
}

void gf_removeAllStatic() {
    // Cancelling a queued creation erases its record, which moves another record into its place: the
    // aircraft are visited by key, each once.
    std::vector<AircraftKey> keys;
    keys.reserve(g_staticAircraft.size());
    for (const StaticAircraft& parked : g_staticAircraft) {
        keys.push_back(parked.key);
    }
    // The pointer returned holds only until the list changes, so it is fetched anew for each key.
    const auto byKey = [](AircraftKey key) {
        const auto found = std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(),
                                        [key](const StaticAircraft& a) { return a.key == key; });
        return found == g_staticAircraft.end() ? nullptr : &*found;
    };
    for (const AircraftKey key : keys) {
        StaticAircraft* parked = byKey(key);
        if (parked == nullptr) {
            continue;
        }
        if (lf_inState(*parked, StaticState::InSim)) {
            gf_removeAircraft(*parked);
        } else if (lf_inState(*parked, StaticState::CreationQueued)) {
            // Copied, because a successful cancel erases the record that holds the callsign.
            const std::string callsign = parked->callsign;
            if (!gf_cancelQueuedStaticCreation(callsign)) {
                // The creation could not be cancelled: the record, looked up again, is marked for
                // removal once the aircraft exists.
                if (StaticAircraft* onItsWay = byKey(key)) {
                    onItsWay->removeWhenCreated = true;
                }
            }
        }
    }
}

}  // namespace orv
