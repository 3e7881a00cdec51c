// Live and static aircraft on the park airport's stands: parked half-hours and average fits, the live
// aircraft that stay, max park, the static twin of a live aircraft, the reserved stand and the flush.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parking_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;

// Checks how long aircraft have been parked and which ones have to leave the stands. The first
// group tests the half-hour arithmetic between two points of the week. The others fill the global
// lists of live and static aircraft, call one rule and see which aircraft ended up in the state
// Removing; the rules mark aircraft and leave them in the lists, except that flushing also drops
// static aircraft still queued for creation. A day slot is a weekday, 1 for Monday to 7 for
// Sunday, with a half-hour from 0 to 47.
struct HalfHoursCase {
    std::string name;
    DaySlot arrival;
    DaySlot now;
    std::int32_t parked;
    std::int32_t since;
};

class ParkedHalfHoursTest : public ::testing::TestWithParam<HalfHoursCase> {};

// The two functions differ only when the arrival lies later in the week than now:
// lf_halfHoursSince goes round the week of 336 half-hours, while lf_parkedHalfHours gives 0 except
// from Sunday to Monday.
TEST_P(ParkedHalfHoursTest, Counts) {
    const HalfHoursCase& c = GetParam();
    EXPECT_EQ(lf_parkedHalfHours(c.arrival, c.now), c.parked);
    EXPECT_EQ(lf_halfHoursSince(c.arrival, c.now), c.since);
}

// Sunday 40 to Monday 2 is 48 - 40 + 2 = 10 for both functions, and Wednesday 10 to Thursday 14 is
// 48 + 4 = 52. Monday 5 seen from Monday 3 is 0 parked but 336 - 2 = 334 since. Sunday to Tuesday
// is 96 since, yet 0 parked, because only the step to Monday is bridged.
INSTANTIATE_TEST_SUITE_P(Cases, ParkedHalfHoursTest,
                         ::testing::Values(HalfHoursCase{"SundayToMonday", {7, 40}, {1, 2}, 10, 10},
                                           HalfHoursCase{"NextDay", {3, 10}, {4, 14}, 52, 52},
                                           HalfHoursCase{"SameHalfHour", {2, 5}, {2, 5}, 0, 0},
                                           HalfHoursCase{"LaterTheSameDay", {1, 5}, {1, 3}, 0, 334},
                                           HalfHoursCase{"LaterInTheWeek", {2, 5}, {1, 5}, 0, 288},
                                           HalfHoursCase{"SundayAfterMonday", {1, 5}, {7, 5}, 288, 288},
                                           HalfHoursCase{"SundayBeforeTuesday", {7, 5}, {2, 5}, 0, 96}),
                         CaseName());

// Six stands, B1 to B6, 100 m apart. Stand numbers start at 1 and g_stands at 0, so stand 2 is
// g_stands[1] and has the id B2.
class LiveAndStaticTest : public ParkingTest {
  protected:
    void SetUp() override {
        ParkingTest::SetUp();
        for (int i = 1; i <= 6; ++i) {
            addStand(fmt::format("B{}", i), gf_metresFromAirport(0, 100.0 * i), 25);
        }
    }
    // Lists the live aircraft first and then the static ones, each in list order, which the
    // ElementsAre checks rely on.
    static std::vector<std::string> removed() {
        std::vector<std::string> out;
        for (const LiveAircraft& a : g_liveAircraft) {
            if (a.inState(StaticState::Removing)) {
                out.push_back(a.callsign);
            }
        }
        for (const StaticAircraft& a : g_staticAircraft) {
            if (a.state == static_cast<std::int32_t>(StaticState::Removing)) {
                out.push_back(a.callsign);
            }
        }
        return out;
    }
    // One minute in units of 100 nanoseconds: 60 x 10,000,000.
    static constexpr std::int64_t kMinute = 600'000'000;
};

// The average fit is the mean parked time in hours plus half an hour. Aircraft still queued for
// creation and live ones not parked are left out of the count and of the mean.
TEST_F(LiveAndStaticTest, CountsAndAverageFits) {
    setNow(3, 20);
    addLive("SWR1", 100001, 1, kPhaseParked).arrival = {3, 17};
    addLive("SWR2", 100002, 2, kPhaseParked).arrival = {3, 15};
    addLive("SWR3", 100003, 3, kPhaseTaxi).arrival = {3, 0};
    addLive("SWR4", 100004, 4, kPhaseParked).state = static_cast<std::int32_t>(StaticState::CreationQueued);
    // Clears what the setup recorded, so the repaint counts below start from zero.
    m_shell.clear();
    EXPECT_EQ(gf_countParkedLive(true), 2);
    EXPECT_FLOAT_EQ(g_mainWindow.liveAverageFit.load(), 2.5F) << "(3 + 5) / 4 + 0.5";
    EXPECT_EQ(m_shell.repaints(PanelStrip::park), 1);
    EXPECT_EQ(gf_countParkedLive(true), 2);
    EXPECT_EQ(m_shell.repaints(PanelStrip::park), 1) << "unchanged: no repaint";

    addStatic("KLM1*", g_stands[4], "KLM", "A320", {4, 0});  // later than now: 0 half-hours
    addStatic("KLM2*", g_stands[5], "KLM", "A320", {3, 19}, StaticState::Removing);
    addStatic("KLM3*", g_stands[5], "KLM", "A320", {3, 0}, StaticState::CreationQueued);
    // KLM1* and KLM2* count and KLM3* does not: an aircraft being removed is still there, a queued
    // one is not yet. The mean is (0 + 1) / 2 half-hours, which gives 0.25 + 0.5 = 0.75 hours.
    EXPECT_EQ(gf_countParkedStatic(true), 2);
    EXPECT_FLOAT_EQ(g_mainWindow.staticAverageFit.load(), 0.75F);
    WEEK.set(true);
    // Twenty half-hours parked would raise the average to (20 + 1) / 4 + 0.5 = 5.75 if it were
    // computed again.
    g_staticAircraft[0].arrival = {3, 0};
    EXPECT_EQ(gf_countParkedStatic(true), 2);
    EXPECT_FLOAT_EQ(g_mainWindow.staticAverageFit.load(), 0.75F) << "WEEK: the static fit stays as it was";
    g_staticAircraft.clear();
    WEEK.set(false);
    EXPECT_EQ(gf_countParkedStatic(true), 0);
    // With nobody parked the average is 0, without the extra half hour.
    EXPECT_FLOAT_EQ(g_mainWindow.staticAverageFit.load(), 0.0F);
}

// A parked live aircraft that is no longer reported keeps its stand for 90 minutes as an A320 and
// for 180 as a B744. Past that it is marked for removal and is not collected.
TEST_F(LiveAndStaticTest, LiveStayersStayWhileReportedAndUpTo90MinutesAfter) {
    const std::int64_t now = gf_clockHundredNs();
    struct Parked {
        const char* callsign;
        const char* type;
        std::int64_t minutesAgo;
        bool reported;
    };
    AircraftKey key = 100001;
    std::int32_t standNumber = 1;
    for (const Parked& p : {Parked{"REP", "A320", 5000, true}, Parked{"M90", "A320", 90, false},
                            Parked{"M91", "A320", 91, false}, Parked{"H180", "B744", 180, false},
                            Parked{"H181", "B744", 181, false}}) {
        LiveAircraft& live = addLive(p.callsign, key++, standNumber++, kPhaseParked, p.type);
        // Half a minute extra puts each age between two whole minutes, so small clock differences
        // do not matter: 90.5 minutes still count as 90.
        live.parkedSince = now - p.minutesAgo * kMinute - kMinute / 2;
        live.atStand = p.reported;
    }
    // Not parked, so it is neither collected as a stayer nor removed.
    addLive("TAXI", key, 0, kPhaseToStand);
    lf_collectLiveStayers();
    std::vector<std::pair<std::string, std::int32_t>> stayers;
    for (const LiveStayer& s : g_liveStayers) {
        stayers.emplace_back(s.callsign, s.minutes);
    }
    // REP has been parked for 5000 minutes, but as long as it is reported its time counts as 0.
    EXPECT_THAT(stayers, ElementsAre(std::pair<std::string, std::int32_t>{"REP", 0},
                                     std::pair<std::string, std::int32_t>{"M90", 90},
                                     std::pair<std::string, std::int32_t>{"H180", 180}));
    EXPECT_THAT(removed(), ElementsAre("M91", "H181"));
}

// Ten live aircraft and one to come exceed the limit of 10, so the longest parked live one goes.
// The static rule runs in the same call and marks one aircraft, even though three are there.
TEST_F(LiveAndStaticTest, MaxParkRemovesTheLongestParkedLiveAndTheEarliestStatic) {
    const std::int64_t now = gf_clockHundredNs();
    g_mainWindow.maxPark.store(10);
    for (int i = 0; i < 10; ++i) {
        LiveAircraft& live =
            addLive(fmt::format("L{}", i), 100001 + static_cast<AircraftKey>(i), 1, kPhaseParked);
        // L6 is given 50 minutes out of turn, so neither the first nor the last of the list is the
        // right answer.
        live.parkedSince = now - (i == 6 ? 50 : i) * kMinute;
    }
    addStatic("S1*", g_stands[1], "KLM", "A320", {1, 5});
    addStatic("S2*", g_stands[2], "KLM", "A320", {7, 46});
    addStatic("S3*", g_stands[3], "KLM", "A320", {1, 1});
    // The removal message is checked below, so logging is switched on first.
    LOG.set(true);
    gf_enforceMaxPark(1);
    EXPECT_THAT(removed(), ElementsAre("L6", "S2*")) << "Sunday 46 arrived before Monday 1";
    EXPECT_TRUE(logHas("B1: L6       max park exceeded, removed"));
    std::vector<std::string> order;
    for (const StaticAircraft& a : g_staticAircraft) {
        order.push_back(a.callsign);
    }
    EXPECT_THAT(order, ElementsAre("S1*", "S3*", "S2*")) << "latest arrival first, kept so";
}

// Live aircraft are weighed against the limit on their own, static ones together with the live.
// With one to come that is 2 + 1 = 3 of 3 for the live and 2 + 1 + 1 = 4 of 3 with the static.
TEST_F(LiveAndStaticTest, MaxParkWithInitialLoadOnlyOrNothingToSpare) {
    g_mainWindow.maxPark.store(3);
    addLive("L1", 100001, 1, kPhaseParked);
    addLive("L2", 100002, 2, kPhaseParked);
    addStatic("S1*", g_stands[3], "KLM", "A320", {1, 5});
    gf_enforceMaxPark(0);
    EXPECT_TRUE(removed().empty()) << "3 of 3";
    gf_enforceMaxPark(1);
    EXPECT_THAT(removed(), ElementsAre("S1*")) << "the live ones fit; with the new one the static does not";

    INITIAL_LOAD_ONLY.set(true);
    // Two live aircraft against a limit of 1 would lose one, were INITIAL_LOAD_ONLY not set.
    g_mainWindow.maxPark.store(1);
    addStatic("S2*", g_stands[4], "KLM", "A320", {1, 5});
    gf_enforceMaxPark(0);
    EXPECT_THAT(removed(), ElementsAre("S1*", "S2*"))
        << "no live aircraft removed; the static rule still runs";
}

// The static twin has the callsign of the live aircraft with an asterisk added, or else the same
// registration. Nothing happens while the live aircraft is in the air.
TEST_F(LiveAndStaticTest, TheStaticTwinOfALiveAircraftGoesOnceItIsOnTheGround) {
    addStatic("SWR1*", g_stands[0], "SWR", "A320", {1, 5}, StaticState::CreationQueued);
    addStatic("SWR1*", g_stands[1], "SWR", "A320");
    StaticAircraft& byReg = addStatic("EZY9*", g_stands[2], "EZY", "A320");
    byReg.registration = "HB-JXA";
    LiveAircraft& live = addLive("SWR1", 100001, 0, kPhaseTaxi);
    live.onGround = false;
    gf_removeStaticTwinOfLive(live);
    EXPECT_TRUE(removed().empty()) << "airborne";
    live.onGround = true;
    gf_removeStaticTwinOfLive(live);
    EXPECT_THAT(removed(), ElementsAre("SWR1*")) << "the one in the simulator, the queued one passed over";
    // Both have the same callsign; index 1 is the one already in the simulator.
    EXPECT_EQ(g_staticAircraft[1].state, static_cast<std::int32_t>(StaticState::Removing));

    LiveAircraft& other = addLive("XYZ1", 100002, 0, kPhaseTaxi, "A320", "HB-JXA");
    gf_removeStaticTwinOfLive(other);
    EXPECT_EQ(byReg.state, static_cast<std::int32_t>(StaticState::Removing)) << "by its registration";
    LiveAircraft& noReg = addLive("XYZ2", 100003, 0, kPhaseTaxi);
    StaticAircraft& empty = addStatic("OTHER*", g_stands[3], "EZY", "A320");
    gf_removeStaticTwinOfLive(noReg);
    EXPECT_EQ(empty.state, static_cast<std::int32_t>(StaticState::InSim))
        << "an empty registration matches none";
}

// Each call clears one aircraft from the reserved stand and prefers a static one. The queued S1*
// is passed over, so S2* goes first, and the live L1 goes in the second call, when no other static
// aircraft is left to take.
TEST_F(LiveAndStaticTest, TheReservedStandIsClearedOfAStaticElseALiveAircraft) {
    g_reservedStand.set("B2");
    addLive("L1", 100001, 2, kPhaseParked);
    addStatic("S1*", g_stands[1], "KLM", "A320", {1, 5}, StaticState::CreationQueued);
    addStatic("S2*", g_stands[1]);
    gf_clearReservedStand();
    EXPECT_THAT(removed(), ElementsAre("S2*"));
    gf_clearReservedStand();
    EXPECT_THAT(removed(), ElementsAre("L1", "S2*"));
    g_reservedStand.set("X9");
    addLive("L2", 100002, 2, kPhaseParked);
    gf_clearReservedStand();
    EXPECT_THAT(removed(), ElementsAre("L1", "S2*")) << "no stand of that id: nothing removed";
}

// What happens depends on how far the aircraft has come. IN* is sent for removal and GOING* is
// already on its way. SENT* cannot be recalled and is flagged to go once created. The two with a
// request still in the queue vanish together with that request.
TEST_F(LiveAndStaticTest, FlushingRemovesEveryStaticAircraftOnce) {
    addStatic("IN*", g_stands[0]);
    addStatic("QUEUED*", g_stands[1], "KLM", "A320", {1, 5}, StaticState::CreationQueued);
    addStatic("SENT*", g_stands[2], "KLM", "A320", {1, 5}, StaticState::CreationQueued);
    addStatic("GOING*", g_stands[3], "KLM", "A320", {1, 5}, StaticState::Removing);
    addStatic("QUEUED2*", g_stands[4], "KLM", "A320", {1, 5}, StaticState::CreationQueued);
    // SENT* is queued by its state but gets no request here, which stands for a creation already
    // handed over.
    for (const char* callsign : {"QUEUED*", "QUEUED2*"}) {
        CreateRequest create;
        create.callsign = callsign;
        // The keys are the places in the order of adding, 2 and 5. The comparison goes through
        // std::string because comparing two const char* would compare addresses.
        create.key = callsign == std::string("QUEUED*") ? 2 : 5;
        g_staticCreateQueue.push_back(create);
    }
    gf_removeAllStatic();
    std::vector<std::string> left;
    for (const StaticAircraft& a : g_staticAircraft) {
        left.push_back(fmt::format("{} {}{}", a.callsign, a.state, a.removeWhenCreated ? " later" : ""));
    }
    // Sorted, so that the check does not depend on the order the flush leaves behind.
    std::sort(left.begin(), left.end());
    EXPECT_THAT(left, ElementsAre("GOING* 4", "IN* 4", "SENT* 1 later"));
    EXPECT_TRUE(g_staticCreateQueue.empty());
    // One entry only: GOING* must not be queued for removal a second time.
    EXPECT_THAT(g_removalQueue, ElementsAre(5001U));
}

}  // namespace
}  // namespace orv::test
