// The track filter of a live aircraft in the simulator: what becomes of a report's sample by the
// aircraft's phase, its queue and its stand, and the identity a report brings.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "traffic/engine/movement.h"
#include "traffic/live_fixture.h"

namespace orv::test {
namespace {

using ::testing::SizeIs;

// Each test builds an aircraft by hand, sets the phase and flags it needs, hands over one report
// through addSample or updateIdentity and looks at the queue and state left behind. No engine tick
// is called in between, so every change comes from that one call.
class TrackFilterTest : public LiveAircraftTest {
  protected:
    // A taxiing A320 (half span 17.9 m) that has reached its first sample and flies to the second.
    static LiveAircraft taxiing() {
        // The samples fit their speed: 0.02 nm, about 37 m, in 700 ticks of a hundredth of a
        // second is roughly 10 kt.
        const std::int64_t t = now();
        return aircraft("A320", {gf_groundSample(kHere, 10.0, t),
                                 gf_groundSample(gf_ahead(kHere, 0.0, 0.02), 10.0, t + 700)});
    }
    // The next report: `metres` beyond the back sample on its course, due after it.
    static PositionSample next(const LiveAircraft& a, double metres, double groundSpeedKt = 10.0,
                               double courseDeg = 0.0) {
        // Everything is measured from the back of the queue, so repeated calls form a chain of
        // samples 400 ticks, or 4 s, apart.
        const PositionSample& back = a.samples.back();
        return gf_groundSample(gf_ahead(lf_positionOf(back), courseDeg, lf_metresToNm(metres)), groundSpeedKt,
                               back.dueTick + 400);
    }
    static bool removing(const LiveAircraft& a) { return a.inState(StaticState::Removing); }
};

TEST_F(TrackFilterTest, AQueueOfMoreThan200SamplesRemovesTheAircraft) {
    for (const std::size_t queued : {200U, 201U}) {
        // The removal queue is global and would carry the object id from one case into the next.
        g_removalQueue.clear();
        LiveAircraft a = taxiing();
        while (a.samples.size() < queued) {
            a.samples.push_back(next(a, 30.0));
        }
        a.addSample(next(a, 30.0));
        // The limit is tested on the queue as it stands before the new sample. With 200 queued the
        // report is still filed as number 201; with 201 queued the aircraft is removed and the
        // report is not filed.
        const bool tooLong = queued > 200;
        EXPECT_EQ(removing(a), tooLong) << queued;
        EXPECT_EQ(g_removalQueue,
                  tooLong ? std::deque<std::uint32_t>{kTestObject} : std::deque<std::uint32_t>{})
            << queued;
        EXPECT_THAT(a.samples, SizeIs(tooLong ? queued : queued + 1)) << queued;
    }
}

TEST_F(TrackFilterTest, AHoldingAircraftThatRunsAwayIsRemoved) {
    for (const double metres : {249.0, 251.0}) {
        LiveAircraft a = taxiing();
        a.holding = true;
        // The distance runs south from the first sample, not from the back one. The back sample
        // lies 37 m north, so the 249 m report is about 286 m from it and still has to be kept.
        const PositionSample report = gf_groundSample(gf_ahead(kHere, 180.0, lf_metresToNm(metres)), 10.0,
                                                      a.samples.back().dueTick + 400);
        a.addSample(report);
        EXPECT_EQ(removing(a), metres > 250.0) << metres;
        // Within the limit the report is filed but the aircraft goes on holding; removal clears
        // the flag and leaves the queue at its two samples.
        EXPECT_EQ(a.holding, metres < 250.0) << metres;
        EXPECT_THAT(a.samples, SizeIs(metres < 250.0 ? 3 : 2)) << metres;
    }
}

TEST_F(TrackFilterTest, AStopIsTakenOnTheGroundOnlyAndNoiseStandsStill) {
    // The same position again on the ground: stationary, without speed.
    LiveAircraft ground = taxiing();
    // The copy still carries the 10 kt of the back sample, so the zero speed checked below must
    // come from the filter.
    PositionSample same = ground.samples.back();
    same.dueTick += 400;
    ground.addSample(same);
    ASSERT_THAT(ground.samples, SizeIs(3));
    EXPECT_TRUE(ground.samples.back().stationary);
    EXPECT_DOUBLE_EQ(ground.samples.back().groundSpeed, 0.0);

    // 5 m from the previous one: a stationary copy of it, due a tick after it.
    LiveAircraft noisy = taxiing();
    // Copied by value, because addSample changes the queue that is compared with it afterwards.
    const PositionSample back = noisy.samples.back();
    noisy.addSample(next(noisy, 5.0, 8.0, 90.0));
    ASSERT_THAT(noisy.samples, SizeIs(3));
    EXPECT_EQ(noisy.samples.back().lat, back.lat);
    EXPECT_EQ(noisy.samples.back().lon, back.lon);
    // The due time of the report itself, 400 ticks after the previous sample, is not used.
    EXPECT_EQ(noisy.samples.back().dueTick, back.dueTick + 1);
    EXPECT_TRUE(noisy.samples.back().stationary);

    // In the air nothing stops: the repeat is dropped; a rotorcraft may hover.
    for (const char* type : {"A320", "EC35"}) {
        const std::int64_t t = now();
        // The two samples fit 120 kt: 1 nm in 3000 ticks, or 30 s. Only the repeat that follows
        // has no movement.
        LiveAircraft air =
            aircraft(type, {gf_airSample(kHere, 3000.0, 120.0, 0.0, t),
                            gf_airSample(gf_ahead(kHere, 0.0, 1.0), 3000.0, 120.0, 0.0, t + 3000)});
        PositionSample repeat = air.samples.back();
        repeat.dueTick += 400;
        air.addSample(repeat);
        const bool rotorcraft = std::string(type) == "EC35";
        EXPECT_THAT(air.samples, SizeIs(rotorcraft ? 3 : 2)) << type;
        EXPECT_EQ(air.samples.back().stationary, rotorcraft) << type;
    }
}

TEST_F(TrackFilterTest, AShortStopIsTakenOutWhenTheAircraftMovesOn) {
    struct Case {
        double stopSeconds;
        double onMetres;
        std::size_t kept;  // samples after the new one is filed
    };
    // The queue holds two moving samples and three stationary ones before the report, so 6 means
    // that the stop was kept and 3 that its samples went. Only 20 s with 30 m of movement keeps
    // it: 10 s is too short, and after 20 s a move of 20 m is too small.
    for (const Case c : {Case{10.0, 30.0, 3}, Case{20.0, 30.0, 6}, Case{20.0, 20.0, 3}}) {
        LiveAircraft a = taxiing();
        // Three stationary samples at the second one's position over the stop.
        for (int i = 1; i <= 3; ++i) {
            PositionSample still = a.samples[1];
            // Spreads the three samples evenly over the stop: for 10 s they fall due about 333,
            // 666 and 1000 ticks after the second sample.
            still.dueTick = a.samples[1].dueTick + static_cast<std::int64_t>(c.stopSeconds * 100.0 / 3.0 * i);
            still.groundSpeed = 0.0;
            still.stationary = true;
            a.samples.push_back(still);
        }
        a.addSample(next(a, c.onMetres));
        ASSERT_THAT(a.samples, SizeIs(c.kept)) << c.stopSeconds << " s, " << c.onMetres << " m";
        EXPECT_FALSE(a.samples.back().stationary);
    }
}

TEST_F(TrackFilterTest, PushedBackItOnlyLearnsTheTurnAndLeavingTheStandNeedsDistance) {
    LiveAircraft pushed = taxiing();
    pushed.phase = kPhasePushBack;
    pushed.pushBackStep = 2;
    pushed.heading = kPi;  // nose south, moving north
    PositionSample report = next(pushed, 20.0);
    // The nose points to 180 degrees and the report says 200, which is 20 degrees clockwise and so
    // a turn to the right. The direction is learnt although the sample itself is not filed.
    report.track = 200.0;  // the nose turns right
    pushed.addSample(report);
    EXPECT_THAT(pushed.samples, SizeIs(2));
    EXPECT_TRUE(pushed.pushBackTurnKnown);
    EXPECT_TRUE(pushed.pushBackTurnRight);

    // Leaving the stand with a half span of 0.01 nm: 0.06 nm leaves only when farther than the last report,
    // 0.07 nm always.
    struct Case {
        double nm;
        double lastJumpNm;
        bool leaves;
    };
    // A last jump of 900 nm cannot be exceeded by these reports, so in those two cases only the
    // distance itself can release the aircraft.
    for (const Case c : {Case{0.06, 900.0, false}, Case{0.06, 0.05, true}, Case{0.07, 900.0, true}}) {
        LiveAircraft leaving = taxiing();
        leaving.phase = kPhaseLeavingStand;
        leaving.halfSpanNm = 0.01;
        leaving.pullOutJump = c.lastJumpNm;
        leaving.standId = 3;
        leaving.addSample(
            gf_groundSample(gf_ahead(kHere, 90.0, c.nm), 10.0, leaving.samples.back().dueTick + 400));
        EXPECT_EQ(leaving.phase, c.leaves ? kPhaseTaxi : kPhaseLeavingStand) << c.nm;
        // Leaving gives up the stand number and files the report as a third sample. Otherwise the
        // report is dropped and the aircraft is set to hold.
        EXPECT_EQ(leaving.standId, c.leaves ? 0 : 3) << c.nm;
        EXPECT_THAT(leaving.samples, SizeIs(c.leaves ? 3 : 2)) << c.nm;
        EXPECT_EQ(leaving.holding, !c.leaves) << c.nm;
    }
}

TEST_F(TrackFilterTest, AParkedAircraftLeavesItsStandOrIsRemovedFarFromIt) {
    struct Case {
        double metres;
        bool leaves;
        bool removed;
    };
    for (const Case c : {Case{4.0, false, false}, Case{150.0, true, false}, Case{250.0, false, true}}) {
        g_stands.clear();
        Stand& stand = lf_addStand(1, kHere, 0.0);
        stand.occupied = true;
        const std::int64_t t = now();
        // The parked sample is due a week ahead, which keeps the aircraft waiting on it. Leaving
        // therefore has to bring that due time forward, or the new sample behind it would not be
        // reached.
        LiveAircraft parked = aircraft("A320", {gf_groundSample(kHere, 0.0, t + kWeekTicks)});
        parked.samples.front().stationary = true;
        parked.phase = kPhaseParked;
        parked.previousPhase = kPhaseTaxi;
        parked.standId = 1;
        parked.standLat = kHere.latitude;
        parked.standLon = kHere.longitude;
        // The last distance is 0.002 nm, or 3.7 m. The 4 m report lies slightly beyond it and must
        // still count as standing.
        parked.standDistLast = 0.002;
        parked.extrapolationSteps = 1;
        parked.airline = "SWR";
        parked.addSample(gf_groundSample(gf_ahead(kHere, 0.0, lf_metresToNm(c.metres)), 5.0, t + 100));
        EXPECT_EQ(parked.pushBackPending, c.leaves) << c.metres;
        EXPECT_EQ(removing(parked), c.removed) << c.metres;
        // The stand becomes free in both outcomes, whether the aircraft taxis away or is removed;
        // only the 4 m case leaves it occupied.
        EXPECT_EQ(g_stands[0].occupied, !c.leaves && !c.removed) << c.metres;
        if (c.leaves) {
            // Left once: the stand learnt it, and the parked sample falls due at once.
            EXPECT_EQ(parked.previousPhase, kPhaseParked);
            ASSERT_THAT(parked.samples, SizeIs(2));
            EXPECT_EQ(parked.samples.front().dueTick, now() + 1);
            EXPECT_EQ(parked.extrapolationSteps, 0);
            EXPECT_FALSE(parked.samples.back().stationary);
        }
    }
}

TEST_F(TrackFilterTest, LiftingOffAgainAfterATouchdownIsADeparture) {
    const std::int64_t t = now();
    LiveAircraft a =
        aircraft("A320", {gf_groundSample(kHere, 120.0, t),
                          gf_airSample(gf_ahead(kHere, 90.0, 0.5), 100.0, 140.0, 500.0, t + 400)});
    a.onGround = true;
    a.rollingOut = true;
    a.heading = kPi / 2.0;
    // Throws away the commands queued so far, so that the lists compared below hold only what
    // addSample sends.
    takeEvents();
    a.addSample(gf_airSample(gf_ahead(kHere, 90.0, 1.0), 300.0, 150.0, 1000.0, t + 800));
    EXPECT_TRUE(a.departing);
    // The departure is carried by the departing flag; the phase stays at taxi. The airborne report
    // is filed as usual.
    EXPECT_EQ(a.phase, kPhaseTaxi);
    EXPECT_THAT(a.samples, SizeIs(3));
    const std::vector<EventCommand> events = takeEvents();
    // Comparing whole lists also checks the number of commands: one for the throttle and one for
    // the spoilers.
    EXPECT_EQ(dataOf(events, kThrottleSet), (std::vector<std::uint32_t>{11468}));
    EXPECT_EQ(dataOf(events, kSpoilersSet), (std::vector<std::uint32_t>{16383}));
}

// ---- identity ------------------------------------------------------------------------------------------

TEST_F(TrackFilterTest, ACallsignChangeRenamesOrCreatesAgainButTheRegistrationIsNoCallsign) {
    struct Case {
        std::string callsign;
        bool guidChanges;
        std::string expected;
        bool recreated;
    };
    // A new callsign is taken over in place while GUID_CHANGES is off and makes the object be
    // created again while it is on. A registration sent as callsign and an empty callsign leave
    // SWR1 alone even with the setting on.
    for (const Case& c : {Case{"SWR9", false, "SWR9", false}, Case{"SWR9", true, "SWR9", true},
                          Case{"HB-JLA", true, "SWR1", false}, Case{"", true, "SWR1", false}}) {
        GUID_CHANGES.set(c.guidChanges);
        g_removalQueue.clear();
        LiveAircraft a =
            aircraft("A320", {gf_airSample(kHere, 20000.0, 300.0, 0.0, now()),
                              gf_airSample(gf_ahead(kHere, 0.0, 1.0), 20000.0, 300.0, 0.0, now() + 1200)});
        a.heading = 0.3;
        AircraftIdentity report;
        report.callsign = c.callsign;
        const bool file = a.updateIdentity(report);
        EXPECT_EQ(a.callsign, c.expected) << c.callsign;
        // The return value tells the caller whether to file the report's sample; it is false when
        // the object is to be created again.
        EXPECT_EQ(file, !c.recreated) << c.callsign;
        EXPECT_EQ(a.inState(StaticState::LiveryChange), c.recreated) << c.callsign;
        if (c.recreated) {
            EXPECT_EQ(g_removalQueue, (std::deque<std::uint32_t>{kTestObject}));
            // The new object has to start with the heading of the old one, so 0.3 is stored before
            // the old object goes.
            EXPECT_TRUE(a.keptHeadingValid);
            EXPECT_DOUBLE_EQ(a.keptHeading, 0.3);
            // The copy of where it is now, due at the next tick, goes first.
            ASSERT_THAT(a.samples, SizeIs(3));
            EXPECT_EQ(a.samples.front().dueTick, now() + 1);
        }
    }
}

TEST_F(TrackFilterTest, BeforeItIsShownAReportFillsInWhatTheAircraftLacks) {
    LiveAircraft a = aircraft("A320", {gf_airSample(kHere, 20000.0, 300.0, 0.0, now())});
    // Unlike an aircraft already shown, one not yet in the simulator is not renamed: the report
    // supplies only what is empty. The registration is cleared for this and gets filled, while
    // SWR1 stands against OTHER1.
    a.state = static_cast<std::int32_t>(StaticState::NotInSim);
    a.registration.clear();
    AircraftIdentity report;
    report.callsign = "OTHER1";
    report.registration = "HB-JLB";
    report.origin = "LSZH";
    EXPECT_TRUE(a.updateIdentity(report));
    EXPECT_EQ(a.callsign, "SWR1");  // kept
    EXPECT_EQ(a.registration, "HB-JLB");
    EXPECT_EQ(a.origin, "LSZH");
}

}  // namespace
}  // namespace orv::test
