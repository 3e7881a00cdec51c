// The static parking calculation: the wanted count, the passes back through the half-hours, the rules that
// keep an option out, and the order of the requests.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parking_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;

// Checks how the calculation chooses parked aircraft from the options of the stands. It works out
// a wanted count, then goes back from the current half-hour one pass at a time, through real
// options first and soft ones if these leave room and are allowed. It stops once enough are found
// or the maximum fit is reached, and leaves its plan in g_parkRequests, with the oldest finds
// first. The stands carry the state of a run: selected, blocked, nextToSelected, and ordinal 0 for
// options that were ruled out.
struct WantedCase {
    std::string name;
    std::int32_t stands;
    std::int32_t parkingPercentage;
    std::int32_t customPercentage;
    std::int32_t customMaxPark;
    std::int32_t wanted;
    std::int32_t shownPercent;
};

class WantedCountTest : public ParkingTest, public ::testing::WithParamInterface<WantedCase> {};

// The function also writes the count and the percentage to the main window. The percentage shown
// is the one in force, and it is worked out anew from the count when the maximum lowers that.
TEST_P(WantedCountTest, Counts) {
    const WantedCase& c = GetParam();
    for (std::int32_t i = 0; i < c.stands; ++i) {
        addStand(fmt::format("S{}", i + 1), gf_metresFromAirport(0, 100.0 * i), 20);
    }
    parking_percentage.set(c.parkingPercentage);
    CUSTOM_PARKING_PERCENTAGE.set(c.customPercentage);
    CUSTOM_MAX_PARK.set(c.customMaxPark);
    EXPECT_EQ(gf_wantedStaticCount(), c.wanted);
    EXPECT_EQ(g_mainWindow.maxPark.load(), c.wanted);
    EXPECT_EQ(g_mainWindow.maxParkPercent.load(), c.shownPercent);
}

// For the custom values -1 means not set. The share is rounded to the nearest count, halves up: 3
// at 30% is 0.9 and gives 1, 10 at 25% is 2.5 and gives 3. Without a custom 0 at least one is
// wanted, even with no stands. A maximum can just lower the count: 5 of 40 is 12.5%, shown as 13,
// while 20 leaves the 12 alone.
INSTANTIATE_TEST_SUITE_P(Cases, WantedCountTest,
                         ::testing::Values(WantedCase{"NoStands", 0, 30, -1, -1, 1, 30},
                                           WantedCase{"OneStandAt80", 1, 80, -1, -1, 1, 80},
                                           WantedCase{"ThreeAt30", 3, 30, -1, -1, 1, 30},
                                           WantedCase{"ThreeAt50", 3, 50, -1, -1, 2, 50},
                                           WantedCase{"FourAt30", 4, 30, -1, -1, 1, 30},
                                           WantedCase{"TenAt25HalfRoundsUp", 10, 25, -1, -1, 3, 25},
                                           WantedCase{"CustomPercentage", 10, 30, 80, -1, 8, 80},
                                           WantedCase{"CustomPercentageZero", 10, 30, 0, -1, 0, 0},
                                           WantedCase{"CustomMaxPark", 40, 30, -1, 5, 5, 13},
                                           WantedCase{"CustomMaxParkAboveTheCount", 40, 30, -1, 20, 12, 30},
                                           WantedCase{"CustomMaxParkZero", 10, 30, -1, 0, 0, 0}),
                         CaseName());

// Twelve stands 100 m apart in a row, none neighbours of another unless a test says so.
class StaticParkingTest : public ParkingTest {
  protected:
    void SetUp() override {
        ParkingTest::SetUp();
        for (int i = 1; i <= 12; ++i) {
            addStand(fmt::format("S{}", i), gf_metresFromAirport(0, 100.0 * i), 25);
        }
        // Four of twelve.
        CUSTOM_PARKING_PERCENTAGE.set(34);
    }
    // Turns a stand number into an index, which works because S1 to S12 are added first and in
    // order.
    static Stand& stand(int number) { return g_stands[static_cast<std::size_t>(number - 1)]; }
    // Keeps the order of the requests, so a comparison with it checks the sorting as well as the
    // values.
    static std::vector<std::int32_t> offsets() {
        std::vector<std::int32_t> out;
        for (const ParkRequest& request : g_parkRequests) {
            out.push_back(request.offset);
        }
        return out;
    }
};

TEST_F(StaticParkingTest, PassesGoBackHalfHourByHalfHourIntoSunday) {
    setNow(1, 0);
    // The passes run 0 of Monday, then 47, 46, 45 and 44 of Sunday. The fourth aircraft turns up
    // in pass 4 and ends the search, as 34% of twelve stands is 4.
    addOption(stand(3), opt({44}).on(7).callsign("DLH4"));
    addOption(stand(4), opt({0}).callsign("DLH1"));
    addOption(stand(5), opt({45}).on(7).callsign("DLH3"));
    addOption(stand(6), opt({47}).on(7).callsign("DLH2"));
    addOption(stand(7), opt({1}).callsign("DLH9"));  // later than now: never
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S3", "S5", "S6", "S4"));
    EXPECT_THAT(offsets(), ElementsAre(4, 3, 1, 0)) << "largest offset first: the creation starts at 0";
    // Hours in the log count the half-hour itself: pass 4 means five half-hours, 2.5 hours, and
    // half-hour 0 shows as 0.5.
    EXPECT_TRUE(logHas("4 real positions found, Max fit=24 hours, day 1, hh:0 or 0.5 hrs fit: 2.5 hour"));
    EXPECT_TRUE(logHas("4 positions (33% vs wanted 30%, with Max fit=24 hours)"));
    EXPECT_EQ(g_lastRealPass, 4);
    // Stays at -1 because the real options gave enough and no soft pass was made.
    EXPECT_EQ(g_lastSoftPass, -1);
    EXPECT_TRUE(g_parkingControlsLocked.load());
    EXPECT_TRUE(std::all_of(g_parkRequests.begin(), g_parkRequests.end(),
                            [](const ParkRequest& r) { return r.nextHalfHour; }));
}

TEST_F(StaticParkingTest, MaxFitAndWeekWidenOrNarrowTheSearch) {
    setNow(1, 10);
    addOption(stand(1), opt({10}));
    addOption(stand(2), opt({8}));
    addOption(stand(3), opt({10}).on(2));
    // Zero still allows pass 0, the current half-hour, hence the 0.5 hours in the log. S2 would
    // need pass 2.
    MAX_FIT.set(0);
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S1"));
    EXPECT_TRUE(logHas("1 positions (8% vs wanted 30%, with Max fit=0.5 hours)"));
    EXPECT_EQ(g_lastRealPass, 0);

    WEEK.set(true);
    // A second run starts afresh: S1 is requested again although the first run had already
    // selected it.
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S1", "S3")) << "any weekday in the current half-hour";
    EXPECT_TRUE(logHas("2 real positions found, Max fit=0.5 hours, week, hh:10 or 5.5 hrs fit: 0.5 hour"));
}

TEST_F(StaticParkingTest, NothingToParkUnlocksTheControls) {
    gf_calculateStaticParking();
    EXPECT_TRUE(g_parkRequests.empty());
    EXPECT_TRUE(logHas("no parking positions found"));
    EXPECT_FALSE(g_parkingControlsLocked.load());
    // The passes count from 0, so 47 is the last of the 48 that make up 24 hours.
    EXPECT_EQ(g_lastRealPass, 47) << "every pass ran";

    g_stands.clear();
    gf_calculateStaticParking();
    EXPECT_EQ(g_mainWindow.maxPark.load(), 1) << "no stands: one is wanted all the same";
}

TEST_F(StaticParkingTest, ACallsignReportedLiveKeepsItsOptionOut) {
    addOption(stand(1), opt({20}).callsign("SWR12"));
    addOption(stand(1), opt({19}).callsign("SWR14"));
    addOption(stand(2), opt({20}).callsign("EZY1", "EZY2"));
    addOption(stand(3), opt({20}).callsign("BAW7"));
    // This has to come before the callsigns are offered, since it opens their collection, and the
    // calculation afterwards uses them and closes it.
    lf_startStaticParking(true);
    EXPECT_EQ(statusText(), "Calculating static parked aircraft ...");
    EXPECT_TRUE(g_parkingControlsLocked.load());
    g_renewalCallsigns.offer("SWR12_");
    g_renewalCallsigns.offer("EZY2");
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S1", "S3"));
    // The first option falls out in pass 0, and with fewer than four found the search goes on to
    // 19 in pass 1. An option that is ruled out does not rule out its stand.
    EXPECT_EQ(g_parkRequests.front().callsign, "SWR14") << "the stand took its other option a pass later";
    EXPECT_EQ(stand(1).options[0].ordinal, 0);
    EXPECT_EQ(stand(2).options[0].ordinal, 0) << "its coupled callsign is live";
    EXPECT_FALSE(g_renewalCallsigns.collecting());
}

TEST_F(StaticParkingTest, OneAircraftIsPlannedOnceAndNeighboursNeverBoth) {
    addOption(stand(1), opt({20}).reg("D-AIZA").callsign("DLH1"));
    addOption(stand(2), opt({20}).reg("D-AIZA").callsign("DLH2"));  // the same aircraft elsewhere
    addOption(stand(3), opt({20}).callsign("DLH3"));
    addOption(stand(4), opt({20}).callsign("DLH4"));
    addOption(stand(4), opt({18}).callsign("DLH5"));
    addOption(stand(5), opt({20}).callsign("DLH1"));  // the callsign of a planned aircraft
    makeNeighbours({{3, 4}});
    // Six are wanted but just five stands have options, so what is missing below was kept out by
    // the rules and not by the count.
    CUSTOM_PARKING_PERCENTAGE.set(50);
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S1", "S3"));
    EXPECT_EQ(stand(2).options[0].ordinal, 0);
    EXPECT_EQ(stand(5).options[0].ordinal, 0);
    // S3 comes first in the list and takes its place, so S4 is barred for the rest of the run, its
    // option at 18 included.
    EXPECT_TRUE(stand(4).nextToSelected);
    EXPECT_FALSE(stand(4).selected);
}

TEST_F(StaticParkingTest, AStaticAircraftNextDoorKeepsOutWhatWouldTouchItsWings) {
    // S20 lies 40 m from S4: a B744 there and an A320 here would meet (32.2 + 17.9 m), a C172 not.
    Stand& next = addStand("S20", gf_metresFromAirport(0, 440), 25);
    // The two have to be linked as neighbours for this case. 32.2 + 17.9 = 50.1 m is more than the
    // 40 m between them, so the A320 is refused in pass 0 and the C172 fits in pass 1.
    makeNeighbours({{4, next.number}});
    addStatic("KLM1*", next, "KLM", "B744");
    addOption(stand(4), opt({20}).callsign("DLH1"));
    addOption(stand(4), opt({19}).of("SWR", "C172").callsign("SWR9"));
    gf_calculateStaticParking();
    ASSERT_EQ(g_parkRequests.size(), 1U);
    EXPECT_EQ(g_parkRequests.front().type, "C172");
    EXPECT_EQ(g_parkRequests.front().offset, 1);

    // The B744 is still on the list but no longer counts as standing there. The A320 is taken in
    // pass 0, and the stand does not take the C172 as well.
    g_staticAircraft.front().state = static_cast<std::int32_t>(StaticState::CreationQueued);
    gf_calculateStaticParking();
    ASSERT_EQ(g_parkRequests.size(), 1U);
    EXPECT_EQ(g_parkRequests.front().type, "A320") << "only aircraft in the simulator are in the way";
}

TEST_F(StaticParkingTest, TheReservedStandAndTheUsersStandAreLeftFree) {
    for (int i = 1; i <= 4; ++i) {
        addOption(stand(i), opt({20}).callsign(fmt::format("DLH{}", i)));
    }
    g_reservedStand.set("S1");
    // The position alone blocks the stand: the user's aircraft is placed exactly on S3.
    g_userAircraft.lat = stand(3).lat;
    g_userAircraft.lon = stand(3).lon;
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S2", "S4"));
    EXPECT_TRUE(stand(1).blocked && stand(3).blocked);
}

TEST_F(StaticParkingTest, ExtraFindsOfThePassAreTrimmedFromTheEndWithRandomOff) {
    for (int i = 1; i <= 8; ++i) {
        // A pass is finished before the count is checked, so all eight are found and four are cut
        // afterwards. The log gives the number before the cut. S9 would need pass 1, which is not
        // made.
        addOption(stand(i), opt({20}).callsign(fmt::format("DLH{}", i)));
    }
    addOption(stand(9), opt({19}).callsign("DLH9"));
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S1", "S2", "S3", "S4"));
    EXPECT_TRUE(logHas("8 real positions found, Max fit=24 hours, day 1, hh:20 or 10.5 hrs fit: 0.5 hour"));
}

TEST_F(StaticParkingTest, ARandomSubsetIsTrimmedWithRandomOn) {
    RANDOM.set(true);
    for (int i = 1; i <= 12; ++i) {
        addOption(stand(i), opt({20}).callsign(fmt::format("DLH{}", i)));
    }
    std::set<std::vector<std::string>> plans;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        // With a fixed seed a run can be repeated. Eight seeds have to give at least two different
        // plans; that each of them differs is not asked for.
        gf_seedRandomForTests(seed);
        gf_calculateStaticParking();
        ASSERT_EQ(g_parkRequests.size(), 4U);
        plans.insert(requestedStands());
    }
    EXPECT_GT(plans.size(), 1U);
}

TEST_F(StaticParkingTest, SoftOptionsFillWhatRealOnesLeaveWhenAllowed) {
    addOption(stand(1), opt({20}).callsign("DLH1"));
    addOption(stand(2), opt({20}).callsign("DLH2").soft());
    // 20 - 15 = 5, so this option needs pass 5, within the maximum of 10.
    addOption(stand(3), opt({15}).callsign("DLH3").soft());
    MAX_FIT.set(10);
    PARK_SOFT.set(false);
    gf_calculateStaticParking();
    EXPECT_THAT(requestedStands(), ElementsAre("S1"));
    EXPECT_FALSE(g_mainWindow.softStandsMark.load());

    // PARK_SOFT is still off, so this setting by itself lets soft options in. With S3 and S2 there
    // are three of four wanted, so both searches run through to pass 10.
    PARK_FAKE.set(true);
    gf_calculateStaticParking();
    // S3 has offset 5 and goes first. S1 and S2 share offset 0, and the real one stays ahead of
    // the soft one.
    EXPECT_THAT(requestedStands(), ElementsAre("S3", "S1", "S2"));
    EXPECT_TRUE(g_mainWindow.softStandsMark.load());
    EXPECT_EQ(g_lastRealPass, 10);
    EXPECT_EQ(g_lastSoftPass, 10);
    EXPECT_TRUE(logHas("2 soft positions found, Max fit=5.5 hours, day 1, hh:20 or 10.5 hrs fit: 5.5 hour"));
}

TEST_F(StaticParkingTest, TheNextHalfHourFlagFollowsTheCoupledFlight) {
    // The half-hour after 47 of day 1 is 0 of day 2. Options there are later than now and are not
    // found by the search, but they decide the flag.
    setNow(1, 47);
    addOption(stand(1), opt({47}).callsign("DLH1"));
    addOption(stand(2), opt({47}).callsign("DLH2", "DLH3"));
    addOption(stand(2), opt({0}).on(2));
    addOption(stand(3), opt({47}).callsign("DLH4", "DLH5"));
    addOption(stand(3), opt({0}).on(2).of("BAW", "A320"));
    addOption(stand(4), opt({46}).callsign("DLH6", "DLH7"));
    gf_calculateStaticParking();
    std::map<std::string, bool> flags;
    for (const ParkRequest& request : g_parkRequests) {
        flags[request.callsign] = request.nextHalfHour;
    }
    // Without a coupled callsign the flag is true. With one it needs an option for the next
    // half-hour: DLH2 has a fitting one at its stand, the one beside DLH4 belongs to another
    // airline, and DLH6 has none.
    EXPECT_EQ(flags, (std::map<std::string, bool>{
                         {"DLH1", true}, {"DLH2", true}, {"DLH4", false}, {"DLH6", false}}));
    setNow(1, 46);
    gf_calculateStaticParking();
    ASSERT_FALSE(g_parkRequests.empty());
    // An offset of 0 puts it at the end of the requests, where back() finds it.
    EXPECT_EQ(g_parkRequests.back().callsign, "DLH6");
    EXPECT_FALSE(g_parkRequests.back().nextHalfHour) << "slot 47 of the option is not set";
}

TEST_F(StaticParkingTest, AnExceptionEndsThePassAndLeavesNoStandHalfPlanned) {
    // A stamp outside the day's half-hours makes the next half-hour's bit test throw.
    addOption(stand(1), opt({43}).on(7).callsign("DLH1", "DLH2"));
    std::vector<ParkRequest> found;
    // Half-hour -5 of day 1 falls on 48 - 5 = 43 of day 7, where the option sits. The coupled
    // callsign is needed too, because without one the next half-hour is not looked at.
    lf_searchStands({1, -5}, kRealKind, 0, found);
    EXPECT_TRUE(found.empty());
    // The mark on the stand and the request belong together: a stand left selected without a
    // request would be lost to later passes.
    EXPECT_FALSE(stand(1).selected);
    const std::vector<std::string> lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("===> exception in lf_searchStands, day: day=1 hh=-5, offset 0: ");
    }));
}

}  // namespace
}  // namespace orv::test
