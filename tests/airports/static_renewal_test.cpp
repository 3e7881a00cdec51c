// Static aircraft made from the park requests, and the renewal that decides who stays, who goes and what
// is added.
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
using ::testing::IsEmpty;

// The braces fill ParkRequest by position, so their order must follow its members and not the
// parameters: offset comes second there but sixth here. The defaults give a DLH A320 with offset 0
// and no second callsign, so a test names just the values it is about. The registration stays
// empty unless a test sets it afterwards.
ParkRequest request(std::int32_t stand, std::string callsign, std::string coupled = "", bool next = true,
                    std::string airline = "DLH", std::int32_t offset = 0, std::string type = "A320") {
    return {stand, offset, std::move(airline), std::move(type), std::move(callsign), std::move(coupled),
            "",    next};
}

// Two neighbouring stands with liveries installed, the least that a creation needs. Requests and
// live aircraft name a stand by a number from 1, while g_stands is indexed from 0, so request(1)
// means g_stands[0], which is A1.
class StaticCreationTest : public ParkingTest {
  protected:
    void SetUp() override {
        // The base set-up runs first because the stands and liveries are added to the state it
        // prepares.
        ParkingTest::SetUp();
        installLiveries();
        // A1 gets a heading of 1.5 radians so that the creation test can see the conversion to
        // degrees. The stands are added in the order of their numbers, which the neighbour pair
        // {1, 2} below relies on.
        addStand("A1", gf_metresFromAirport(0, 100), 25, kGate, 1.5);
        addStand("A2", gf_metresFromAirport(0, 200), 25);
        makeNeighbours({{1, 2}});
    }
};

// One naming rule: the request, the key counter before the creation, and the callsign and key
// expected after it.
struct CallsignCase {
    std::string name;
    ParkRequest request;
    // The last key handed out, not the next one: a counter of 16 makes the new aircraft's key 17.
    AircraftKey keyBefore;
    std::string callsign;
    AircraftKey key;
};

class StaticCallsignTest : public StaticCreationTest, public ::testing::WithParamInterface<CallsignCase> {};

// Creating a static writes two records, the aircraft in g_staticAircraft and the order in
// g_staticCreateQueue. Both have to carry the same callsign and key, so each case checks the pair.
// The size assertions come first because front() on an empty container is undefined.
TEST_P(StaticCallsignTest, Names) {
    const CallsignCase& c = GetParam();
    gf_setStaticKeyCounterForTests(c.keyBefore);
    g_parkRequests = {c.request};
    gf_createNextStatic();
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    ASSERT_EQ(g_staticCreateQueue.size(), 1U);
    EXPECT_EQ(g_staticAircraft.front().callsign, c.callsign);
    EXPECT_EQ(g_staticAircraft.front().key, c.key);
    EXPECT_EQ(g_staticCreateQueue.front().callsign, c.callsign);
    EXPECT_EQ(g_staticCreateQueue.front().key, c.key);
}

// Without a callsign the name is airline plus key plus star, so KLM after 16 becomes KLM17*. A
// given callsign loses its trailing underscores and gets one star, and a star already there is not
// doubled. With next false the second callsign is used, so EZY1 with EZY2__ becomes EZY2*. After
// key 9999 the count begins again at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticCallsignTest,
    ::testing::Values(CallsignCase{"AirlineAndKey", request(1, "", "", true, "KLM"), 16, "KLM17*", 17},
                      CallsignCase{"Private", request(1, "", "", true, "PVT"), 122, "PVT123*", 123},
                      CallsignCase{"UnderscoreStripped", request(1, "SWR12_"), 1, "SWR12*", 2},
                      CallsignCase{"NoSecondStar", request(1, "ABC1*"), 1, "ABC1*", 2},
                      CallsignCase{"CoupledWhenItsFlightFollows", request(1, "EZY1", "EZY2__", false), 1,
                                   "EZY2*", 2},
                      CallsignCase{"KeyWrapsAfter9999", request(1, "", "", true, "KLM"), 9999, "KLM1*", 1}),
    CaseName());

TEST_F(StaticCreationTest, TheAircraftStandsOnItsStandDatedByTheRequestsOffset) {
    setNow(1, 1);
    // Two requests show the order of work: a call takes one request from the back, so DLH1 on
    // stand 1 is created and DLH5 on stand 2 is left waiting.
    g_parkRequests = {request(2, "DLH5"), request(1, "DLH1", "DLH2", true, "DLH", 3)};
    g_parkRequests.front().registration = "D-AIZA";
    gf_createNextStatic();
    ASSERT_EQ(g_staticAircraft.size(), 1U);
    ASSERT_EQ(g_parkRequests.size(), 1U) << "the last request was taken";
    const StaticAircraft& parked = g_staticAircraft.front();
    EXPECT_EQ(parked.standId, 1);
    // The arrival is now minus the offset in half-hours, 48 to a day. Monday 1 minus 3 is -2,
    // which wraps to slot 46 of the day before, and the day before day 1 is day 7.
    EXPECT_EQ(parked.arrival, (DaySlot{7, 46}));
    EXPECT_EQ(parked.state, static_cast<std::int32_t>(StaticState::CreationQueued));
    // The coupled callsigns are kept as requested, without the star that the displayed callsign
    // gets, so they can still be compared with flight callsigns.
    EXPECT_EQ(parked.coupledCs1, "DLH1");
    EXPECT_EQ(parked.coupledCs2, "DLH2");
    EXPECT_EQ(parked.liveryTitle, "Parking A320 House");
    const CreateRequest& create = g_staticCreateQueue.front();
    EXPECT_EQ(create.initPosition.latitude, g_stands[0].lat);
    EXPECT_EQ(create.initPosition.longitude, g_stands[0].lon);
    // Stands hold their heading in radians and the create request wants degrees, so 1.5 becomes
    // about 85.9. The product is computed here as well, hence the comparison that allows for
    // rounding.
    EXPECT_DOUBLE_EQ(create.initPosition.heading, 1.5 * kRadiansToDegrees);
    EXPECT_EQ(create.initPosition.onGround, 1U);
    EXPECT_EQ(create.initPosition.altitude, 0.0);
    EXPECT_EQ(create.liveryTitle, "Parking A320 House");
}

// Three steps with one live aircraft: taxiing, bound for the neighbour stand, then parked on the
// requested stand itself. The static made in the first step stays in the list, so a size of 1 in
// the later steps means that nothing was added.
TEST_F(StaticCreationTest, ALiveAircraftOnOrNextToTheStandTakesTheRequestAway) {
    LOG.set(true);
    addLive("SWR8", 100001, 2, kPhaseTaxi);
    g_parkRequests = {request(1, "DLH1")};
    gf_createNextStatic();
    EXPECT_EQ(g_staticAircraft.size(), 1U) << "a taxiing aircraft with a stand number does not count";

    // Once it is on its way to A2 the same aircraft does count, and being on a neighbour of A1 is
    // enough to refuse the request.
    g_liveAircraft.front().phase = kPhaseToStand;
    g_parkRequests = {request(1, "DLH2")};
    gf_createNextStatic();
    EXPECT_EQ(g_staticAircraft.size(), 1U);
    EXPECT_TRUE(logHas(
        "A1      : no static parking for DLH2, live aircraft SWR8 is adjacent at A2, possibly colliding"));

    // Now it occupies A1 itself, which is reported with a different message from the adjacent
    // case.
    g_liveAircraft.front().standId = 1;
    g_liveAircraft.front().phase = kPhaseParked;
    g_parkRequests = {request(1, "DLH3")};
    gf_createNextStatic();
    EXPECT_EQ(g_staticAircraft.size(), 1U);
    EXPECT_TRUE(logHas("A1      : no static parking for DLH3, live aircraft SWR8 standing here"));
    // A refused request is used up like a fulfilled one and is not kept for another try.
    EXPECT_TRUE(g_parkRequests.empty());
}

TEST_F(StaticCreationTest, AMissingStandOrLiveryCreatesNothing) {
    // Requests are taken from the back, so the first call meets the F16, for which no livery is
    // found, and the second meets stand 7, which does not exist among the two stands.
    g_parkRequests = {request(7, "DLH1"), request(1, "DLH2", "", true, "DLH", 0, "F16")};
    gf_createNextStatic();
    gf_createNextStatic();
    EXPECT_TRUE(g_staticAircraft.empty());
    EXPECT_TRUE(g_staticCreateQueue.empty());
    EXPECT_TRUE(logHas("===> stand with id unknown not found"));
}

TEST_F(StaticCreationTest, AKeyStillHeldIsPassedOver) {
    addStatic("OLD*", g_stands[0]);  // key 1
    // The counter wraps from 9999 to 1, but OLD* still holds key 1, so the next free key is 2.
    // Without the check two statics would share a key.
    gf_setStaticKeyCounterForTests(9999);
    EXPECT_EQ(lf_nextStaticKey(), 2U);
}

// A renewal at a small airport: every test sets its stands, options and aircraft, then renews at Monday
// 20 unless it says otherwise.
class RenewalTest : public StaticCreationTest {
  protected:
    // Stands A3 to A8 join the two from the base class, so stand number n is at index n-1 and n
    // times 100 metres out. The limit of 3 parked aircraft is small enough for a test to exceed
    // with a few aircraft; several tests lower it further.
    void SetUp() override {
        StaticCreationTest::SetUp();
        for (int i = 3; i <= 8; ++i) {
            addStand(fmt::format("A{}", i), gf_metresFromAirport(0, 100.0 * i), 25);
        }
        CUSTOM_PARKING_PERCENTAGE.set(100);
        CUSTOM_MAX_PARK.set(3);
    }
    // A renewal marks the statics that must go and leaves them in the list, so they are found by
    // state. The result follows the order of g_staticAircraft, not the order in which the renewal
    // decided.
    static std::vector<std::string> removedStatics() {
        std::vector<std::string> out;
        for (const StaticAircraft& parked : g_staticAircraft) {
            if (parked.state == static_cast<std::int32_t>(StaticState::Removing)) {
                out.push_back(parked.callsign);
            }
        }
        return out;
    }
    // Callsigns of those the last renewal kept, in the order of g_staticStayers. An aircraft can
    // be checked here and in removedStatics() to see both sides of the decision.
    static std::vector<std::string> stayers() {
        std::vector<std::string> out;
        for (const StaticStayer& stayer : g_staticStayers) {
            out.push_back(stayer.callsign);
        }
        return out;
    }
};

// Both stands have an option and a static. On A1 the option's callsign equals the static's first
// coupled callsign, so it is the same aircraft and stays. On A3 the option belongs to another
// flight that arrived later, so BAW5* makes room and a request for A3 is made.
TEST_F(RenewalTest, TheSameAircraftStaysAndALaterArrivalTakesTheStand) {
    setNow(1, 2);
    addOption(g_stands[0], opt({2}).callsign("DLH1"));
    addOption(g_stands[2], opt({1}).callsign("DLH3"));
    StaticAircraft& same = addStatic("DLH1*", g_stands[0], "DLH", "A320", {1, 0});
    same.coupledCs1 = "DLH1";
    // The arrival lies on day 7 and the option on day 1, so the comparison has to work across the
    // turn of the week: by bare day numbers Sunday would look later.
    addStatic("BAW5*", g_stands[2], "BAW", "A320", {7, 40});
    gf_adjustStaticParking();
    EXPECT_THAT(stayers(), ElementsAre("DLH1*"));
    EXPECT_THAT(removedStatics(), ElementsAre("BAW5*")) << "Monday 1 is later than Sunday 40";
    EXPECT_THAT(requestedStands(), ElementsAre("A3"));
    EXPECT_TRUE(logHas("Parking adjustments: 1 to be removed, 1 to be added"));
    EXPECT_TRUE(g_parkingControlsLocked.load());
}

// A static must not stand on the airport while its own flight is reported live. The offered
// callsign is the plain EZY7, matching coupledCs1 and not the starred name.
TEST_F(RenewalTest, AnAircraftReportedLiveAgainGoes) {
    addOption(g_stands[4], opt({19}).of("KLM", "A320").callsign("KLM1"));
    StaticAircraft& live = addStatic("EZY7*", g_stands[6], "EZY", "A320");
    live.coupledCs1 = "EZY7";
    addStatic("KLM1*", g_stands[4], "KLM", "A320");
    // The collection is started before the callsign is offered, and both happen before the renewal
    // that reads it.
    g_renewalCallsigns.start();
    g_renewalCallsigns.offer("EZY7");
    gf_adjustStaticParking();
    EXPECT_THAT(removedStatics(), ElementsAre("EZY7*"));
    EXPECT_THAT(stayers(), ElementsAre("KLM1*")) << "its option gave a request for its own stand";
    EXPECT_THAT(g_parkRequests, IsEmpty());
}

// Three options match half-hour 20, more than the 2 wanted, so the search ends in pass 0 and the
// window is slot 20 alone. KLM1* has an option in that slot and stays; KLM2* has one at 19 and
// goes. One stayer leaves room for one request, so A3 is kept and A4 is dropped.
TEST_F(RenewalTest, TheFitWindowIsTheReachOfTheLastSearch) {
    CUSTOM_MAX_PARK.set(2);
    addOption(g_stands[2], opt({20}).callsign("DLH3"));
    addOption(g_stands[3], opt({20}).callsign("DLH4"));
    addOption(g_stands[4], opt({20}).of("KLM", "A320").callsign("KLM1"));
    addOption(g_stands[5], opt({19}).of("KLM", "A320").callsign("KLM2"));
    addStatic("KLM1*", g_stands[4], "KLM", "A320");
    addStatic("KLM2*", g_stands[5], "KLM", "A320");
    gf_adjustStaticParking();
    EXPECT_EQ(g_lastRealPass, 0) << "enough in the first pass; A5's find was one too many";
    EXPECT_THAT(stayers(), ElementsAre("KLM1*"));
    EXPECT_THAT(removedStatics(), ElementsAre("KLM2*")) << "seen half an hour before the window";
    EXPECT_THAT(requestedStands(), ElementsAre("A3"));
}

TEST_F(RenewalTest, TheFitWindowReachesIntoYesterdayOnlyBesideAnOptionOfToday) {
    // From Monday 1 the passes look at slots 1 and 0, then Sunday 47 and 46. The two options
    // wanted are both at Sunday 46, so the last real pass is 3.
    setNow(1, 1);
    CUSTOM_MAX_PARK.set(2);
    addOption(g_stands[2], opt({46}).on(7).callsign("DLH3"));
    addOption(g_stands[3], opt({46}).on(7).callsign("DLH4"));
    // A6 and A7 both have an option at Sunday 45, one half-hour beyond the last pass. They differ
    // in this extra option of Monday on A6, and it is what keeps KLM2* while KLM3* goes.
    addOption(g_stands[5], opt({30}).of("KLM", "A320").callsign("KLM2"));
    addOption(g_stands[5], opt({45}).on(7).of("KLM", "A320").callsign("KLM2"));
    addOption(g_stands[6], opt({45}).on(7).of("KLM", "A320").callsign("KLM3"));
    addStatic("KLM2*", g_stands[5], "KLM", "A320", {7, 45});
    addStatic("KLM3*", g_stands[6], "KLM", "A320", {7, 45});
    gf_adjustStaticParking();
    EXPECT_EQ(g_lastRealPass, 3);
    EXPECT_THAT(stayers(), ElementsAre("KLM2*"));
    EXPECT_THAT(removedStatics(), ElementsAre("KLM3*"));
}

TEST_F(RenewalTest, ExcessLiveAircraftGoLongestParkedFirstAndLeaveNoStatic) {
    const std::int64_t now = gf_clockHundredNs();
    for (int i = 0; i < 5; ++i) {
        LiveAircraft& live =
            addLive(fmt::format("SWR{}", i), 100001 + static_cast<AircraftKey>(i), 3 + i, kPhaseParked);
        // The clock counts in units of 100 ns, so 600,000,000 of them are one minute: the five
        // have been parked for 10 to 14 minutes. With 3 wanted, the two parked longest, SWR3 at 13
        // and SWR4 at 14 minutes, are the excess.
        live.parkedSince = now - (10 + i) * 600'000'000LL;
    }
    // This static has a matching option in the current half-hour and would fit, but the live
    // aircraft already fill the limit, so no static is kept and none is requested.
    addStatic("KLM1*", g_stands[0], "KLM", "A320");
    addOption(g_stands[0], opt({20}).of("KLM", "A320"));
    gf_adjustStaticParking();
    EXPECT_TRUE(logHas("Parking adjustments: 2 more live ac than wanted"));
    std::vector<std::string> removedLive;
    for (const LiveAircraft& live : g_liveAircraft) {
        if (live.inState(StaticState::Removing)) {
            removedLive.push_back(live.callsign);
        }
    }
    // The names come in list order because the loop above walks g_liveAircraft; the order of
    // removal is not visible here.
    EXPECT_THAT(removedLive, ElementsAre("SWR3", "SWR4"));
    EXPECT_THAT(g_liveStayers.size(), 3U);
    EXPECT_THAT(removedStatics(), ElementsAre("KLM1*")) << "trimmed as excess";
    EXPECT_THAT(g_parkRequests, IsEmpty());
    const std::vector<std::string> lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // The middle of the line is not compared, just its start and end. SWR4 was placed on stand
        // 3 + 4, hence A7.
        return line.starts_with("live parked SWR4 ") && line.ends_with(" SWR A320 at A7 removed");
    }));
}

TEST_F(RenewalTest, InitialLoadOnlyKeepsTheLiveStayersThatWouldBeTrimmed) {
    // Nothing is wanted, so in a normal renewal each live stayer is excess. With initial load
    // only, both stay even though they have also been parked for 200 minutes.
    CUSTOM_MAX_PARK.set(0);
    const std::int64_t now = gf_clockHundredNs();
    for (int i = 0; i < 2; ++i) {
        LiveAircraft& live =
            addLive(fmt::format("SWR{}", i), 100001 + static_cast<AircraftKey>(i), 3 + i, kPhaseParked);
        live.parkedSince = now - 200 * 600'000'000LL;  // past any stay
    }
    INITIAL_LOAD_ONLY.set(true);
    gf_adjustStaticParking();
    EXPECT_EQ(g_liveStayers.size(), 2U);
    EXPECT_TRUE(std::none_of(g_liveAircraft.begin(), g_liveAircraft.end(),
                             [](const LiveAircraft& a) { return a.inState(StaticState::Removing); }));

    INITIAL_LOAD_ONLY.set(false);
    for (LiveAircraft& live : g_liveAircraft) {
        // The parking time is reset to now so that a long stay cannot be the reason for the
        // removal: what remains is the wanted count of 0.
        live.parkedSince = now;
    }
    gf_adjustStaticParking();
    EXPECT_TRUE(g_liveStayers.empty());
    EXPECT_TRUE(std::all_of(g_liveAircraft.begin(), g_liveAircraft.end(),
                            [](const LiveAircraft& a) { return a.inState(StaticState::Removing); }));
}

// All three aircraft have stand number 3, and the taxiing one comes first in the list. A search by
// stand number alone would therefore hit TAXI1, so the trimming has to tell parked aircraft from
// those still on their way.
TEST_F(RenewalTest, ATrimmedLiveStayerIsTheAircraftParkedOnTheStandNotOneTaxiingToIt) {
    CUSTOM_MAX_PARK.set(0);
    addLive("TAXI1", 100001, 3, kPhaseToStand);
    addLive("OTHER", 100002, 3, kPhaseParked).atStand = true;
    addLive("PARK1", 100003, 3, kPhaseParked);
    // PARK1 gets a parking time 30 minutes longer than the one it was added with, so the two
    // parked aircraft differ in age.
    g_liveAircraft[2].parkedSince -= 30 * 600'000'000LL;
    // Collecting is tried alone first: two of the three are stayers. The list is then emptied so
    // that the renewal below collects from a clean start.
    lf_collectLiveStayers();
    ASSERT_EQ(g_liveStayers.size(), 2U);
    g_liveStayers.clear();
    // Both parked ones are trimmed (nothing is wanted); the taxiing one stays whatever its place in the list.
    gf_adjustStaticParking();
    EXPECT_FALSE(g_liveAircraft[0].inState(StaticState::Removing));
    EXPECT_TRUE(g_liveAircraft[1].inState(StaticState::Removing));
    EXPECT_TRUE(g_liveAircraft[2].inState(StaticState::Removing));
}

TEST_F(RenewalTest, AStayerWhoseFlightLeavesComesBackUnderItsSecondCallsign) {
    // The option's half-hours end at 20, which is now, so the stay shown by the timetable is over
    // and the aircraft is due to leave as DLH101.
    addOption(g_stands[0], opt({16, 17, 18, 19, 20}).callsign("DLH100", "DLH101"));
    StaticAircraft& stayer = addStatic("DLH100*", g_stands[0], "DLH", "A320", {1, 16});
    stayer.coupledCs1 = "DLH100";
    stayer.coupledCs2 = "DLH101";
    gf_adjustStaticParking();
    EXPECT_THAT(removedStatics(), ElementsAre("DLH100*"));
    EXPECT_THAT(stayers(), IsEmpty());
    ASSERT_EQ(g_parkRequests.size(), 1U);
    const ParkRequest& again = g_parkRequests.front();
    EXPECT_EQ(again.standNumber, 1);
    // Now is slot 20 and the stayer arrived in slot 16, so the offset is 20 - 16 = 4. The new
    // static gets back the same arrival, Monday 16, when the offset is subtracted again.
    EXPECT_EQ(again.offset, 4) << "dated by the stayer's own arrival";
    EXPECT_EQ(again.callsign, "DLH100");
    EXPECT_EQ(again.coupledCallsign, "DLH101");
    // This flag being false is what makes the creation pick the second callsign, so the request
    // for DLH100 comes out as DLH101*.
    EXPECT_FALSE(again.nextHalfHour);

    // A live aircraft on or beside the stand would use up the request without creating anything.
    g_liveAircraft.clear();
    gf_createNextStatic();
    // The old static is marked as being removed but still listed, so there are two, with the new
    // one at the back.
    ASSERT_EQ(g_staticAircraft.size(), 2U);
    EXPECT_EQ(g_staticAircraft.back().callsign, "DLH101*");
    EXPECT_EQ(g_staticAircraft.back().arrival, (DaySlot{1, 16}));
}

// Two aircraft are wanted and KLM2* already counts as one, which leaves room for one request. A5
// was found at slot 20 with offset 0 and A3 at slot 19 with offset 1, so A3 is dropped.
TEST_F(RenewalTest, RequestsBeyondTheWantedCountAreTrimmedLargestOffsetFirst) {
    CUSTOM_MAX_PARK.set(2);
    addOption(g_stands[4], opt({20}).callsign("DLH5"));
    addOption(g_stands[5], opt({20}).of("KLM", "A320").callsign("KLM2"));
    addOption(g_stands[2], opt({19}).callsign("DLH3"));
    // Stands 5 and 6 become neighbours, so KLM2* on A6 stands right beside the stand planned for
    // DLH5 and must still be kept.
    makeNeighbours({{5, 6}});
    addStatic("KLM2*", g_stands[5], "KLM", "A320");
    gf_adjustStaticParking();
    EXPECT_THAT(stayers(), ElementsAre("KLM2*")) << "next to a planned stand, and seen in the window";
    EXPECT_THAT(requestedStands(), ElementsAre("A5")) << "A3, found a half-hour further back, trimmed";
    EXPECT_THAT(removedStatics(), IsEmpty());
}

}  // namespace
}  // namespace orv::test
