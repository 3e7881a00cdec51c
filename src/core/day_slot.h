#pragma once
// Weekday and half-hour stamps of stand learning and static parking, the clock they are taken from, and the
// clock and date texts of messages and files. All times are UTC.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace orv {

// Weekday 1 = Monday .. 7 = Sunday (0 when unrecognised) and half-hour slot 0..47 of the day. Stamps
// compare weekday first, then slot; eight bytes, so that one atomic value carries both. Packed into 64 bits
// the weekday is the low half and the slot the high half.
struct alignas(8) DaySlot {  // eight-byte aligned: one lock-free atomic word
    std::int32_t day = 0;
    std::int32_t slot = 0;

    friend constexpr auto operator<=>(const DaySlot&, const DaySlot&) = default;

    [[nodiscard]] constexpr std::uint64_t packed() const {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot)) << 32U) |
               static_cast<std::uint32_t>(day);
    }
    // "day={} hh={}"
    [[nodiscard]] std::string toString() const;
};

constexpr DaySlot gf_makeDaySlot(int weekday, int slot) {
    return {weekday, slot};
}

// Whether stamp a is later than b in week order: the week wraps only from Sunday to Monday (a Monday after a
// Sunday is later, a Sunday after a Monday is not); otherwise the later weekday, or on the same weekday the
// later slot, is later. Equal stamps: not later.
constexpr bool gf_isLaterInWeek(DaySlot a, DaySlot b) {
    if (a.day == 1 && b.day == 7) {
        return true;
    }
    if (a.day == 7 && b.day == 1) {
        return false;
    }
    return a > b;
}

// Bit i stands for half-hour slot i.
using HalfHourSet = std::bitset<48>;

// The stamp of now, replaced whole by the start-up and the main loop and loaded whole by other threads.
extern std::atomic<DaySlot> g_nowDaySlot;

// Set while RealTraffic's version reply allows the time exchange; written by the RealTraffic link.
extern std::atomic<bool> g_rtTimeExchange;
// Time stamp of the latest traffic line, seconds since 1970; 0 = none. Written by the traffic reader.
extern std::atomic<double> g_lastTrafficTimestamp;

// The stamp of now: the latest traffic time while the time exchange is allowed (and that time stamp is a
// plausible date), else the PC clock.
DaySlot gf_dayAndSlot();
// 1..7 for "Mon".."Sun"; any other text is logged and gives 0.
int lf_decodeDay(std::string_view day);
// "Monday".."Sunday" for 1..7, else "wrong day".
const std::string& gf_dayName(int weekday);
// Half-hours from the earlier stamp to the later, in either argument order; only Sunday to Monday wraps.
int gf_slotDifference(DaySlot a, DaySlot b);

// "12,13,14" to a set; stops at the first bad item with a logged warning and keeps the slots read so far.
HalfHourSet lf_hours2bitset(std::string_view text);
// The set slots ascending, separated by ","; "" for the empty set.
std::string lf_bitset2hours(const HalfHourSet& slots);

// "hh:mm:ss" of now, on the same clock as gf_dayAndSlot.
std::string gf_timeOfDay();
// "hh:mm:ss" of the PC clock.
std::string gf_utcClockText();
// "Mmm dd, yyyy" of the PC clock, the day right-aligned in two places ("Dec  5, 2026").
std::string gf_utcDateText();

// Replaces the PC clock of this module (seconds since 1970); an empty function restores the real clock.
void gf_setClockSourceForTests(std::function<std::time_t()> clock);

}  // namespace orv
