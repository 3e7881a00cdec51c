// Stands and their options: adding, marking and finding options, the slot windows and the stand look-ups.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

// Checks a stand's options and the small functions around them, on stands built by hand with
// helpers that fill in just what a test needs. An option with ordinal 0 is inactive and is passed
// over by the searches, and real is 1 for a seen option and 0 for a soft one. Adding, marking and
// finding work on the options in list order, so the position of an option decides which of several
// matches wins. A half-hour above 47 ends in an exception or, in marking and in testRange, in a
// log line and a false result.
StandOption option(std::int32_t ordinal, std::int32_t day, std::vector<int> slots, std::int32_t real = 1) {
    StandOption o;
    o.airl = "DLH";
    o.type = "A320";
    o.ordinal = ordinal;
    o.day = day;
    o.real = real;
    for (const int slot : slots) {
        o.hh.set(static_cast<std::size_t>(slot));
    }
    return o;
}

AircraftIdentity aircraft(std::string airline, std::string type) {
    AircraftIdentity a;
    a.airline = std::move(airline);
    a.type = std::move(type);
    return a;
}

// The last number is the radius in metres, which the constructor converts. The three flags are
// cargo, ramp and heli, in that order.
Stand standWith(std::vector<StandOption> options) {
    return {"A1", std::move(options), 47.0, 8.0, 0.0, 40.0, false, false, false};
}

using StandsTest = AirportsTest;

TEST_F(StandsTest, ConstructorKeepsTheRadiusInNauticalMilesAndClearsTheRest) {
    // One nautical mile is 1852 m, so the radius becomes exactly 1.0.
    const Stand s("B7", {option(1, 1, {3})}, 47.5, 8.5, 1.25, 1852.0, true, false, true);
    EXPECT_EQ(s.id, "B7");
    EXPECT_DOUBLE_EQ(s.radius, 1.0);
    EXPECT_DOUBLE_EQ(s.heading, 1.25);
    EXPECT_TRUE(s.cargo);
    EXPECT_FALSE(s.ramp);
    EXPECT_TRUE(s.heli);
    EXPECT_EQ(s.number, 0);
    EXPECT_FALSE(s.manual || s.radiusChange || s.cargoChange || s.duplicateName || s.selected || s.occupied ||
                 s.blocked || s.nextToSelected);
    EXPECT_TRUE(s.realKeys.empty() && s.softKeys.empty());
    // Room for eight neighbours is reserved; the list itself need not hold any.
    EXPECT_GE(s.neighbours.capacity(), 8U);
    EXPECT_EQ(s.options.size(), 1U);
}

TEST_F(StandsTest, AddedOptionDropsTrailingInactiveOptionsAndFollowsTheLastActiveOne) {
    // Ordinals 1, 2, 0, 0: the two inactive options at the end go, and the new one takes the last
    // active ordinal plus one, 2 + 1 = 3. That leaves three options, not five.
    Stand s = standWith({option(1, 1, {3}), option(2, 1, {4}), option(0, 1, {5}), option(0, 2, {6})});
    const std::int32_t ordinal = s.addOption(aircraft("BAW", "B744"), 1, {3, 20}, "BAW12_", "");
    EXPECT_EQ(ordinal, 3);
    ASSERT_EQ(s.options.size(), 3U);
    const StandOption& added = s.options.back();
    EXPECT_EQ(added.cs, "BAW12");  // one trailing "_" removed
    EXPECT_EQ(added.airl, "BAW");  // no registration: the aircraft's airline and type
    EXPECT_EQ(added.type, "B744");
    EXPECT_EQ(added.day, 3);
    EXPECT_EQ(added.hh, HalfHourSet().set(20));
    EXPECT_EQ(added.real, 1);
    EXPECT_EQ(added.fromFile, 0);
    EXPECT_TRUE(added.coupledCs.empty());

    Stand empty = standWith({});
    // Without any option the numbering starts at 1, since 0 would make the new option inactive. A
    // single "_" is cut here too, so "BAW12__" keeps one.
    EXPECT_EQ(empty.addOption(aircraft("BAW", "B744"), 0, {1, 0}, "BAW12__", ""), 1);
    EXPECT_EQ(empty.options[0].cs, "BAW12_");
    EXPECT_EQ(empty.options[0].real, 0);
}

struct RegistrationCase {
    std::string name;
    std::string registration;
    std::string airline;
    std::string type;
};
// GoogleTest finds this by the type of the parameter and prints the case name in its messages, in
// place of a dump of bytes.
void PrintTo(const RegistrationCase& c, std::ostream* os) {
    *os << c.name;
}

class AddOptionRegistrations : public StandsTest, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(AddOptionRegistrations, AirlineAndTypeComeFromTheDataBaseWhenItKnowsTheRegistration) {
    useDbase();
    Stand s = standWith({});
    // The aircraft itself says EZY and A21N, so another value in the option can come only from the
    // data base.
    s.addOption(aircraft("EZY", "A21N"), 1, {1, 10}, "", GetParam().registration);
    ASSERT_EQ(s.options.size(), 1U);
    EXPECT_EQ(s.options[0].airl, GetParam().airline);
    EXPECT_EQ(s.options[0].type, GetParam().type);
    // The registration is kept as it was given: "DAIZA" finds the entry of D-AIZA but is not
    // rewritten to it.
    EXPECT_EQ(s.options[0].reg, GetParam().registration);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddOptionRegistrations,
                         ::testing::Values(RegistrationCase{"Known", "D-AIZA", "DLH", "A320"},
                                           RegistrationCase{"SpellingWithoutDash", "DAIZA", "DLH", "A320"},
                                           RegistrationCase{"OperatorBeforeAirline", "D-AIZB", "CFG", "A320"},
                                           RegistrationCase{"Unknown", "G-XXXX", "EZY", "A21N"}),
                         CaseName{});

TEST_F(StandsTest, AddedOptionWithASlotOutOfRangeThrowsBeforeAnythingChanges) {
    Stand s = standWith({option(1, 1, {3}), option(0, 1, {5})});
    // The inactive option at the end is still there, so the half-hour is checked before trailing
    // options are dropped. Otherwise a refused call would already have shortened the list.
    EXPECT_THROW(s.addOption(aircraft("DLH", "A320"), 1, {1, 48}, "", ""), std::out_of_range);
    EXPECT_EQ(s.options.size(), 2U);
}

TEST_F(StandsTest, MarkingKeepsTheFirstCallsignAndTheLatestOtherOne) {
    Stand s = standWith({option(1, 1, {3}), option(2, 1, {4})});
    // The first callsign fills cs, without its "_". The next different one goes to coupledCs, and
    // a later one replaces it there: BBB2 gives way to CCC3.
    EXPECT_TRUE(s.markOptionSeen({5, 10}, 2, "AAA1_"));
    EXPECT_TRUE(s.markOptionSeen({5, 11}, 2, "BBB2"));
    EXPECT_TRUE(s.markOptionSeen({5, 12}, 2, "CCC3"));
    EXPECT_TRUE(s.markOptionSeen({5, 13}, 2, "AAA1"));  // a known callsign changes nothing
    // An empty callsign leaves both names alone, but the half-hour is still set. The same goes for
    // a known callsign, which is why 13 and 14 are in the expected set.
    EXPECT_TRUE(s.markOptionSeen({5, 14}, 2, ""));
    const StandOption& marked = s.options[1];
    EXPECT_EQ(marked.cs, "AAA1");
    EXPECT_EQ(marked.coupledCs, "CCC3");
    EXPECT_EQ(marked.day, 1);  // the stamp's day is not compared
    EXPECT_EQ(marked.hh, HalfHourSet().set(4).set(10).set(11).set(12).set(13).set(14));
    EXPECT_EQ(s.options[0].hh, HalfHourSet().set(3));
}

TEST_F(StandsTest, MarkingFindsNoOptionForOrdinalZeroOrAnUnknownOrdinalAndLogsABadSlot) {
    Stand s = standWith({option(0, 1, {3}), option(2, 1, {4})});
    const Stand before = s;
    // The stand does hold an option with ordinal 0, but 0 means inactive and so must not count as
    // a match.
    EXPECT_FALSE(s.markOptionSeen({1, 10}, 0, "AAA1"));
    EXPECT_FALSE(s.markOptionSeen({1, 10}, 7, "AAA1"));
    EXPECT_EQ(s.options[0].hh, before.options[0].hh);
    EXPECT_TRUE(s.options[0].cs.empty());

    // Marking catches the bad half-hour itself, where adding an option throws. The callsign stays
    // empty, so a failed call does not leave the option half marked.
    EXPECT_FALSE(s.markOptionSeen({1, 48}, 2, "AAA1"));
    EXPECT_TRUE(s.options[1].cs.empty());
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), ::testing::StartsWith("===> Update Option exception day=1 hh=48 "));
}

TEST_F(StandsTest, OptionNearASlotWrapsWithinTheDay) {
    StandOption late = option(1, 3, {47});
    late.reg = "D-AIZA";
    StandOption early = option(2, 3, {0});
    early.reg = "D-AIZA";
    const Stand s = standWith({late, early});
    // The half-hour asked for and one on either side count, and 0 and 47 are next to each other
    // within the same day. Here both options match, and the first in the list is returned.
    EXPECT_EQ(s.findOptionNearSlot({3, 0}, "D-AIZA"), &s.options[0]);  // 47 is before 0
    EXPECT_EQ(s.findOptionNearSlot({3, 47}, "D-AIZA"), &s.options[0]);
    EXPECT_EQ(s.findOptionNearSlot({3, 1}, "D-AIZA"), &s.options[1]);
    EXPECT_EQ(s.findOptionNearSlot({3, 46}, "D-AIZA"), &s.options[0]);
    // The half-hours looked at are 1, 2 and 3, and neither option has one of them.
    EXPECT_EQ(s.findOptionNearSlot({3, 2}, "D-AIZA"), nullptr);
    EXPECT_EQ(s.findOptionNearSlot({4, 0}, "D-AIZA"), nullptr);  // another day
    EXPECT_EQ(s.findOptionNearSlot({3, 0}, "D-AIZB"), nullptr);
    EXPECT_THROW(static_cast<void>(s.findOptionNearSlot({3, 48}, "D-AIZA")), std::out_of_range);

    // Both copies carry the same registration, day and half-hour as the one that should be found,
    // so just the ordinal and the real mark can explain that they are skipped.
    StandOption inactive = early;
    inactive.ordinal = 0;
    StandOption soft = early;
    soft.real = 0;
    const Stand skipping = standWith({inactive, soft, early});
    EXPECT_EQ(skipping.findOptionNearSlot({3, 0}, "D-AIZA"), &skipping.options[2]);
}

struct RangeCase {
    std::string name;
    std::int32_t start;
    std::int32_t offset;
    int setSlot;  // -1: none
    bool found;
    std::int32_t rest;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class TestRange : public StandsTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(TestRange, LooksBackFromTheStartAndTellsWhatIsLeftForThePreviousDay) {
    const RangeCase& c = GetParam();
    StandOption o = option(1, 1, {});
    if (c.setSlot >= 0) {
        o.hh.set(static_cast<std::size_t>(c.setSlot));
    }
    // A value that no case expects, so a call that leaves rest untouched fails the comparison
    // below.
    std::int32_t rest = 99;
    EXPECT_EQ(testRange(o, c.start, c.offset, rest), c.found);
    EXPECT_EQ(rest, c.rest);
}

// The window runs from start - offset up to start, both included. If it stays at or above 0, rest
// is -1. From 3 with offset 5 it reaches -2, so rest is 2. From 0 with offset 47 the rest would be
// 47 and is held at 46.
INSTANTIATE_TEST_SUITE_P(Cases, TestRange,
                         ::testing::Values(RangeCase{"WindowEndsAboveZero", 5, 3, -1, false, -1},
                                           RangeCase{"LowEndIncluded", 5, 3, 2, true, -1},
                                           RangeCase{"StartIncluded", 5, 3, 5, true, -1},
                                           RangeCase{"OneBelowTheWindow", 5, 3, 1, false, -1},
                                           RangeCase{"ReachesPastZero", 3, 5, -1, false, 2},
                                           RangeCase{"EndsExactlyAtZero", 3, 3, 0, true, -1},
                                           RangeCase{"EndsExactlyAtZeroEmpty", 3, 3, -1, false, -1},
                                           RangeCase{"RestAtMost46", 0, 47, -1, false, 46}),
                         CaseName{});

TEST_F(StandsTest, TestRangeWithAStartAbove47IsLogged) {
    std::int32_t rest = 0;
    // Half-hour 47 is set and would lie in a window from 46 to 48, yet the result is false because
    // the start itself is refused.
    EXPECT_FALSE(testRange(option(1, 1, {47}), 48, 2, rest));
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), ::testing::StartsWith("===> exception "));
    EXPECT_THAT(lines.back(), ::testing::EndsWith(" in testRange, start: 48, offset: 2"));
}

TEST_F(StandsTest, FreeSlotsAndRealOptionsLookOnlyAtActiveOptions) {
    StandOption cs = option(1, 2, {10});
    cs.cs = "DLH4AB";
    cs.coupledCs = "DLH5CD";
    // Another airline than that of the inactive and the soft option, so a match by airline and
    // type shows which option it came from.
    cs.airl = "EWG";
    const Stand s = standWith({option(0, 2, {12}), cs, option(3, 2, {14}, 0)});
    EXPECT_FALSE(s.isSlotFree({2, 10}));
    EXPECT_TRUE(s.isSlotFree({2, 12}));   // inactive
    EXPECT_FALSE(s.isSlotFree({2, 14}));  // soft options count
    EXPECT_TRUE(s.isSlotFree({3, 10}));
    EXPECT_THROW(static_cast<void>(s.isSlotFree({2, 48})), std::out_of_range);

    EXPECT_TRUE(s.hasRealOptionFor("DLH4AB", aircraft("KLM", "B744")));
    EXPECT_TRUE(s.hasRealOptionFor("DLH5CD", aircraft("KLM", "B744")));
    // KLM1 is in no option; airline and type together are enough for a match. An empty callsign
    // ends the search before that, as the last call of this test shows with the same aircraft.
    EXPECT_TRUE(s.hasRealOptionFor("KLM1", aircraft("EWG", "A320")));
    EXPECT_FALSE(s.hasRealOptionFor("KLM1", aircraft("DLH", "A320")));  // only the inactive and the soft one
    EXPECT_FALSE(s.hasRealOptionFor("", aircraft("EWG", "A320")));
}

TEST_F(StandsTest, RenumberingActivatesEveryOption) {
    Stand s = standWith({option(4, 1, {1}), option(0, 1, {2}), option(9, 1, {3})});
    // Ordinals are given again by position, from 1. An ordinal noted earlier can lose its option
    // or name another one: 9 becomes 3 here, and the inactive option gets 2.
    s.renumberOptions();
    EXPECT_EQ(s.options[0].ordinal, 1);
    EXPECT_EQ(s.options[1].ordinal, 2);
    EXPECT_EQ(s.options[2].ordinal, 3);
}

// Days run from 1 to 7, so going back from the start of day 1 leads to the end of day 7. The
// search for a near option above, by contrast, stays within its day.
TEST_F(StandsTest, SlotStepsWrapAroundTheWeek) {
    EXPECT_EQ(gf_previousSlot({1, 0}), (DaySlot{7, 47}));
    EXPECT_EQ(gf_previousSlot({3, 0}), (DaySlot{2, 47}));
    EXPECT_EQ(gf_previousSlot({3, 5}), (DaySlot{3, 4}));
    EXPECT_EQ(gf_nextSlot({7, 47}), (DaySlot{1, 0}));
    EXPECT_EQ(gf_nextSlot({3, 47}), (DaySlot{4, 0}));
    EXPECT_EQ(gf_nextSlot({3, 5}), (DaySlot{3, 6}));
}

// A position counts as not set only while both values lie in a small box at 0, 0. The box excludes
// 0.001 in the first value, ends between 0.05 and 0.06 in the second, and does not reach down to
// -0.0005.
TEST_F(StandsTest, PositionIsSetOutsideTheNoFlightBox) {
    EXPECT_FALSE(lf_positionIsSet(0.0005, 0.01));
    EXPECT_FALSE(lf_positionIsSet(0.0, 0.0));
    EXPECT_FALSE(lf_positionIsSet(0.0009, 0.05));
    EXPECT_TRUE(lf_positionIsSet(0.0005, 0.06));
    EXPECT_TRUE(lf_positionIsSet(0.001, 0.01));
    EXPECT_TRUE(lf_positionIsSet(-0.0005, 0.01));
}

TEST_F(StandsTest, LookUpsTakeTheFirstStandAndBlockingMarksTheNeighbours) {
    for (const auto& [id, number] :
         {std::pair{"A1", 1}, std::pair{"A2", 2}, std::pair{"A2", 3}, std::pair{"A4", 4}}) {
        Stand s = standWith({});
        s.id = id;
        s.number = number;
        g_stands.push_back(s);
    }
    // Neighbours are stand numbers, not indices: 3 marks g_stands[2]. No stand has the number 9,
    // and it has to be passed over.
    g_stands[0].neighbours = {3, 4, 9};
    EXPECT_EQ(gf_findStandByName("A2"), &g_stands[1]);
    EXPECT_EQ(gf_findStandByName("a2"), nullptr);
    EXPECT_EQ(gf_findStandByNumber(3), &g_stands[2]);
    EXPECT_EQ(gf_findStandByNumber(5), nullptr);

    lf_blockAdjacentStands(g_stands[0]);
    EXPECT_TRUE(g_stands[0].selected);
    // The stand itself becomes selected and its neighbours get the other mark, so a stand that is
    // merely blocked can be told from one in use.
    EXPECT_FALSE(g_stands[0].nextToSelected);
    EXPECT_FALSE(g_stands[1].nextToSelected);
    EXPECT_TRUE(g_stands[2].nextToSelected);
    EXPECT_TRUE(g_stands[3].nextToSelected);
    EXPECT_FALSE(g_stands[2].selected);
}

}  // namespace
}  // namespace orv::test
