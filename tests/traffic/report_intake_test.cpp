// The intake of traffic reports: which report of a known hex id the engine takes, which new hex id becomes
// a live aircraft, how many waiting reports one tick takes, and the limit on the number of live aircraft.
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/log_throttle.h"
#include "core/settings.h"
#include "support/case_name.h"
#include "traffic/engine/engine.h"
#include "traffic/engine_fixture.h"

namespace orv::test {
namespace {

constexpr AircraftKey kKey = 4300001;
// Every report from lf_report carries this time in seconds, and a test makes a later one by adding
// to it. Whole seconds add exactly to a double of this size, so the oneSecondLater case lies right
// on the limit and not a rounding error beside it.
constexpr double kLastTime = 1.7e9;

// Builds a report at one fixed position and time, so that a test states only what its case is
// about. The altitude decides the airborne flag: 0 gives a ground report, anything above it an
// airborne one. A second report of the same aircraft needs its time, and where wanted its
// position, moved by the caller.
TrafficReport lf_report(AircraftKey hexId, std::string callsign, std::string type, double altitudeFt,
                        double groundSpeedKt, double trackDeg = 90.0) {
    TrafficReport r;
    r.hexId = hexId;
    r.callsign = std::move(callsign);
    r.type = std::move(type);
    r.reportTime = kLastTime;
    r.sample.lat = 47.5;
    r.sample.lon = 8.5;
    r.sample.altitude = altitudeFt;
    r.sample.airborne = altitudeFt > 0.0;
    r.sample.groundSpeed = groundSpeedKt;
    r.sample.track = trackDeg;
    r.sample.dueTick = g_tick.load() + kReportDelayTicks;
    return r;
}

// ---- a report of a known hex id ----------------------------------------------------------------------

struct UpdateCase {
    std::string name;
    double newestKt;
    bool newestAirborne;
    double reportKt;
    // Added to the 90-degree track of the first report. The speed and state cases use 20 degrees,
    // so that the filters for steady cruise and slow taxi do not decide them.
    double trackChangeDeg;
    // Seconds between the last report taken and this one; 0 gives both the same time.
    double dtSeconds;
    bool taken;
    StaticState state = StaticState::InSim;
    bool extrapolating = false;
    bool emptyQueue = false;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownHexId : public TrafficTest, public ::testing::WithParamInterface<UpdateCase> {};

// Puts one aircraft straight into the live list in the state the case asks for, sends it a second
// report through gf_processReport and reads from the sample queue and the last report time whether
// the report was taken.
TEST_P(KnownHexId, TakesOnlyAReportThatAddsSomething) {
    const UpdateCase& c = GetParam();
    TrafficReport first = lf_report(kKey, "SWR1", "A320", c.newestAirborne ? 20000.0 : 0.0, c.newestKt);
    // The cast moves only the identity part out of the report; its sample stays whole and is still
    // needed for the constructor below.
    AircraftSpec spec(std::move(static_cast<AircraftIdentity&>(first)));
    spec.key = kKey;
    g_liveAircraft.emplace_back(first.sample, std::move(spec), kLastTime);
    LiveAircraft& a = g_liveAircraft.back();
    a.state = static_cast<std::int32_t>(c.state);
    a.phase = c.state == StaticState::NotInSim ? kPhaseNew : (c.newestAirborne ? kPhaseAirborne : kPhaseTaxi);
    a.onGround = !c.newestAirborne;
    a.objectId = 1001;
    // A count above zero marks the aircraft as running on by dead reckoning. In
    // cruiseDeadReckoning the 2 s at 400 kt are only about 412 m, short of the 450 m, and the
    // report is taken all the same.
    a.extrapolationSteps = c.extrapolating ? 3 : 0;
    // The constructor has queued the first sample, so an empty queue has to be made by hand. The
    // emptyQueue case then takes a report with the same time and track as the last one.
    if (c.emptyQueue) {
        a.samples.clear();
    }

    TrafficReport report = lf_report(kKey, "SWR1", "A320", c.newestAirborne ? 20000.0 : 0.0, c.reportKt,
                                     90.0 + c.trackChangeDeg);
    report.reportTime = kLastTime + c.dtSeconds;
    // About 0.6 nm north of the first position, the same in every case, so the position is not
    // what sets the cases apart.
    report.sample.lat += 0.01;
    const std::size_t before = a.samples.size();
    gf_processReport(report);
    EXPECT_EQ(a.samples.size(), before + (c.taken ? 1 : 0));
    // A refused report must leave the last report time alone, or the next one would be measured
    // against a report that was never used. With a difference of 0 the two times are equal whether
    // or not the report was taken.
    EXPECT_EQ(a.lastReportTime == report.reportTime, c.taken || c.dtSeconds == 0.0);
    EXPECT_EQ(g_liveAircraft.size(), 1U);
}

// Pairs on both sides of each limit. 400 kt is about 205.8 m/s, so 2.18 s give 449 m and are
// refused, while 2.2 s give 453 m and are taken; at 120 kt the 450 m are not asked for. 30 kt is
// about 15.4 m/s: 1.2 s give 18.5 m, refused, and 1.4 s give 21.6 m, taken, while 31 kt is already
// outside the taxi rule. At 0 kt the 20 m are never covered, so there the 15 s decide.
INSTANTIATE_TEST_SUITE_P(
    Filters, KnownHexId,
    ::testing::Values(
        // Newer by more than a second.
        UpdateCase{"sameTime", 200.0, true, 200.0, 20.0, 0.0, false},
        UpdateCase{"oneSecondLater", 200.0, true, 200.0, 20.0, 1.0, false},
        UpdateCase{"justOverASecond", 200.0, true, 200.0, 20.0, 1.01, true},
        // Speed jumps.
        UpdateCase{"from4To80", 4.0, false, 80.0, 20.0, 3.0, false},
        UpdateCase{"from6To59", 6.0, false, 59.0, 20.0, 3.0, true},
        UpdateCase{"from6To60", 6.0, false, 60.0, 20.0, 3.0, false},
        UpdateCase{"from80To4", 80.0, false, 4.0, 20.0, 3.0, false},
        UpdateCase{"from60To6", 60.0, false, 6.0, 20.0, 3.0, false},
        UpdateCase{"from59To6", 59.0, false, 6.0, 20.0, 3.0, true},
        // Steady cruise: 450 m at the reported speed.
        UpdateCase{"cruiseAt120", 120.0, true, 120.0, 0.0, 2.0, true},
        UpdateCase{"cruiseAt400Soon", 400.0, true, 400.0, 0.0, 2.18, false},
        UpdateCase{"cruiseAt400Later", 400.0, true, 400.0, 0.0, 2.2, true},
        UpdateCase{"cruiseTurning", 400.0, true, 400.0, 1.1, 2.0, true},
        UpdateCase{"cruiseDeadReckoning", 400.0, true, 400.0, 0.0, 2.0, true, StaticState::InSim, true},
        // Slow taxi: 20 m at the reported speed, at most 15 s.
        UpdateCase{"taxiAt30Soon", 30.0, false, 30.0, 0.0, 1.2, false},
        UpdateCase{"taxiAt30Later", 30.0, false, 30.0, 0.0, 1.4, true},
        UpdateCase{"taxiAt31", 31.0, false, 31.0, 0.0, 1.2, true},
        UpdateCase{"taxiTurning", 30.0, false, 30.0, 2.1, 1.2, true},
        UpdateCase{"standingFor15s", 0.0, false, 0.0, 0.0, 15.0, false},
        UpdateCase{"standingFor16s", 0.0, false, 0.0, 0.0, 16.0, true},
        // Its state.
        UpdateCase{"liveryChange", 200.0, true, 200.0, 20.0, 3.0, false, StaticState::LiveryChange},
        UpdateCase{"removing", 200.0, true, 200.0, 20.0, 3.0, false, StaticState::Removing},
        UpdateCase{"emptyQueue", 200.0, true, 200.0, 0.0, 0.0, true, StaticState::InSim, false, true}),
    CaseName{});

// A report just above the park airport's ground is no airborne report; the aircraft not yet shown waits.
TEST_F(TrafficTest, ANewAircraftTakesNoReportJustAboveTheParkAirportsGround) {
    // The airport lies about 3.6 nm from the position lf_report gives, with its ground at 0 ft, so
    // the altitudes below are also heights above it.
    g_parkAirport.set({"LSZH", "ZRH", {47.45, 8.55}, 0.0});
    TrafficReport first = lf_report(kKey, "SWR1", "A320", 500.0, 150.0);
    gf_processReport(first);
    ASSERT_EQ(g_liveAircraft.size(), 1U);
    TrafficReport low = lf_report(kKey, "SWR1", "A320", 50.0, 150.0, 120.0);
    low.reportTime = kLastTime + 5.0;
    low.sample.lat += 0.01;
    gf_processReport(low);
    EXPECT_EQ(g_liveAircraft[0].samples.size(), 1U);
    TrafficReport higher = lf_report(kKey, "SWR1", "A320", 200.0, 150.0, 120.0);
    // The same time as the refused report. It counts as newer only because the refusal left the
    // last report time where it was.
    higher.reportTime = kLastTime + 5.0;
    higher.sample.lat += 0.01;
    gf_processReport(higher);
    EXPECT_EQ(g_liveAircraft[0].samples.size(), 2U);
}

// ---- a new hex id ---------------------------------------------------------------------------------------

struct NewCase {
    std::string name;
    std::string type;
    // Used to find the type when the report has none, or one that is not known: D-AIZA leads to
    // A320 in both cases.
    std::string registration;
    double altitudeFt;
    std::string createdType;  // empty: nothing created
    bool parkAtZero = false;
};

void PrintTo(const NewCase& c, std::ostream* os) {
    *os << c.name;
}

class NewHexId : public TrafficTest, public ::testing::WithParamInterface<NewCase> {};

// Sends one report into an empty live list. Either nothing is created, or the new record carries
// the resolved type and the key, and starts as a new aircraft not yet in the simulator.
TEST_P(NewHexId, BecomesALiveAircraftWhenItsTypeAndHeightAllowIt) {
    const NewCase& c = GetParam();
    // The three optional groups are switched off, so that C172, EC35 and F16 are refused for their
    // group although their types are known.
    LIGHT_AIRCRAFT.set(false);
    HELICOPTERS.set(false);
    HIGH_PERF_AIRCRAFT.set(false);
    if (c.parkAtZero) {
        g_parkAirport.set({"LSZH", "ZRH", {47.45, 8.55}, 0.0});
    }
    TrafficReport report = lf_report(kKey, "SWR1", c.type, c.altitudeFt, 150.0);
    report.registration = c.registration;
    gf_processReport(report);
    // Returning here keeps the checks below from indexing an empty list.
    if (c.createdType.empty()) {
        EXPECT_TRUE(g_liveAircraft.empty());
        return;
    }
    ASSERT_EQ(g_liveAircraft.size(), 1U);
    const LiveAircraft& a = g_liveAircraft[0];
    EXPECT_EQ(a.type, c.createdType);
    EXPECT_EQ(a.key, kKey);
    EXPECT_EQ(a.coupledCs1, "SWR1");
    EXPECT_EQ(a.phase, kPhaseNew);
    EXPECT_TRUE(a.inState(StaticState::NotInSim));
    // The turn rate has to come from the category of the resolved type, which matters when the
    // type was found through the registration.
    EXPECT_DOUBLE_EQ(a.baseTurnRate, gf_motionValues(a.category).turnRateRad);
}

// The height limit lies between 119 ft, refused, and 121 ft, taken, and holds only with a park
// airport set: 50 ft without one creates the aircraft.
INSTANTIATE_TEST_SUITE_P(
    Intake, NewHexId,
    ::testing::Values(NewCase{"knownLarge", "A320", "", 20000.0, "A320"},
                      NewCase{"typeFromTheRegistration", "", "D-AIZA", 20000.0, "A320"},
                      NewCase{"unknownTypeFromTheRegistration", "XX9", "D-AIZA", 20000.0, "A320"},
                      NewCase{"unknownTypeNoRecord", "XX9", "", 20000.0, ""},
                      NewCase{"lightWhileLightIsOff", "C172", "", 20000.0, ""},
                      NewCase{"rotorcraftWhileHelicoptersIsOff", "EC35", "", 20000.0, ""},
                      NewCase{"highPerfWhileItIsOff", "F16", "", 20000.0, ""},
                      NewCase{"justAboveTheParkAirport", "A320", "", 50.0, "", true},
                      NewCase{"at119FtAboveTheParkAirport", "A320", "", 119.0, "", true},
                      NewCase{"at121FtAboveTheParkAirport", "A320", "", 121.0, "A320", true},
                      NewCase{"wellAboveTheParkAirport", "A320", "", 200.0, "A320", true},
                      NewCase{"lowWithoutAParkAirport", "A320", "", 50.0, "A320"}),
    CaseName{});

// Five reports leave four aircraft. Only the twin is ignored, as it shares both callsign and type
// with the first; another type under the same callsign is a new aircraft. The two reports without
// a callsign share their type and both stay, since an empty callsign identifies nobody.
TEST_F(TrafficTest, ANewHexIdOfAKnownCallsignAndTypeIsIgnoredUnlessTheCallsignIsEmpty) {
    TrafficReport first = lf_report(kKey, "SWR1", "A320", 20000.0, 300.0);
    gf_processReport(first);
    TrafficReport twin = lf_report(kKey + 1, "SWR1", "A320", 20000.0, 300.0);
    gf_processReport(twin);
    EXPECT_EQ(g_liveAircraft.size(), 1U);
    TrafficReport otherType = lf_report(kKey + 2, "SWR1", "A321", 20000.0, 300.0);
    gf_processReport(otherType);
    TrafficReport noCallsign = lf_report(kKey + 3, "", "A320", 20000.0, 300.0);
    noCallsign.registration = "HB-XYZ";
    gf_processReport(noCallsign);
    TrafficReport noCallsignEither = lf_report(kKey + 4, "", "A320", 20000.0, 300.0);
    gf_processReport(noCallsignEither);
    EXPECT_EQ(g_liveAircraft.size(), 4U);
}

// The records move when others are erased; a report still finds its own and creates no second one.
TEST_F(TrafficTest, AReportFindsItsAircraftAfterOthersWereErased) {
    for (AircraftKey i = 0; i < 3; ++i) {
        TrafficReport r = lf_report(kKey + i, fmt::format("X{}", i), "A320", 20000.0, 300.0);
        gf_processReport(r);
    }
    ASSERT_EQ(g_liveAircraft.size(), 3U);
    g_liveAircraft[0].drop = true;
    lf_advanceLiveAircraft();  // the purge of dropped records
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    // X2 was the third record and is the second after the purge, so an index remembered from
    // before the purge would miss it. The time, track and position differ enough for the report to
    // pass the filters for a known hex id.
    TrafficReport later = lf_report(kKey + 2, "X2", "A320", 20000.0, 300.0, 120.0);
    later.reportTime = kLastTime + 10.0;
    later.sample.lat += 0.01;
    gf_processReport(later);
    ASSERT_EQ(g_liveAircraft.size(), 2U);
    EXPECT_EQ(g_liveAircraft[1].key, kKey + 2);
    EXPECT_EQ(g_liveAircraft[1].samples.size(), 2U);
}

// More new hex ids than the simulator can show are dropped, with one line a minute.
TEST_F(TrafficTest, TheLiveAircraftStopAtTheSimulatorsLimit) {
    LogThrottle::Clock::time_point now{std::chrono::hours(1)};
    // The lambda refers to the local variable, so moving that variable on by a minute later moves
    // the throttle's clock with it and no real time has to pass.
    LogThrottle::setClockForTests([&now] { return now; });
    const std::size_t linesBefore = logLines().size();
    // Five more than fit: the first 1000 become aircraft and the report of kKey + 1000 writes the
    // line. The other four are only counted, which gives the "4 more left out" of the later line.
    for (AircraftKey i = 0; i < kMaxLiveAircraft + 5; ++i) {
        TrafficReport r = lf_report(kKey + i, fmt::format("X{}", i), "A320", 20000.0, 300.0);
        gf_processReport(r);
    }
    EXPECT_EQ(g_liveAircraft.size(), kMaxLiveAircraft);
    ASSERT_EQ(logLines().size(), linesBefore + 1);
    EXPECT_EQ(
        logLines().back(),
        fmt::format("===> 1000 live aircraft: the report of the new hex id {} is dropped", kKey + 1000));
    // A known hex id is still taken.
    TrafficReport known = lf_report(kKey, "X0", "A320", 20000.0, 300.0, 120.0);
    known.reportTime = kLastTime + 10.0;
    known.sample.lat += 0.01;
    gf_processReport(known);
    ASSERT_FALSE(g_liveAircraft.empty());
    EXPECT_EQ(g_liveAircraft[0].samples.size(), 2U);
    // A minute later the next one dropped writes the line again, with the count of those left out.
    now += std::chrono::minutes(1);
    // A key and callsign not used before, so that the report is dropped for the limit and not as a
    // known aircraft or a twin.
    TrafficReport next = lf_report(kKey + 2000, "Y0", "A320", 20000.0, 300.0);
    gf_processReport(next);
    ASSERT_EQ(logLines().size(), linesBefore + 2);
    EXPECT_EQ(
        logLines().back(),
        fmt::format("===> 1000 live aircraft: the report of the new hex id {} is dropped (4 more left out)",
                    kKey + 2000));
    LogThrottle::setClockForTests({});
}

// ---- the waiting reports of a tick
// -------------------------------------------------------------------------

class ReportQueueTest : public EngineTest {};

// The first batch of 30 fits into one tick. The second is six longer than a tick's limit, so one
// tick takes the limit and the next the remaining six; nothing is lost in between.
TEST_F(ReportQueueTest, ATickTakesEveryWaitingReportUpToItsLimit) {
    const auto queueReports = [](AircraftKey first, std::size_t count) {
        // Held only while the lambda fills the queue, so the engine does not run with the queue
        // locked by the test.
        const std::lock_guard lock(g_reportMutex);
        for (std::size_t i = 0; i < count; ++i) {
            const AircraftKey key = first + static_cast<AircraftKey>(i);
            // The callsigns must differ, because a new hex id with a known callsign and type is
            // ignored. The first batch runs from Q1 to Q30 and the second starts at Q101.
            g_reportQueue.push_back(lf_report(key, fmt::format("Q{}", key % 1000), "A320", 20000.0, 300.0));
        }
    };
    queueReports(kKey, 30);
    m_engine->run(1);
    EXPECT_EQ(g_liveAircraft.size(), 30U);
    queueReports(kKey + 100, kMaxReportsPerTick + 6);
    m_engine->run(1);
    EXPECT_EQ(g_liveAircraft.size(), 30U + kMaxReportsPerTick);
    m_engine->run(1);
    EXPECT_EQ(g_liveAircraft.size(), 30U + kMaxReportsPerTick + 6);
    const std::lock_guard lock(g_reportMutex);
    EXPECT_TRUE(g_reportQueue.empty());
}

}  // namespace
}  // namespace orv::test
