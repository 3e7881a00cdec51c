/*
 * Records which aircraft were at which stand in which half-hour of the week, and looks up coupled
 * callsigns in those records. Real and soft learning share one path: the stand is found by number,
 * the option of that day and registration is extended or added, and short gaps since the
 * aircraft's last learning there are filled. Each stand keeps one key map per kind with the last
 * stamp and option, while g_lastLearned limits how often an aircraft is learned at all. Departures
 * choose their stand here and then go through the soft path.
 */
#include "airports/stand_learning.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "airports/park_airport_state.h"
#include "airports/stand_lookup.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"

namespace orv {

namespace {

constexpr std::int32_t kSlotsPerDay = 48;
constexpr std::int32_t kLastSlot = 47;
// In half-hours: learnings up to two and a half hours apart are taken as one stay and joined.
constexpr std::int32_t kLongestGap = 5;
// In half-hours, so one and a half hours must pass between two unforced learnings of an aircraft.
constexpr std::int32_t kLearnIntervalSlots = 3;
constexpr double kDepartureReachNm = 5.0;
constexpr double kVanishedBelowAglFt = 2500.0;
constexpr std::int32_t kHeavyWindow = 14;
constexpr std::int32_t kWindow = 10;

using KeyMap = std::unordered_map<AircraftKey, LastLearning>;

// Days run from 1 to 7, so day 7 is followed by day 1.
std::int32_t lf_nextDay(std::int32_t day) {
    return day >= 7 ? 1 : day + 1;
}

// The stamps from `gap - 1` half-hours before the stamp up to the one just before it, oldest first.
std::vector<DaySlot> lf_stampsBefore(DaySlot stamp, std::int32_t gap) {
    // For slot 10 and a gap of 3 the loop collects 9 and 8, turned round to 8 and 9. A gap of 1
    // gives an empty list, as nothing lies between.
    std::vector<DaySlot> stamps;
    DaySlot at = stamp;
    for (std::int32_t i = 1; i < gap; ++i) {
        at = gf_previousSlot(at);
        stamps.push_back(at);
    }
    std::reverse(stamps.begin(), stamps.end());
    return stamps;
}

// The learning shared by both kinds: the option of the stamp's day and the aircraft's registration
// extended (or a new one), the key map brought up to date, the half-hours since the last learning filled.
// False when nothing was learned.
bool lf_learn(Stand& stand, const StaticAircraft& aircraft, std::int32_t real, bool gapFill, DaySlot stamp,
              bool forgetKey, KeyMap& keys) {
    const auto known = std::find_if(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.active() && o.real == real && o.day == stamp.day && o.reg == aircraft.registration;
    });
    if (known == stand.options.end()) {
        const std::int32_t ordinal =
            stand.addOption(aircraft, real, stamp, aircraft.callsign, aircraft.registration);
        // An entry the key already has stays untouched, so its older stamp still counts as the
        // last learning when a later call looks for a gap.
        keys.try_emplace(aircraft.key, LastLearning{stamp, ordinal});
        return true;
    }
    const auto slot = static_cast<std::size_t>(stamp.slot);
    // This half-hour is already recorded, so the step counts as nothing learned, but a key to be
    // forgotten still goes.
    if (known->hh.test(slot)) {
        if (forgetKey) {
            keys.erase(aircraft.key);
        }
        return false;
    }
    // An option with this mark is not extended here, and the caller is told that nothing was
    // learned.
    if (known->fromFile == 1) {
        return false;
    }
    known->hh.set(slot);
    // Held by value, because the steps below change the stand's options and `known` points into
    // them.
    const std::int32_t ordinal = known->ordinal;
    if (gapFill) {
        const auto entry = keys.find(aircraft.key);
        if (entry == keys.end()) {
            if (!forgetKey) {
                keys.emplace(aircraft.key, LastLearning{stamp, ordinal});
            }
        } else if (entry->second.stamp != stamp) {
            LastLearning& last = entry->second;
            // At most one gap length fits. Same day: last slot 10 and now 13 match at gap 3, and
            // 11 and 12 are filled. Across midnight: day 7 slot 46 and day 1 slot 1 give 1 - 46 +
            // 48 = 3. A distance above the longest gap fills nothing.
            for (std::int32_t gap = 1; gap <= kLongestGap; ++gap) {
                if (last.stamp.day == stamp.day && (last.stamp.slot + gap) % kSlotsPerDay == stamp.slot) {
                    lf_fillGapSameDay(stamp, aircraft, gap, stand.number, ordinal);
                    last.stamp = stamp;
                    break;
                }
                if (stamp.day == lf_nextDay(last.stamp.day) &&
                    stamp.slot - last.stamp.slot + kSlotsPerDay == gap) {
                    // An option belongs to one day, so the new day gets its own and the half-hours
                    // before midnight go to the previous one.
                    const std::int32_t added =
                        stand.addOption(aircraft, real, stamp, aircraft.callsign, aircraft.registration);
                    lf_fillGapAcrossMidnight(stamp, aircraft, gap, added, stand.number, last.ordinal);
                    last = {stamp, added};
                    break;
                }
            }
        }
    }
    // Erased only after the gap was filled, which needs the key's last stamp.
    if (forgetKey) {
        keys.erase(aircraft.key);
    }
    return true;
}

// The entry of the key in g_lastLearned takes the slot (appended when there is none).
void lf_noteLearned(AircraftKey key, std::int32_t slot) {
    gf_noteParkedLive(key, slot);
}

// One learning step of either kind at the stand with that number, counted; every failure on the way is
// logged with the kind's word and gives false.
bool lf_learnStep(std::int32_t standNumber, const StaticAircraft& aircraft, std::int32_t real, bool gapFill,
                  DaySlot stamp, bool forgetKey) {
    Stand* stand = g_stands.empty() ? nullptr : gf_findStandByNumber(standNumber);
    if (stand == nullptr) {
        return false;
    }
    try {
        // Each kind has its own key map, so a soft learning never serves as the start of a real
        // gap, nor the other way round.
        if (!lf_learn(*stand, aircraft, real, gapFill, stamp, forgetKey,
                      real == 1 ? stand->realKeys : stand->softKeys)) {
            return false;
        }
        gf_countLearningStep();
        return true;
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("Add {} option exception, hh_now: {}, {}", real == 1 ? "real" : "soft",
                                       stamp.slot, e.what()));
        return false;
    }
}

}  // namespace

// A real option needs both registration and callsign; the soft kind has no such condition.
bool lf_addRealOption(std::int32_t standNumber, const StaticAircraft& aircraft, bool gapFill, DaySlot stamp,
                      bool forgetKey) {
    if (aircraft.registration.empty() || aircraft.callsign.empty()) {
        return false;
    }
    return lf_learnStep(standNumber, aircraft, 1, gapFill, stamp, forgetKey);
}

bool lf_addSoftOption(std::int32_t standNumber, const StaticAircraft& aircraft, bool gapFill, DaySlot stamp) {
    return lf_learnStep(standNumber, aircraft, 0, gapFill, stamp, false);
}

// Marks the half-hours between the last learning and the stamp, oldest first, then the stamp
// itself. It ends at the first one the stand refuses, so later half-hours are not marked beyond a
// hole.
void lf_fillGapSameDay(DaySlot stamp, const StaticAircraft& aircraft, std::int32_t gap,
                       std::int32_t standNumber, std::int32_t ordinal) {
    Stand* stand = gf_findStandByNumber(standNumber);
    if (stand == nullptr) {
        return;
    }
    for (const DaySlot before : lf_stampsBefore(stamp, gap)) {
        if (!stand->markOptionSeen(before, ordinal, aircraft.callsign)) {
            return;
        }
    }
    stand->markOptionSeen(stamp, ordinal, aircraft.callsign);
}

// The stamp itself is not marked here, as the new option was added with it. With day 1, slot 1 and
// a gap of 3, day 7 slot 47 goes to the previous option and day 1 slot 0 to the new one.
void lf_fillGapAcrossMidnight(DaySlot stamp, const StaticAircraft& aircraft, std::int32_t gap,
                              std::int32_t newOrdinal, std::int32_t standNumber,
                              std::int32_t previousOrdinal) {
    Stand* stand = gf_findStandByNumber(standNumber);
    if (stand == nullptr) {
        return;
    }
    for (const DaySlot before : lf_stampsBefore(stamp, gap)) {
        const bool yesterday = before.day != stamp.day;
        // The previous day's option gets an empty callsign, since the aircraft's present one
        // belongs to the new day.
        if (!stand->markOptionSeen(before, yesterday ? previousOrdinal : newOrdinal,
                                   yesterday ? std::string_view() : std::string_view(aircraft.callsign))) {
            return;
        }
    }
}

// A true answer also notes the slot as the aircraft's last learning, so a caller that then learns
// nothing must take the entry back itself.
bool lf_checkLearnInterval(DaySlot stamp, AircraftKey key, bool forced) {
    const auto entry = std::find_if(g_lastLearned.begin(), g_lastLearned.end(),
                                    [key](const auto& learned) { return learned.first == key; });
    if (entry == g_lastLearned.end()) {
        g_lastLearned.emplace_back(key, stamp.slot);
        return true;
    }
    // The distance is counted round the day: from slot 47 to 1 it is 2, which is too soon, and
    // from 47 to 2 it is 3, which is enough. A forced call skips the test but still notes the
    // slot.
    if (!forced && (stamp.slot - entry->second + kSlotsPerDay) % kSlotsPerDay < kLearnIntervalSlots) {
        return false;
    }
    entry->second = stamp.slot;
    return true;
}

// Takes an aircraft without a stand, on the ground or low near the park airport, as one that has
// just left a stand there. A stand where it was already softly learned comes first and is
// continued with gap filling; otherwise one is chosen for it.
void lf_learnDepartureStand(const LiveAircraft& aircraft, bool onGround) {
    const ParkAirportData park = g_parkAirport.get();
    if (!LEARN_SOFT.value() || !g_softLearningAllowed || park.icao.empty() ||
        gf_distanceNm(GeoPosition{aircraft.lat, aircraft.lon}, park.position) > kDepartureReachNm ||
        !(onGround || aircraft.agl < kVanishedBelowAglFt) || aircraft.standId != 0) {
        return;
    }
    const DaySlot stamp = gf_dayAndSlot();
    const auto learnedHere = std::find_if(g_stands.begin(), g_stands.end(),
                                          [&](const Stand& s) { return s.softKeys.contains(aircraft.key); });
    // A key already learned in this half-hour has nothing to add and falls through to the interval
    // test.
    if (learnedHere != g_stands.end() && learnedHere->softKeys.at(aircraft.key).stamp != stamp &&
        lf_addSoftOption(learnedHere->number, aircraft, true, stamp)) {
        // This way does not pass the interval test, so the slot has to be noted separately.
        lf_noteLearned(aircraft.key, stamp.slot);
        return;
    }
    if (!lf_checkLearnInterval(stamp, aircraft.key, false)) {
        return;
    }
    if (std::any_of(g_stands.begin(), g_stands.end(), [&](const Stand& s) {
            return s.findOptionNearSlot(stamp, aircraft.registration) != nullptr;
        })) {
        return;  // it was really seen at a stand around this half-hour
    }
    const Stand* chosen = lf_chooseStand(stamp, aircraft, true);
    if (chosen == nullptr) {
        return;
    }
    if (!lf_addSoftOption(chosen->number, aircraft, false, stamp)) {
        // The interval noted above is undone: nothing was learned.
        std::erase_if(g_lastLearned, [&](const auto& learned) { return learned.first == aircraft.key; });
    }
}

// Either of the two callsigns may match, but an option without a coupled one is no use to the
// search. Both slots must be from 0 to 47; the caller cuts its window to that.
bool lf_coupledOptionMatches(const StandOption& option, DaySlot stamp, std::int32_t firstSlot,
                             std::int32_t lastSlot, const std::string& airline, const std::string& callsign) {
    if (!option.active() || option.day != stamp.day || option.airl != airline || option.coupledCs.empty() ||
        (option.cs != callsign && option.coupledCs != callsign)) {
        return false;
    }
    for (std::int32_t slot = firstSlot; slot <= lastSlot; ++slot) {
        if (option.hh.test(static_cast<std::size_t>(slot))) {
            return true;
        }
    }
    return false;
}

void lf_searchForCoupledCsAroundThisTime(DaySlot stamp, LiveAircraft& aircraft) {
    try {
        const std::int32_t window = aircraft.category == kCategoryHeavy ? kHeavyWindow : kWindow;
        // The window is cut at midnight and does not reach into another day, as an option holds
        // one day only: slot 5 gives 0 to 15, and a heavy aircraft at slot 40 gets 26 to 47.
        const std::int32_t first = std::max(0, stamp.slot - window);
        const std::int32_t last = std::min(stamp.slot + window, kLastSlot);
        std::string callsign = aircraft.callsign;
        // One trailing underscore is removed from the copy used for comparing; the aircraft keeps
        // its callsign as it is.
        if (!callsign.empty() && callsign.back() == '_') {
            callsign.pop_back();
        }
        for (const Stand& stand : g_stands) {
            for (const StandOption& option : stand.options) {
                if (lf_coupledOptionMatches(option, stamp, first, last, aircraft.airline, callsign)) {
                    // The first match in the order of stands and options wins. Both callsigns are
                    // handed over in the option's order, whichever of them matched; without a
                    // match the aircraft stays unchanged.
                    aircraft.coupledCs1 = option.cs;
                    aircraft.coupledCs2 = option.coupledCs;
                    return;
                }
            }
        }
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("lf_searchForCoupledCsAroundThisTime {}", e.what()));
    }
}

}  // namespace orv
