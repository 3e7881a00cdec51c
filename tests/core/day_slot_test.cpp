/*
 * Checks the half-hour stamps of the week, from the clock reading to their order, distance and
 * text forms. A stamp pairs a weekday, 1 for Monday to 7 for Sunday, with a slot from 0 to 47. The
 * clock tests replace the time source with a fixed instant and steer the choice between PC clock
 * and traffic time through two globals, which TearDown puts back. Tables of named cases feed most
 * of the checks, and the tests of log messages work in a temporary folder.
 */
#include "core/day_slot.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/log.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::readLines;
using test::TempWorkDir;

// A Monday midnight makes the expected values easy to derive: whole days added move the weekday on
// from 1, and hours count up from slot 0.
constexpr std::time_t kMonday2024 = 1704067200;  // Mon Jan  1 00:00:00 2024 UTC
constexpr std::time_t kHour = 3600;
constexpr std::time_t kMinute = 60;

// Every test starts from the PC clock stopped at a known instant and no traffic time.
class DaySlotClock : public ::testing::Test {
  protected:
    void SetUp() override { setClock(kMonday2024); }
    void TearDown() override {
        gf_setClockSourceForTests({});
        // Both globals outlive a test. Left set, they would let a traffic stamp take the place of
        // the stopped clock in the next test.
        g_rtTimeExchange = false;
        g_lastTrafficTimestamp = 0.0;
    }
    static void setClock(std::time_t now) {
        // The instant is captured by value because the source is called long after this function
        // has returned.
        gf_setClockSourceForTests([now] { return now; });
    }
};

struct SlotCase {
    const char* name;
    std::time_t time;
    int weekday;
    int slot;
    const char* clock;
};

class DayAndSlotAt : public DaySlotClock, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(DayAndSlotAt, GivesWeekdaySlotAndClock) {
    const SlotCase& c = GetParam();
    setClock(c.time);
    const DaySlot stamp = gf_dayAndSlot();
    EXPECT_EQ(stamp.day, c.weekday);
    EXPECT_EQ(stamp.slot, c.slot);
    // The comparison with a built stamp covers equality as well, and shows that a stamp read from
    // the clock carries nothing beyond its day and slot.
    EXPECT_EQ(stamp, gf_makeDaySlot(c.weekday, c.slot));
    EXPECT_EQ(gf_timeOfDay(), c.clock);
    EXPECT_EQ(gf_utcClockText(), c.clock);
}

// The slot is twice the hour, plus one from minute 30 on: 06:29:59 gives 12 and 06:30:00 gives 13.
// One second before the Monday is Sunday 23:59:59, thus day 7 and slot 47, the highest pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, DayAndSlotAt,
    ::testing::Values(SlotCase{"midnight", kMonday2024, 1, 0, "00:00:00"},
                      SlotCase{"beforeHalfPast", kMonday2024 + 6 * kHour + 29 * kMinute + 59, 1, 12,
                               "06:29:59"},
                      SlotCase{"atHalfPast", kMonday2024 + 6 * kHour + 30 * kMinute, 1, 13, "06:30:00"},
                      SlotCase{"lastMinute", kMonday2024 + 23 * kHour + 59 * kMinute, 1, 47, "23:59:00"},
                      SlotCase{"sundayLastSecond", kMonday2024 - 1, 7, 47, "23:59:59"},
                      SlotCase{"tuesdayQuarterPastTen", kMonday2024 + 24 * kHour + 10 * kHour + 15 * kMinute,
                               2, 20, "10:15:00"},
                      SlotCase{"saturdayNoon", kMonday2024 + 5 * 24 * kHour + 12 * kHour, 6, 24, "12:00:00"}),
    test::CaseName{});

TEST(DaySlotPacking, SlotHighWeekdayLow) {
    // The slot sits above bit 32 and the weekday below it, so Tuesday slot 20 packs to 20 * 2^32 +
    // 2. Packed values therefore do not sort in week order.
    EXPECT_EQ(gf_makeDaySlot(2, 20).packed(), 20ULL * (1ULL << 32U) + 2ULL);
    EXPECT_EQ(gf_makeDaySlot(7, 47).day, 7);
    EXPECT_EQ(gf_makeDaySlot(7, 47).slot, 47);
    EXPECT_EQ(gf_makeDaySlot(0, 0).packed(), 0U);
    EXPECT_EQ(gf_makeDaySlot(3, 7).toString(), "day=3 hh=7");
}

struct OrderCase {
    std::string name;
    DaySlot a;
    DaySlot b;
    bool aBefore;       // a < b: weekday first, then slot
    bool aLaterInWeek;  // a is later in week order
};

class DaySlotOrder : public ::testing::TestWithParam<OrderCase> {};

// The two comparisons are separate rules. operator< is a plain order by day and slot, while
// gf_isLaterInWeek treats Monday as following Sunday, so for Monday slot 0 against Sunday slot 47
// both are true. Saturday against Monday does not wrap and counts as later in the usual way.
TEST_P(DaySlotOrder, WeekdayComesBeforeTheSlotAndOnlySundayToMondayWraps) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(c.a < c.b, c.aBefore);
    EXPECT_EQ(gf_isLaterInWeek(c.a, c.b), c.aLaterInWeek);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, DaySlotOrder,
    ::testing::Values(
        // An early slot of a later day is later: a packed value would compare the slot first and say no.
        OrderCase{"laterDayEarlierSlot", gf_makeDaySlot(3, 2), gf_makeDaySlot(2, 40), false, true},
        OrderCase{"earlierDayLaterSlot", gf_makeDaySlot(2, 40), gf_makeDaySlot(3, 2), true, false},
        OrderCase{"sameDayLaterSlot", gf_makeDaySlot(4, 11), gf_makeDaySlot(4, 10), false, true},
        OrderCase{"equal", gf_makeDaySlot(4, 10), gf_makeDaySlot(4, 10), false, false},
        OrderCase{"mondayAfterSunday", gf_makeDaySlot(1, 0), gf_makeDaySlot(7, 47), true, true},
        OrderCase{"sundayAfterMonday", gf_makeDaySlot(7, 47), gf_makeDaySlot(1, 0), false, false},
        OrderCase{"saturdayAfterMonday", gf_makeDaySlot(6, 0), gf_makeDaySlot(1, 47), false, true}),
    test::CaseName{});

TEST_F(DaySlotClock, StampIsTakenFromOneReadingOfTheClock) {
    // A clock that passes midnight between two readings would mix Sunday's slot with Monday's day.
    int reads = 0;
    // The first reading is Sunday 23:59:59 and a second would be Monday 00:00:00, so a split
    // reading would show in the stamp as well as in the count.
    gf_setClockSourceForTests([&reads] { return kMonday2024 - 1 + reads++; });
    const DaySlot stamp = gf_dayAndSlot();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(stamp, gf_makeDaySlot(7, 47));
}

struct TrafficTimeCase {
    const char* name;
    bool exchange;
    double stamp;
    bool usesStamp;  // else the PC clock (Monday 00:00:00)
    int weekday;
    int slot;
    const char* clock;
};

class TrafficTime : public DaySlotClock, public ::testing::WithParamInterface<TrafficTimeCase> {};

TEST_P(TrafficTime, DrivesNowOnlyWhileExchangedAndPlausible) {
    const TrafficTimeCase& c = GetParam();
    g_rtTimeExchange = c.exchange;
    g_lastTrafficTimestamp = c.stamp;
    // Weekday, slot and clock of a case count only when usesStamp is set. The other rows leave
    // them at 0 and empty, and the expected stamp is then the stopped PC clock's, Monday slot 0.
    const DaySlot expected = c.usesStamp ? gf_makeDaySlot(c.weekday, c.slot) : gf_makeDaySlot(1, 0);
    EXPECT_EQ(gf_dayAndSlot(), expected);
    EXPECT_EQ(gf_timeOfDay(), c.usesStamp ? c.clock : "00:00:00");
    // The clock and date texts of messages and files always follow the PC clock.
    EXPECT_EQ(gf_utcClockText(), "00:00:00");
    EXPECT_EQ(gf_utcDateText(), "Jan  1, 2024");
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// A stamp is accepted from the first second of 2000 up to, but not including, the first second of
// 2101. Fractions are cut, not rounded: 1700000000.9 still reads 22:13:20, which is slot 22 * 2 =
// 44. NaN needs its own row because every ordered comparison with it is false, so a check written
// as "below the low end or above the high end" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficTime,
    ::testing::Values(TrafficTimeCase{"fractionTruncated", true, 1700000000.9, true, 2, 44, "22:13:20"},
                      TrafficTimeCase{"exchangeOff", false, 1700000000.9, false, 0, 0, ""},
                      TrafficTimeCase{"noTrafficYet", true, 0.0, false, 0, 0, ""},
                      TrafficTimeCase{"nan", true, std::numeric_limits<double>::quiet_NaN(), false, 0, 0, ""},
                      TrafficTimeCase{"infinity", true, kInf, false, 0, 0, ""},
                      TrafficTimeCase{"minusInfinity", true, -kInf, false, 0, 0, ""},
                      TrafficTimeCase{"negative", true, -1.5, false, 0, 0, ""},
                      TrafficTimeCase{"year1950", true, -618105600.0, false, 0, 0, ""},
                      TrafficTimeCase{"year2200", true, 7271164800.0, false, 0, 0, ""},
                      TrafficTimeCase{"firstSecondOf2000", true, 946684800.0, true, 6, 0, "00:00:00"},
                      TrafficTimeCase{"lastSecondOf2100", true, 4133980799.5, true, 5, 47, "23:59:59"},
                      TrafficTimeCase{"firstSecondOf2101", true, 4133980800.0, false, 0, 0, ""}),
    test::CaseName{});

TEST_F(DaySlotClock, DateTextKeepsTheBlankOfADayBelowTen) {
    setClock(1796475600);  // Sat Dec  5 13:00:00 2026 UTC
    EXPECT_EQ(gf_utcDateText(), "Dec  5, 2026");
    // Twenty days after January 1 is the 21st, whose two digits leave just one blank after the
    // month.
    setClock(kMonday2024 + 20 * 24 * kHour);
    EXPECT_EQ(gf_utcDateText(), "Jan 21, 2024");
}

TEST(DecodeDay, KnowsTheAbbreviationsExactly) {
    const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(lf_decodeDay(days[i]), i + 1) << days[i];
    }
}

TEST(DecodeDay, UnknownTextIsLoggedAndGivesZero) {
    TempWorkDir dir;
    gf_startLog();
    // The match is on the exact three letters, so neither another case nor the full name is taken.
    // The result 0 lies outside the weekdays 1 to 7 and can't be mistaken for one.
    EXPECT_EQ(lf_decodeDay("mon"), 0);
    EXPECT_EQ(lf_decodeDay("Monday"), 0);
    EXPECT_EQ(lf_decodeDay(""), 0);
    gf_closeLog();
    const auto lines = readLines("Log.txt");
    // Starting and closing the log account for one line each, around the three messages. The empty
    // text still leaves its message, ending in the two blanks.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "lf_decodeDay ?  mon");
    EXPECT_EQ(lines[2], "lf_decodeDay ?  Monday");
    EXPECT_EQ(lines[3], "lf_decodeDay ?  ");
}

TEST(DayName, FullNamesAndWrongDay) {
    const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(gf_dayName(i + 1), names[i]);
    }
    for (int day : {0, 8, -1}) {
        EXPECT_EQ(gf_dayName(day), "wrong day") << day;
    }
}

struct DifferenceCase {
    const char* name;
    DaySlot a;
    DaySlot b;
    int halfHours;
};

class SlotDifference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(SlotDifference, CountsFromEarlierToLaterInEitherOrder) {
    const DifferenceCase& c = GetParam();
    EXPECT_EQ(gf_slotDifference(c.a, c.b), c.halfHours);
    EXPECT_EQ(gf_slotDifference(c.b, c.a), c.halfHours);
}

// On the same or a later day the distance is 48 per day plus the difference of the slots: Tuesday
// 0 against Monday 47 is 48 - 47 = 1. Sunday and Monday count as neighbours, so that pair gives 1
// too and not almost a week. No other pair wraps: Saturday 10 against Monday 0 stays 5 * 48 + 10 =
// 250, although the way over Sunday would be shorter.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotDifference,
    ::testing::Values(DifferenceCase{"equal", gf_makeDaySlot(1, 10), gf_makeDaySlot(1, 10), 0},
                      DifferenceCase{"sameDay", gf_makeDaySlot(3, 5), gf_makeDaySlot(3, 20), 15},
                      DifferenceCase{"nextDay", gf_makeDaySlot(2, 10), gf_makeDaySlot(1, 10), 48},
                      DifferenceCase{"nextDayEarlierSlot", gf_makeDaySlot(2, 0), gf_makeDaySlot(1, 47), 1},
                      DifferenceCase{"weekWrap", gf_makeDaySlot(1, 0), gf_makeDaySlot(7, 47), 1},
                      DifferenceCase{"weekWrapWholeDay", gf_makeDaySlot(1, 0), gf_makeDaySlot(7, 0), 48},
                      DifferenceCase{"noWrapBeyondSunday", gf_makeDaySlot(6, 10), gf_makeDaySlot(1, 0), 250}),
    test::CaseName{});

struct HoursCase {
    const char* name;
    const char* text;
    std::vector<std::size_t> slots;
    const char* warning;  // nullptr: none
};

class Hours2Bitset : public ::testing::TestWithParam<HoursCase> {};

TEST_P(Hours2Bitset, SetsSlotsUntilTheFirstBadItem) {
    const HoursCase& c = GetParam();
    TempWorkDir dir;
    gf_startLog();
    const HalfHourSet slots = lf_hours2bitset(c.text);
    // The log is closed before it is read, which also adds the final line that both expected
    // counts include.
    gf_closeLog();
    HalfHourSet expected;
    for (auto slot : c.slots) {
        expected.set(slot);
    }
    EXPECT_EQ(slots, expected);
    const auto lines = readLines("Log.txt");
    if (c.warning == nullptr) {
        EXPECT_EQ(lines.size(), 2U);
    } else {
        ASSERT_EQ(lines.size(), 3U);
        EXPECT_EQ(lines[1], std::string("===> exception ") + c.warning + " in lf_hours2bitset");
    }
}

// A bad item ends the parse but keeps the slots already set: "3,x,5" gives slot 3 and never
// reaches 5. A comma at the very end makes no empty item, whereas one in the middle does and
// fails. Numbers are read as std::stoi reads them, skipping leading blanks and stopping at the
// first non-digit, so " 8x" is 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hours2Bitset,
    ::testing::Values(HoursCase{"three", "12,13,14", {12, 13, 14}, nullptr},
                      HoursCase{"bothEnds", "0,47", {0, 47}, nullptr},
                      HoursCase{"trailingSeparator", "5,", {5}, nullptr}, HoursCase{"empty", "", {}, nullptr},
                      HoursCase{"blanksAndTailIgnored", " 7, 8x", {7, 8}, nullptr},
                      HoursCase{"badItemStops", "3,x,5", {3}, "invalid stoi argument"},
                      HoursCase{"emptyItemStops", "3,,5", {3}, "invalid stoi argument"},
                      HoursCase{"tooLarge", "48", {}, "invalid bitset position"},
                      HoursCase{"negative", "1,-1", {1}, "invalid bitset position"},
                      HoursCase{"beyondInt", "2,99999999999", {2}, "stoi argument out of range"}),
    test::CaseName{});

TEST(Bitset2Hours, AscendingWithoutFinalComma) {
    HalfHourSet slots;
    EXPECT_EQ(lf_bitset2hours(slots), "");
    // The higher slot is set first to show that the text follows the slot number and not the order
    // of setting.
    slots.set(47);
    slots.set(0);
    EXPECT_EQ(lf_bitset2hours(slots), "0,47");
    slots.set();
    const std::string all = lf_bitset2hours(slots);
    EXPECT_EQ(all.substr(0, 6), "0,1,2,");
    EXPECT_EQ(all.substr(all.size() - 6), ",46,47");
    // A full set has to survive the way to text and back, which ties the two functions to the same
    // format.
    EXPECT_EQ(lf_hours2bitset(all), slots);
}

}  // namespace
}  // namespace orv
