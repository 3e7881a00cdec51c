/*
 * Turns clock readings into weekday and half-hour stamps and short time texts, and half-hour sets
 * into comma lists and back. Stamps and clock texts are cut by column out of the text of
 * gf_utcTimeText, so no calendar arithmetic happens here. There are two notions of now: lf_now
 * prefers the traffic time while g_rtTimeExchange is set and falls back to lf_pcClock, whereas
 * gf_utcClockText and gf_utcDateText go to lf_pcClock directly and ignore traffic.
 */
#include "core/day_slot.h"

#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"

namespace orv {

std::atomic<DaySlot> g_nowDaySlot{DaySlot{}};
std::atomic<bool> g_rtTimeExchange{false};
std::atomic<double> g_lastTrafficTimestamp{0.0};

namespace {

// Traffic time stamps outside 2000-01-01 .. 2100-12-31 are taken as broken data, not as a date.
constexpr double kFirstTrafficSecond = 946684800.0;    // 2000-01-01 00:00:00 UTC
// Exclusive: 4133980799.9 still passes and truncates to 2100-12-31 23:59:59.
constexpr double kEndOfTrafficSeconds = 4133980800.0;  // 2101-01-01 00:00:00 UTC

// Positions in the fixed-width time text of gf_utcTimeText.
constexpr std::size_t kDayPos = 0;
// Columns of a text such as "Sat Dec  5 13:45:10 2026". The day of the month is padded to two
// places, which keeps everything after it in fixed columns.
constexpr std::size_t kMonthPos = 4;
constexpr std::size_t kClockPos = 11;
constexpr std::size_t kMinutePos = 14;
constexpr std::size_t kYearPos = 20;

// Lets lf_pcClock skip the mutex as long as no replacement clock is set.
std::atomic<bool> g_clockReplaced{false};
std::mutex g_clockMutex;  // guards g_clockSource; taken alone
std::function<std::time_t()> g_clockSource;

std::time_t lf_pcClock() {
    if (g_clockReplaced.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_clockMutex);
        // Tested again under the lock, because the source may have been cleared since the flag was
        // read, and calling an empty std::function throws. The source runs with the mutex held, so
        // it must not call back into this module's clock functions.
        if (g_clockSource) {
            return g_clockSource();
        }
    }
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

// The one reading of "now" that a stamp or clock text is built from.
std::time_t lf_now() {
    if (g_rtTimeExchange.load(std::memory_order_relaxed)) {
        const double stamp = g_lastTrafficTimestamp.load(std::memory_order_relaxed);
        // Converting a NaN or an unrepresentable double to an integer is undefined, so the check
        // comes first, on the same loaded copy that is converted. The initial 0.0 fails the lower
        // bound and leads to the PC clock.
        if (std::isfinite(stamp) && stamp >= kFirstTrafficSecond && stamp < kEndOfTrafficSeconds) {
            return static_cast<std::time_t>(stamp);  // truncated toward zero
        }
    }
    return lf_pcClock();
}

int lf_twoDigits(std::string_view text, std::size_t pos) {
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

unsigned lf_halfHourSlot(std::string_view timeText) {
    const int hours = lf_twoDigits(timeText, kClockPos);
    const int minutes = lf_twoDigits(timeText, kMinutePos);
    // 13:45 gives 13 * 2 + 1 = 27 and 23:59 gives 47.
    return static_cast<unsigned>((hours * 2 + (minutes >= 30 ? 1 : 0)) % 48);
}

}  // namespace

DaySlot gf_dayAndSlot() {
    // Weekday and slot come from one reading, so midnight cannot fall between them.
    const std::string text = gf_utcTimeText(lf_now());
    const int weekday = lf_decodeDay(std::string_view(text).substr(kDayPos, 3));
    return gf_makeDaySlot(weekday, static_cast<int>(lf_halfHourSlot(text)));
}

int lf_decodeDay(std::string_view day) {
    static constexpr std::array<std::string_view, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        if (day == kDays[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    gf_writeLogString(fmt::format("lf_decodeDay ?  {}", day));
    return 0;
}

const std::string& gf_dayName(int weekday) {
    static const std::array<std::string, 7> kNames{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};
    static const std::string kWrong = "wrong day";
    if (weekday < 1 || weekday > 7) {
        return kWrong;
    }
    return kNames[static_cast<std::size_t>(weekday - 1)];
}

std::string DaySlot::toString() const {
    return fmt::format("day={} hh={}", day, slot);
}

int gf_slotDifference(DaySlot a, DaySlot b) {
    // Equal stamps count a as the later one.
    const bool aLater = a == b || gf_isLaterInWeek(a, b);
    const DaySlot later = aLater ? a : b;
    const DaySlot earlier = aLater ? b : a;
    // Tuesday slot 3 against Monday slot 46 gives 48 + 3 - 46 = 5. Sunday 47 to Monday 1 first
    // gives -288 - 46 = -334, and the added week of 336 makes it 2.
    int difference = (later.day - earlier.day) * 48 + later.slot - earlier.slot;
    if (later.day == 1 && earlier.day == 7) {
        difference += 7 * 48;
    }
    return difference;
}

HalfHourSet lf_hours2bitset(std::string_view text) {
    HalfHourSet slots;
    std::istringstream stream{std::string(text)};
    std::string item;
    while (std::getline(stream, item, ',')) {
        const char* error = nullptr;
        int slot = 0;
        try {
            slot = std::stoi(item);
        } catch (const std::invalid_argument&) {
            error = "invalid stoi argument";
        } catch (const std::out_of_range&) {
            error = "stoi argument out of range";
        }
        // Checked here because bitset::set throws for a position past the end. "5,48,6" therefore
        // yields only slot 5, and an empty item as in "12,,14" also ends the reading.
        if (error == nullptr && (slot < 0 || slot >= static_cast<int>(slots.size()))) {
            error = "invalid bitset position";
        }
        if (error != nullptr) {
            gf_writeLogWarning(fmt::format("exception {} in lf_hours2bitset", error));
            break;
        }
        slots.set(static_cast<std::size_t>(slot));
    }
    return slots;
}

std::string lf_bitset2hours(const HalfHourSet& slots) {
    std::string text;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots.test(i)) {
            if (!text.empty()) {
                text += ',';
            }
            text += std::to_string(i);
        }
    }
    return text;
}

std::string gf_timeOfDay() {
    return gf_utcTimeText(lf_now()).substr(kClockPos, 8);
}

std::string gf_utcClockText() {
    return gf_utcTimeText(lf_pcClock()).substr(kClockPos, 8);
}

std::string gf_utcDateText() {
    const std::string text = gf_utcTimeText(lf_pcClock());
    return text.substr(kMonthPos, 6) + ", " + text.substr(kYearPos, 4);
}

void gf_setClockSourceForTests(std::function<std::time_t()> clock) {
    std::lock_guard lock(g_clockMutex);
    // Taken before the move, which leaves `clock` in an unspecified state. A reader that sees the
    // flag early waits on the mutex and then finds the new source.
    g_clockReplaced.store(static_cast<bool>(clock), std::memory_order_release);
    g_clockSource = std::move(clock);
}

}  // namespace orv
