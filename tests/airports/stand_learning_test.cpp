// Stand learning: real options of parked aircraft with the half-hours between two learnings filled in,
// soft options of departing aircraft, the learning interval and the coupled callsigns of a new aircraft.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parking_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks how parked and departing aircraft become options of the stands A1 and A2. The tests put
// live aircraft into a shared list, call a learning or search function with a day and a half-hour,
// and read the outcome from options, key tables and counters held in globals. The half-hours of an
// option are compared as an ascending list of its set bits, 0 to 47. What a call does depends on
// what earlier calls left in the key tables and in g_lastLearned, so the order of calls within a
// test matters.
std::vector<int> slotsOf(const StandOption& option) {
    std::vector<int> slots;
    for (int i = 0; i < 48; ++i) {
        if (option.hh.test(static_cast<std::size_t>(i))) {
            slots.push_back(i);
        }
    }
    return slots;
}

// A1 has to be added first, because a1() takes g_stands[0] and the tests pass 1 as its stand
// number.
class StandLearningTest : public ParkingTest {
  protected:
    void SetUp() override {
        ParkingTest::SetUp();
        addStand("A1", gf_metresFromAirport(0, 100), 25);
        addStand("A2", gf_metresFromAirport(0, 300), 25);
    }
    static LiveAircraft& live(const std::string& callsign = "SWR12", const std::string& reg = "HB-JLA",
                              const std::string& type = "A320") {
        // The key grows with the length of the list, so two aircraft of one test get different
        // keys and keep separate entries in realKeys and softKeys.
        LiveAircraft& a = addLive(callsign, 4400001 + static_cast<AircraftKey>(g_liveAircraft.size()), 0,
                                  kPhaseTaxi, type, reg);
        return a;
    }
    static Stand& a1() { return g_stands[0]; }
};

// The third argument is true in the calls of these tests that fill a gap. The last one is true
// when the aircraft leaves, which drops its realKeys entry.
TEST_F(StandLearningTest, AnArrivalAndItsDepartureFillTheHalfHoursBetween) {
    const LiveAircraft& a = live();
    ASSERT_TRUE(lf_addRealOption(1, a, false, {1, 20}, false));
    ASSERT_EQ(a1().options.size(), 1U);
    EXPECT_EQ(a1().options[0].cs, "SWR12");
    EXPECT_EQ(a1().options[0].reg, "HB-JLA");
    EXPECT_EQ(a1().options[0].real, 1);
    // This stamp is where the gap starts at the next learning: from 20 to 23 the half-hours 21 and
    // 22 are filled in.
    EXPECT_EQ(a1().realKeys.at(a.key).stamp, (DaySlot{1, 20}));
    // Leaving at 11:30.
    EXPECT_TRUE(lf_addRealOption(1, a, true, {1, 23}, true));
    ASSERT_EQ(a1().options.size(), 1U);
    EXPECT_THAT(slotsOf(a1().options[0]), ElementsAre(20, 21, 22, 23));
    EXPECT_FALSE(a1().realKeys.contains(a.key)) << "forgotten when it left";
    // Both counters rise once per successful call, not once per half-hour: four bits were set by
    // two calls.
    EXPECT_EQ(g_learnedUpdates, 2);
    EXPECT_EQ(g_mainWindow.standUpdates.load(), 2);
}

struct GapCase {
    std::string name;
    DaySlot first;
    DaySlot second;
    std::vector<int> slots;
};

class GapFillingTest : public StandLearningTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(GapFillingTest, Fills) {
    const GapCase& c = GetParam();
    const LiveAircraft& a = live();
    ASSERT_TRUE(lf_addRealOption(1, a, false, c.first, false));
    ASSERT_TRUE(lf_addRealOption(1, a, true, c.second, false));
    ASSERT_EQ(a1().options.size(), 1U);
    EXPECT_EQ(slotsOf(a1().options[0]), c.slots);
    // The conditional reads as (more than two slots, or second slot 21) ? second : first. With 20
    // and 26 the result has two slots and the stamp stays at 20. With 20 and 21 there are also two
    // slots, but nothing lies between them, so the stamp moves to 21.
    EXPECT_EQ(a1().realKeys.at(a.key).stamp, c.slots.size() > 2 || c.second.slot == 21 ? c.second : c.first)
        << "the last learning moves on only where the gap was filled";
}

// The limit lies between a distance of five and one of six. At six the second half-hour is still
// learned and the call still returns true, but 21 to 25 stay empty.
INSTANTIATE_TEST_SUITE_P(Cases, GapFillingTest,
                         ::testing::Values(GapCase{"SameDay", {1, 20}, {1, 23}, {20, 21, 22, 23}},
                                           GapCase{
                                               "FiveHalfHours", {1, 20}, {1, 25}, {20, 21, 22, 23, 24, 25}},
                                           GapCase{"SixIsNotFilled", {1, 20}, {1, 26}, {20, 26}},
                                           GapCase{"NextHalfHour", {1, 20}, {1, 21}, {20, 21}}),
                         CaseName());

TEST_F(StandLearningTest, AGapAcrossMidnightFillsTheEndOfYesterdayAndTheStartOfToday) {
    const LiveAircraft& a = live();
    ASSERT_TRUE(lf_addRealOption(1, a, false, {1, 46}, false));  // Monday's option M
    ASSERT_TRUE(lf_addRealOption(1, a, false, {2, 30}, false));  // a learned Tuesday option O
    // Puts the last learning back at Monday's 46 on the option with ordinal 1, whatever the
    // Tuesday call left there. From 46 to 1 of the next day is three half-hours (47, 0, 1), short
    // enough to be filled.
    a1().realKeys[a.key] = {{1, 46}, 1};
    ASSERT_TRUE(lf_addRealOption(1, a, true, {2, 1}, false));
    ASSERT_EQ(a1().options.size(), 3U);
    EXPECT_THAT(slotsOf(a1().options[0]), ElementsAre(46, 47)) << "M";
    // The existing Tuesday option gets just the current half-hour 1. The filled start of the day,
    // 0 and 1, goes into a new option, so half-hour 1 ends up in both.
    EXPECT_THAT(slotsOf(a1().options[1]), ElementsAre(1, 30)) << "O";
    EXPECT_THAT(slotsOf(a1().options[2]), ElementsAre(0, 1)) << "N, the new Tuesday option";
    EXPECT_EQ(a1().options[2].day, 2);
    EXPECT_EQ(a1().options[0].cs, "SWR12");
    EXPECT_EQ(a1().realKeys.at(a.key).stamp, (DaySlot{2, 1}));
    EXPECT_EQ(a1().realKeys.at(a.key).ordinal, 3);
}

TEST_F(StandLearningTest, WhatRealLearningLeavesAlone) {
    const LiveAircraft& a = live();
    addOption(a1(), opt({20}).reg("HB-JLA").callsign("SWR12"));  // read from a file
    EXPECT_FALSE(lf_addRealOption(1, a, false, {1, 21}, false));
    EXPECT_THAT(slotsOf(a1().options[0]), ElementsAre(20)) << "an option of a file is never changed";
    // With the file mark gone, the call that was refused two lines above succeeds, so the mark
    // alone kept the option as it was.
    a1().options[0].fromFile = 0;
    EXPECT_TRUE(lf_addRealOption(1, a, false, {1, 21}, false));
    EXPECT_FALSE(lf_addRealOption(1, a, false, {1, 21}, false)) << "the half-hour is known already";
    a1().realKeys[a.key] = {{1, 21}, 1};
    // A false result means that no half-hour was added, not that nothing changed: the key entry is
    // erased before or despite it.
    EXPECT_FALSE(lf_addRealOption(1, a, false, {1, 21}, true));
    EXPECT_FALSE(a1().realKeys.contains(a.key)) << "forgotten all the same";

    EXPECT_FALSE(lf_addRealOption(7, a, false, {1, 22}, false)) << "no such stand";
    EXPECT_FALSE(lf_addRealOption(1, live("SWR13", ""), false, {1, 22}, false)) << "no registration";
    EXPECT_FALSE(lf_addRealOption(1, live("", "HB-JLB"), false, {1, 22}, false)) << "no callsign";
    EXPECT_FALSE(lf_addRealOption(1, a, false, {1, 48}, false));
    const std::vector<std::string> lines = logLines();
    // The search covers the whole log and compares just the start of a line, so other lines and
    // the rest of the message may vary.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("===> Add real option exception, hh_now: 48, ");
    }));
}

class SoftLearningTest : public StandLearningTest {
  protected:
    void SetUp() override {
        StandLearningTest::SetUp();
        g_softLearningAllowed = true;
        setParkAirport("KSEA");
        // Airborne, low, near the airport, with no stand.
        m_index = g_liveAircraft.size();
        LiveAircraft& a = live("DAL7", "N123DA");
        // A hundredth of a degree of latitude is about 0.6 nm, well inside the 5 nm limit.
        a.lat = kParkAirportAt.latitude + 0.01;
        a.lon = kParkAirportAt.longitude;
        a.agl = 1500.0;
    }
    LiveAircraft& departing() { return g_liveAircraft[m_index]; }
    std::size_t m_index = 0;
};

TEST_F(SoftLearningTest, ADepartingAircraftIsLearnedAtAChosenStandOncePerThreeHalfHours) {
    lf_learnDepartureStand(departing(), false);
    // Either stand may be chosen, so the test counts the options of both and then follows the one
    // that got it.
    ASSERT_EQ(a1().options.size() + g_stands[1].options.size(), 1U);
    const Stand& learned = a1().options.empty() ? g_stands[1] : a1();
    EXPECT_EQ(learned.options[0].real, 0);
    EXPECT_TRUE(learned.softKeys.contains(departing().key));
    EXPECT_THAT(g_lastLearned, ElementsAre(std::pair<AircraftKey, std::int32_t>{departing().key, 20}));

    // The same half-hour again: nothing. Learned softly at this stand, it comes back to it later.
    lf_learnDepartureStand(departing(), false);
    EXPECT_EQ(learned.options[0].hh.count(), 1U);
    // Half-hour 21 is one after the last learning, yet it is learned: the softKeys entry leads the
    // aircraft back to its stand without the wait that a new learning has.
    setNow(1, 21);
    lf_learnDepartureStand(departing(), false);
    EXPECT_THAT(slotsOf(learned.options[0]), ElementsAre(20, 21));
}

TEST_F(SoftLearningTest, TheIntervalKeepsANewSoftLearningOutForTwoHalfHours) {
    g_lastLearned.emplace_back(departing().key, 19);
    lf_learnDepartureStand(departing(), false);
    EXPECT_TRUE(a1().options.empty() && g_stands[1].options.empty()) << "learned at 19, now 20";
    // 22 - 19 = 3 ends the wait. The refused attempt at 20 must not restart it, or 22 would be two
    // half-hours on and still too early.
    setNow(1, 22);
    lf_learnDepartureStand(departing(), false);
    EXPECT_EQ(a1().options.size() + g_stands[1].options.size(), 1U) << "three half-hours later";

    EXPECT_FALSE(lf_checkLearnInterval({1, 23}, departing().key, false));
    // The third argument lifts the interval: the same key and time are refused without it.
    EXPECT_TRUE(lf_checkLearnInterval({1, 23}, departing().key, true));
    EXPECT_TRUE(lf_checkLearnInterval({2, 0}, 77, false)) << "a key not seen yet";
}

TEST_F(SoftLearningTest, ConditionsOfSoftLearning) {
    // Expects both stands to be empty, so it can be used just until an option is added below. Each
    // condition is restored before the next is broken, so that one cause at a time is tested.
    const auto tryLearn = [&](const char* why) {
        lf_learnDepartureStand(departing(), false);
        EXPECT_TRUE(a1().options.empty() && g_stands[1].options.empty()) << why;
    };
    LEARN_SOFT.set(false);
    tryLearn("LEARN_SOFT off");
    LEARN_SOFT.set(true);
    g_softLearningAllowed = false;
    tryLearn("not allowed at this airport");
    g_softLearningAllowed = true;
    departing().agl = 2600.0;
    tryLearn("high in the air");
    departing().agl = 1500.0;
    departing().standId = 2;
    tryLearn("it has a stand");
    departing().standId = 0;
    // Together with the 0.01 from the set-up this makes 0.11 degrees, about 6.6 nm.
    departing().lat += 0.1;
    tryLearn("more than 5 nm away");
    departing().lat -= 0.1;
    // A real option of the same registration at 21 stops soft learning at 20, since the aircraft
    // is then known to use that stand.
    addOption(g_stands[1], opt({21}).reg("N123DA").callsign("DAL7"));
    lf_learnDepartureStand(departing(), false);
    EXPECT_TRUE(a1().options.empty() && g_stands[1].options.size() == 1U)
        << "really seen at a stand in the next half-hour";
    g_stands[1].options.clear();
    setNow(1, 23);  // the attempt above noted the half-hour: the interval runs from it
    lf_learnDepartureStand(departing(), false);
    EXPECT_EQ(a1().options.size() + g_stands[1].options.size(), 1U);
}

TEST_F(StandLearningTest, CoupledCallsignsComeFromAnOptionOfItsCallsignAroundNow) {
    addOption(a1(), opt({10}).of("SWR", "A320").callsign("SWR12", "SWR13"));
    // From 20 to 33 is 13 half-hours: outside the 10 of the A320, inside the 14 of the B744. The
    // callsign searched for is the second of the pair, so both are compared.
    addOption(a1(), opt({33}).of("SWR", "B744").callsign("SWR20", "SWR21"));
    LiveAircraft& large = live("SWR12_");
    lf_searchForCoupledCsAroundThisTime({1, 20}, large);
    EXPECT_EQ(large.coupledCs1, "SWR12");
    EXPECT_EQ(large.coupledCs2, "SWR13") << "slot 10 lies within 10 of 20";

    LiveAircraft& heavy = live("SWR21", "HB-JMA", "B744");
    // The width of the window follows from the category, so this has to hold before the search
    // means anything.
    ASSERT_EQ(heavy.category, kCategoryHeavy);
    lf_searchForCoupledCsAroundThisTime({1, 20}, heavy);
    EXPECT_EQ(heavy.coupledCs2, "SWR21") << "slot 33 within the 14 of a Heavy";
    LiveAircraft& notHeavy = live("SWR21", "HB-JMB", "A320");
    lf_searchForCoupledCsAroundThisTime({1, 20}, notHeavy);
    EXPECT_TRUE(notHeavy.coupledCs1.empty()) << "not within 10";
    // The half-hour matches exactly here, so the day alone keeps the option out.
    lf_searchForCoupledCsAroundThisTime({2, 33}, notHeavy);
    EXPECT_TRUE(notHeavy.coupledCs1.empty()) << "another day";
}

}  // namespace
}  // namespace orv::test
