/*
 * Keeps the stand list and what live traffic teaches about the use of each stand. addOption
 * appends an option and returns its ordinal, by which markOptionSeen later finds it again to add
 * half-hours and a second callsign; the const queries read the same options. Setting an ordinal to
 * 0 hides an option from them without removing it. Stands refer to their neighbours by number, so
 * those links can be followed only once the list is numbered.
 */
#include "fleet/stands.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/geodesy.h"
#include "core/log.h"
#include "liveries/services.h"

namespace orv {

std::vector<Stand> g_stands;

namespace {

std::uint64_t g_standListVersionCount = 0;

// Room set aside to spare reallocations, not a limit: a stand may have more neighbours.
constexpr std::size_t kNeighbourRoom = 8;
constexpr std::int32_t kLastSlot = 47;

// RealTraffic marks some callsigns with a trailing "_"; the option keeps the callsign without it.
std::string_view lf_withoutTrailingUnderscore(std::string_view callsign) {
    if (callsign.ends_with('_')) {
        callsign.remove_suffix(1);
    }
    return callsign;
}

std::size_t lf_slotIndex(std::int32_t slot) {
    // A negative slot becomes a huge index, which the bit set refuses like any slot above 47.
    return static_cast<std::size_t>(static_cast<std::uint32_t>(slot));
}

}  // namespace

Stand::Stand() {
    neighbours.reserve(kNeighbourRoom);
}

// The heading is stored as given and must already be in radians; only the radius is converted,
// 1852 m becoming 1.
Stand::Stand(std::string standId, std::vector<StandOption> standOptions, double latitude, double longitude,
             double headingRad, double radiusM, bool isCargo, bool isRamp, bool isHeli)
    : options(std::move(standOptions)),
      id(std::move(standId)),
      lat(latitude),
      lon(longitude),
      heading(headingRad),
      radius(radiusM * kNmPerMetre),
      cargo(isCargo),
      ramp(isRamp),
      heli(isHeli) {
    neighbours.reserve(kNeighbourRoom);
}

// Real and soft options alike take a slot. The slot is tested only in active options of the right
// weekday, so a stand without any is free at once.
bool Stand::isSlotFree(DaySlot stamp) const {
    return std::none_of(options.begin(), options.end(), [&](const StandOption& option) {
        return option.active() && option.day == stamp.day && option.hh.test(lf_slotIndex(stamp.slot));
    });
}

bool Stand::hasRealOptionFor(std::string_view callsign, const AircraftIdentity& aircraft) const {
    // An option without a coupled callsign holds an empty string there, so an empty callsign would
    // match it in lf_realOptionMatches whatever the aircraft.
    if (callsign.empty()) {
        return false;
    }
    return std::any_of(options.begin(), options.end(), [&](const StandOption& option) {
        return lf_realOptionMatches(callsign, aircraft, option);
    });
}

std::int32_t Stand::addOption(const AircraftIdentity& aircraft, std::int32_t real, DaySlot stamp,
                              std::string_view callsign, std::string_view registration) {
    StandOption option;
    option.cs = lf_withoutTrailingUnderscore(callsign);
    // Done on the local option before the list is touched, so that a bad slot throws while the
    // stand is still unchanged.
    option.hh.set(lf_slotIndex(stamp.slot));
    // The new ordinal is built on the last one, which must therefore be active. With ordinals 1,
    // 2, 0 the 0 is dropped and the new option gets 3; otherwise it would get 1 a second time and
    // markOptionSeen would find the older option. Inactive options further up stay.
    while (!options.empty() && options.back().ordinal == 0) {
        options.pop_back();
    }
    option.ordinal = options.empty() ? 1 : options.back().ordinal + 1;
    std::optional<DbaseRecord> record;
    if (!registration.empty()) {
        record = gf_dbaseRecordForReg(registration);
    }
    if (record) {
        option.airl = record->operatorCode.empty() ? record->airline : record->operatorCode;
        option.type = record->type;
    } else {
        option.airl = aircraft.airline;
        option.type = aircraft.type;
    }
    option.reg = registration;
    option.day = stamp.day;
    option.fromFile = 0;
    option.real = real;
    // This may move the options in memory, so a pointer from findOptionNearSlot must not be kept
    // across it.
    options.push_back(std::move(option));
    return options.back().ordinal;
}

bool Stand::markOptionSeen(DaySlot stamp, std::int32_t ordinal, std::string_view callsign) {
    // The slot's range is checked only by the bit set in lf_markOptionSlot; its exception ends
    // here.
    try {
        callsign = lf_withoutTrailingUnderscore(callsign);
        if (ordinal == 0) {
            return false;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const StandOption& o) { return o.ordinal == ordinal; });
        if (option == options.end()) {
            return false;
        }
        lf_markOptionSlot(*option, stamp, callsign);
        return true;
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("Update Option exception {} {}", stamp.toString(), e.what()));
        return false;
    }
}

const StandOption* Stand::findOptionNearSlot(DaySlot stamp, std::string_view registration) const {
    const std::size_t slot = lf_slotIndex(stamp.slot);
    // List order decides, not closeness: for slot 20 an earlier option with slot 21 is returned
    // before a later one with slot 20.
    for (const StandOption& option : options) {
        if (!option.active() || option.real == 0 || option.day != stamp.day || option.reg != registration) {
            continue;
        }
        if (option.hh.test(slot)) {
            return &option;
        }
        const std::size_t before = slot == 0 ? kLastSlot : slot - 1;
        const std::size_t after = slot == kLastSlot ? 0 : slot + 1;
        if (option.hh.test(before) || option.hh.test(after)) {
            return &option;
        }
    }
    return nullptr;
}

// The ordinals remembered in realKeys and softKeys are not changed along with the options.
void Stand::renumberOptions() {
    std::int32_t ordinal = 0;
    for (StandOption& option : options) {
        option.ordinal = ++ordinal;
    }
}

// The window holds offset + 1 slots, start included. Start 3 with offset 5 tests slots 3 to 0 here
// and sets rest to 2, for slots 47 and 46 of the day before. A hit leaves rest at -1, as nothing
// more needs looking at.
bool testRange(const StandOption& option, std::int32_t start, std::int32_t offset, std::int32_t& rest) {
    rest = -1;
    try {
        // Computed in 64 bits so that extreme arguments cannot overflow.
        const std::int64_t low = std::max<std::int64_t>(0, std::int64_t{start} - offset);
        for (std::int64_t i = start; i >= low; --i) {
            if (option.hh.test(static_cast<std::size_t>(i))) {
                return true;
            }
        }
        if (std::int64_t{start} - offset < 0) {
            rest = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{offset} - start, 46));
        }
        return false;
    } catch (const std::exception& e) {
        gf_writeLogString(fmt::format("{}exception {} in testRange, start: {}, offset: {}", kWarningPrefix,
                                      e.what(), start, offset));
        return false;
    }
}

bool lf_realOptionMatches(std::string_view callsign, const AircraftIdentity& aircraft,
                          const StandOption& option) {
    if (!option.active() || option.real == 0) {
        return false;
    }
    return option.cs == callsign || option.coupledCs == callsign ||
           (option.airl == aircraft.airline && option.type == aircraft.type);
}

void lf_markOptionSlot(StandOption& option, DaySlot stamp, std::string_view callsign) {
    option.hh.set(lf_slotIndex(stamp.slot));
    if (callsign.empty()) {
        return;
    }
    if (option.cs.empty()) {
        option.cs = callsign;
    } else if (callsign != option.cs && callsign != option.coupledCs) {
        // Only the latest second callsign is kept: with A1 and B2 noted, C3 replaces B2.
        option.coupledCs = callsign;
    }
}

DaySlot gf_previousSlot(DaySlot stamp) {
    if (stamp.slot > 0) {
        return {stamp.day, stamp.slot - 1};
    }
    return {stamp.day <= 1 ? 7 : stamp.day - 1, kLastSlot};
}

DaySlot gf_nextSlot(DaySlot stamp) {
    if (stamp.slot < kLastSlot) {
        return {stamp.day, stamp.slot + 1};
    }
    return {stamp.day >= 7 ? 1 : stamp.day + 1, 0};
}

bool lf_positionIsSet(double lat, double lon) {
    return !gf_inNoFlightBox(lat, lon);
}

void gf_noteNewStandList() {
    ++g_standListVersionCount;
}

std::uint64_t gf_standListVersion() {
    return g_standListVersionCount;
}

// The result points into g_stands and is invalid once the list is reloaded or grows.
Stand* gf_findStandByName(std::string_view id) {
    const auto stand =
        std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.id == id; });
    return stand == g_stands.end() ? nullptr : &*stand;
}

Stand* gf_findStandByNumber(std::int32_t number) {
    const auto stand =
        std::find_if(g_stands.begin(), g_stands.end(), [&](const Stand& s) { return s.number == number; });
    return stand == g_stands.end() ? nullptr : &*stand;
}

// Flags are only set here, never cleared, and only direct neighbours are marked. A number that no
// stand has is passed over.
void lf_blockAdjacentStands(Stand& stand) {
    stand.selected = true;
    for (const std::int32_t number : stand.neighbours) {
        if (Stand* neighbour = gf_findStandByNumber(number)) {
            neighbour->nextToSelected = true;
        }
    }
}

}  // namespace orv
