/*
 * Checks how one split traffic line is turned into a queued report or ends at a rule. Most tests
 * take a line that is accepted, change a few numbered fields, pass it to processLine and compare
 * the outcome, the report queue and the reader's state. Tables cover each rule alone and pairs of
 * broken rules, which pin the order of the checks. Reader, queue and filter globals are shared by
 * all lines of one test, so the fixture sets them anew and single() empties the queue after each
 * report. Error texts and the splitting of raw lines are checked last.
 */
#include "traffic/traffic_line.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/traffic_radius.h"
#include "fleet/aircraft_lists.h"
#include "support/case_name.h"
#include "traffic/traffic_fixture.h"

namespace orv {
namespace {

// The same point as in baseLine(), so an unedited line lies at distance zero from the centre.
constexpr double kCentreLat = 51.47;
constexpr double kCentreLon = -0.45;

// A line that gives a report: airborne at 35000 ft and 450 kt at the centre of the radius.
std::vector<std::string> baseLine() {
    // A full line has 29 fields; those not set here stay empty. Field 17 is not adsb_icao, so the
    // true heading in field 25 is not used unless a test changes the source.
    std::vector<std::string> f(29);
    f[0] = "rt";
    f[1] = "11259375";
    f[2] = "51.47";
    f[3] = "-0.45";
    f[4] = "35000";
    f[5] = "-640";
    f[7] = "270";
    f[8] = "450";
    f[9] = "BAW123";
    f[10] = "A320";
    f[11] = "G-EUUA";
    f[12] = "EGLL";
    f[13] = "KJFK";
    f[14] = "1718000000.5";
    f[15] = "0";
    f[17] = "adsb";
    f[20] = "440";
    f[23] = "0";
    f[25] = "271";
    f[28] = "A3";
    return f;
}

using Edits = std::vector<std::pair<std::size_t, std::string>>;

std::vector<std::string> lineWith(const Edits& edits) {
    std::vector<std::string> f = baseLine();
    for (const auto& [index, text] : edits) {
        // An index beyond the 29 fields throws, so a mistyped field number fails the test instead
        // of changing nothing.
        f.at(index) = text;
    }
    return f;
}

// The views point into the strings of the given vector, which must outlive their use.
std::vector<std::string_view> views(const std::vector<std::string>& fields) {
    return {fields.begin(), fields.end()};
}

// The traffic side as at program start (its resets), then the globals a line is filtered against set to
// a known state for every test.
class TrafficLineTest : public test::TrafficTest {
  protected:
    // The base class resets the traffic side first; values set before that call could be lost. The
    // radius of 40 nm and tick 1234 are the numbers that the expected distances and due times
    // below build on.
    void SetUp() override {
        TrafficTest::SetUp();
        gf_setAcceptReports(true);
        g_trafficRadiusNm = 40.0;
        g_tick = 1234;
        reader.setCentre({kCentreLat, kCentreLon});
    }

    // The park airport at the centre of the radius (or `offsetDeg` of latitude north of it).
    static void parkAirportNear(double elevationFt = 80.0, double offsetDeg = 0.0) {
        // A degree of latitude is 60 nm, so an offset of 0.1 puts the airport 6 nm north.
        g_parkAirport.set({"EGLL", "LHR", {kCentreLat + offsetDeg, kCentreLon}, elevationFt});
    }

    LineOutcome run(const std::vector<std::string>& fields) {
        const auto v = views(fields);
        return processLine(v, reader);
    }

    // The one report a line gave.
    TrafficReport single(const Edits& edits) {
        // Runs the line, takes its report out and empties the queue, so a test can call this
        // repeatedly and each call again expects exactly one report. If the line gave none, the
        // checks fail and an empty report comes back, which avoids reading the front of an empty
        // queue.
        const LineOutcome outcome = run(lineWith(edits));
        EXPECT_EQ(outcome.result, LineResult::Accepted) << gf_lineErrorText(outcome, views(lineWith(edits)));
        const std::lock_guard lock(g_reportMutex);
        EXPECT_EQ(g_reportQueue.size(), 1u);
        if (g_reportQueue.empty()) {
            return {};
        }
        TrafficReport report = std::move(g_reportQueue.front());
        g_reportQueue.clear();
        return report;
    }

    // Keeps what passes from line to line: the centre, the latest time stamp, the reference
    // altitude and the callsigns collected for a renewal.
    TrafficLineState reader;
};

// ---- the rules in their order, as one table --------------------------------------------------------

enum class Park { None, Here, SixNmAway };

// The cases are filled by position and leave out trailing members, so a new member belongs at the
// end with a default. An error code of 0 goes with the outcomes that are not a bad field.
struct LineCase {
    std::string name;
    Edits edits;
    LineResult result;
    std::int32_t errorCode = 0;
    Park park = Park::None;
    bool tenNmRadiusAtLoadedAirport = false;  // g_autoRangeTen and g_parkAirportLoaded, airport at 100 ft
    bool acceptanceOff = false;
};

class LineRules : public TrafficLineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineRules, EndsTheLineAtItsRule) {
    const LineCase& c = GetParam();
    if (c.park == Park::Here) {
        parkAirportNear();
    } else if (c.park == Park::SixNmAway) {
        parkAirportNear(80.0, 0.1);  // 6 nm north
    }
    if (c.tenNmRadiusAtLoadedAirport) {
        // Replaces any airport chosen through park. At an elevation of 100 ft the limit of 3000 ft
        // above it falls at 3100 ft: that altitude is accepted and 3101 ft is not.
        parkAirportNear(100.0);
        g_autoRangeTen = true;
        g_parkAirportLoaded = true;
    }
    if (c.acceptanceOff) {
        gf_setAcceptReports(false);
    }
    const auto fields = lineWith(c.edits);
    const LineOutcome outcome = run(fields);
    EXPECT_EQ(outcome.result, c.result) << gf_lineErrorText(outcome, views(fields));
    EXPECT_EQ(outcome.errorCode, c.errorCode);
    const std::lock_guard lock(g_reportMutex);
    // Only an accepted line may leave a report; every other outcome has to leave the queue empty.
    EXPECT_EQ(g_reportQueue.size(), c.result == LineResult::Accepted ? 1u : 0u);
}

using R = LineResult;
// Too long for a registration: it counts as none, which ends the line when the flag is F and
// otherwise leaves the report's registration empty.
const std::string k13Chars = "ABCDEFGHIJKLM";

// Each case changes the accepted line just enough to meet one rule. Latitude 52.2 is 0.73 degrees
// or 43.8 nm north, beyond the 40 nm radius. Numbers are read from the start of the text, so
// 51.47abc passes and the hex id 12ab counts as 12, which is too low. Ids are unsigned: 4294967295
// passes and one more is a bad field. An altitude that is not a number is no error but means on
// the ground, and such a line is dropped without a park airport nearby.
INSTANTIATE_TEST_SUITE_P(
    TrafficLine, LineRules,
    ::testing::Values(
        LineCase{"Accepted", {}, R::Accepted},
        // 1. time stamp
        LineCase{"TimestampUnreadable", {{14, "t"}}, R::BadField, 741},
        LineCase{"TimestampNaN", {{14, "nan"}}, R::BadField, 741},
        LineCase{"TimestampInfinite", {{14, "inf"}}, R::BadField, 741},
        // 2. registration and flag
        LineCase{"LongRegistrationWithFlagF", {{11, k13Chars}, {15, "F"}}, R::NoRegistrationF},
        LineCase{"NullRegistrationWithFlagF", {{11, "null"}, {15, "F"}}, R::NoRegistrationF},
        LineCase{"LongRegistrationOtherFlagKept", {{11, k13Chars}, {15, "T"}}, R::Accepted},
        LineCase{"RegistrationWithFlagFKept", {{15, "F"}}, R::Accepted},
        // 3. position
        LineCase{"LatitudeUnreadable", {{2, "null"}}, R::BadField, 742},
        LineCase{"LatitudeWithLeadingBlank", {{2, " 51.47"}}, R::BadField, 742},
        LineCase{"LatitudeWithPlusSign", {{2, "+51.47"}}, R::BadField, 742},
        LineCase{"LatitudeBeyondDouble", {{2, "1e400"}}, R::BadField, 742},
        LineCase{"LatitudeWithTrailingText", {{2, "51.47abc"}}, R::Accepted},
        LineCase{"LongitudeEmpty", {{3, ""}}, R::BadField, 743},
        LineCase{"NoPositionBox", {{2, "0.0005"}, {3, "0.01"}}, R::BadField, 744},
        LineCase{"JustSouthOfNoPositionBox", {{2, "-0.0001"}, {3, "0.01"}}, R::OutsideRadius},
        LineCase{"LatitudeBeyond90", {{2, "90.0001"}}, R::BadField, 744},
        LineCase{"LatitudeNaN", {{2, "NaN"}}, R::BadField, 744},
        LineCase{"LongitudeMinusInfinity", {{3, "-Infinity"}}, R::BadField, 744},
        // 4. radius
        LineCase{"OutsideRadius", {{2, "52.2"}}, R::OutsideRadius},
        // 6, 7. kind
        LineCase{"EmitterB1", {{28, "B1"}}, R::UnwantedKind},
        LineCase{"EmitterC2", {{28, "C2"}}, R::UnwantedKind},
        LineCase{"EmitterEmpty", {{28, ""}}, R::UnwantedKind},
        LineCase{"TypeZZZZ", {{10, "ZZZZ"}}, R::UnwantedKind},
        LineCase{"TypeGLID", {{10, "GLID"}}, R::UnwantedKind},
        LineCase{"TypeOfFiveCharacters", {{10, "A320X"}}, R::UnwantedKind},
        LineCase{"TypeNull", {{10, "null"}}, R::UnwantedKind},
        LineCase{"TypeZero", {{10, "0"}}, R::UnwantedKind},
        // 8. true heading
        LineCase{"HeadingUnreadable", {{17, "adsb_icao"}, {25, "x"}}, R::BadField, 745},
        LineCase{"HeadingInfinite", {{17, "adsb_icao"}, {25, "inf"}}, R::BadField, 746},
        LineCase{"HeadingAbove360", {{17, "adsb_icao"}, {25, "361"}}, R::BadField, 746},
        LineCase{"HeadingNegativeKept", {{17, "adsb_icao"}, {25, "-5"}}, R::Accepted},
        LineCase{"HeadingNotReadWithoutAdsbIcao", {{25, "x"}}, R::Accepted},
        // 9. hex id
        LineCase{"HexId10000", {{1, "10000"}}, R::HexIdTooLow},
        LineCase{"HexId10001", {{1, "10001"}}, R::Accepted},
        LineCase{"HexIdLeadingDigitsOnly", {{1, "12ab"}}, R::HexIdTooLow},
        LineCase{"HexIdWithoutDigit", {{1, "ab12"}}, R::BadField, 640},
        LineCase{"HexIdNegative", {{1, "-12345"}}, R::BadField, 640},
        LineCase{"HexIdWithPlusSign", {{1, "+12345"}}, R::BadField, 640},
        LineCase{"HexIdAbove32Bits", {{1, "4294967296"}}, R::BadField, 640},
        LineCase{"HexIdLargest", {{1, "4294967295"}}, R::Accepted},
        LineCase{"HexIdAbove2Pow31", {{1, "2147483648"}}, R::Accepted},
        // 10. ground speed
        LineCase{"GroundSpeedUnreadable", {{8, "fast"}}, R::BadField, 747},
        LineCase{"GroundSpeedNaN", {{8, "nan"}}, R::BadField, 747},
        LineCase{"GroundSpeedInfinite", {{8, "inf"}}, R::BadField, 747},
        LineCase{"GroundSpeedWithExponent", {{8, "4.5e2"}}, R::Accepted},
        // 11. callsign
        LineCase{"TowCallsign", {{9, "TOW 12"}}, R::TowCallsign},
        LineCase{"ERARMTR0", {{9, "ERARMTR0"}}, R::BlockedCallsign},
        LineCase{"NoRegistrationNoCallsign", {{9, "null"}, {11, "null"}}, R::NoIdentity},
        LineCase{"AtCallsignWithRegistration", {{9, "AB@12"}}, R::Accepted},
        LineCase{"AtCallsignWithoutRegistration", {{9, "AB@12"}, {11, "null"}}, R::NoIdentity},
        LineCase{"CallsignWithoutRegistration", {{11, ""}}, R::Accepted},
        // 12. altitude and the ground test
        LineCase{"AltitudeUnreadable", {{4, "high"}}, R::BadField, 641},
        LineCase{"AltitudeInfinite", {{4, "inf"}}, R::BadField, 641},
        LineCase{"AltitudeNaNIsOnGround", {{4, "nan"}}, R::GroundAwayFromPark},
        // 13. ten-nm radius at the park airport
        LineCase{"At3000FtAboveAirport", {{4, "3100"}}, R::Accepted, 0, Park::None, true},
        LineCase{"Above3000FtAboveAirport", {{4, "3101"}}, R::HighAboveParkAirport, 0, Park::None, true},
        LineCase{"Above3000FtWithoutTenNmRadius", {{4, "3101"}}, R::Accepted, 0, Park::Here},
        // 14. on the ground
        LineCase{"GroundWithoutParkAirport", {{4, "0"}}, R::GroundAwayFromPark},
        LineCase{"SlowAtCruiseIsOnGround", {{8, "30"}}, R::GroundAwayFromPark},
        LineCase{"GroundAt6NmFromParkAirport", {{4, "0"}}, R::GroundAwayFromPark, 0, Park::SixNmAway},
        LineCase{"GroundAtParkAirport", {{4, "0"}}, R::Accepted, 0, Park::Here},
        // 15. track
        LineCase{"TrackUnreadable", {{7, "west"}}, R::BadField, 648},
        LineCase{"TrackNaN", {{7, "nan"}}, R::BadField, 648}, LineCase{"TrackEmpty", {{7, ""}}, R::Accepted},
        // 16. vertical speed
        LineCase{"VerticalSpeedUnreadable", {{5, "null"}}, R::BadField, 748},
        LineCase{"VerticalSpeedInfinite", {{5, "-inf"}}, R::BadField, 748},
        // 18. roll
        LineCase{"RollUnreadable", {{23, "x"}}, R::BadField, 750},
        LineCase{"RollNaN", {{23, "nan"}}, R::BadField, 750},
        LineCase{"RollNotReadOnGround", {{4, "0"}, {23, "x"}}, R::Accepted, 0, Park::Here},
        // 19. true airspeed
        LineCase{"TrueAirspeedUnreadable", {{20, ""}}, R::BadField, 691},
        LineCase{"TrueAirspeedNaN", {{20, "nan"}}, R::BadField, 691},
        // 20. acceptance
        LineCase{"AcceptanceOff", {}, R::NotAccepted, 0, Park::None, false, true}),
    test::CaseName{});

// A line that breaks two rules ends at the earlier one, so that no two rules can swap places unseen.
INSTANTIATE_TEST_SUITE_P(
    RuleOrder, LineRules,
    ::testing::Values(
        LineCase{"TimestampBeforeRegistration", {{14, "t"}, {11, "null"}, {15, "F"}}, R::BadField, 741},
        LineCase{"RegistrationBeforePosition", {{11, "null"}, {15, "F"}, {2, "x"}}, R::NoRegistrationF},
        LineCase{"LatitudeBeforeLongitude", {{2, "x"}, {3, "x"}}, R::BadField, 742},
        LineCase{"RadiusBeforeKind", {{2, "52.2"}, {28, "B1"}}, R::OutsideRadius},
        LineCase{"KindBeforeTrueHeading", {{28, "B1"}, {17, "adsb_icao"}, {25, "x"}}, R::UnwantedKind},
        LineCase{"TrueHeadingBeforeHexId", {{17, "adsb_icao"}, {25, "361"}, {1, "x"}}, R::BadField, 746},
        LineCase{"HexIdBeforeGroundSpeed", {{1, "10000"}, {8, "x"}}, R::HexIdTooLow},
        LineCase{"GroundSpeedBeforeCallsign", {{8, "x"}, {9, "TOW 1"}}, R::BadField, 747},
        LineCase{"TowBeforeAtClearsTheCallsign", {{9, "TOW @1"}}, R::TowCallsign},
        LineCase{"BlockedCallsignBeforeIdentity", {{9, "ERARMTR0"}, {11, "null"}}, R::BlockedCallsign},
        LineCase{"IdentityBeforeAltitude", {{9, "null"}, {11, "null"}, {4, "x"}}, R::NoIdentity},
        LineCase{"AltitudeBeforeTrack", {{4, "x"}, {7, "x"}}, R::BadField, 641},
        LineCase{"HighAboveAirportBeforeTrack",
                 {{4, "3101"}, {7, "x"}},
                 R::HighAboveParkAirport,
                 0,
                 Park::None,
                 true},
        LineCase{"GroundAwayBeforeTrack", {{4, "0"}, {7, "x"}}, R::GroundAwayFromPark},
        LineCase{"TrackBeforeVerticalSpeed", {{7, "x"}, {5, "x"}}, R::BadField, 648},
        LineCase{"VerticalSpeedBeforeRoll", {{5, "x"}, {23, "x"}}, R::BadField, 748},
        LineCase{"RollBeforeTrueAirspeed", {{23, "x"}, {20, "x"}}, R::BadField, 750},
        LineCase{"TrueAirspeedBeforeAcceptance", {{20, "x"}}, R::BadField, 691, Park::None, false, true}),
    test::CaseName{});

// ---- short lines -------------------------------------------------------------------------------------

TEST_F(TrafficLineTest, ShortLineReadsItsMissingFieldsAsEmpty) {
    auto fields = baseLine();
    // Without field 28 the emitter category reads as empty, which is an unwanted kind.
    fields.resize(28);  // a line ending "...,," loses its empty last field in the split
    EXPECT_EQ(run(fields).result, LineResult::UnwantedKind);
    // The line was dropped, but its time stamp had already been taken over by then.
    EXPECT_EQ(reader.lastTimestamp(), 1718000000.5);

    // Now the time stamp in field 14 is missing as well. It is the first thing checked, so even a
    // line without fields ends there; the outcome's last number is the field at fault.
    fields.resize(5);
    EXPECT_EQ(run(fields), (LineOutcome{LineResult::BadField, 741, 14}));
    EXPECT_EQ(run({}), (LineOutcome{LineResult::BadField, 741, 14}));
}

// ---- what an accepted line gives ---------------------------------------------------------------------

TEST_F(TrafficLineTest, AcceptedLineGivesItsReport) {
    // 2147483648 is 2 to the power 31, the first id that a signed 32-bit number cannot hold. It
    // must arrive unchanged and must not be taken for the key of a static aircraft.
    const TrafficReport r = single({{1, "2147483648"}});
    // The airline stays empty although the callsign begins with letters that could name one; the
    // line itself does not fill it.
    EXPECT_EQ(r.airline, "");
    EXPECT_EQ(r.type, "A320");
    EXPECT_EQ(r.origin, "EGLL");
    EXPECT_EQ(r.destination, "KJFK");
    EXPECT_EQ(r.callsign, "BAW123");
    EXPECT_EQ(r.coupledCs1, "");
    EXPECT_EQ(r.coupledCs2, "");
    EXPECT_EQ(r.registration, "G-EUUA");
    EXPECT_FALSE(r.coupledSearched);
    EXPECT_EQ(r.reportTime, 1718000000.5);
    EXPECT_EQ(r.hexId, 2147483648U);
    EXPECT_FALSE(gf_isStaticKey(r.hexId));

    const PositionSample& s = r.sample;
    EXPECT_EQ(s.lat, 51.47);
    EXPECT_EQ(s.lon, -0.45);
    EXPECT_EQ(s.altitude, 35000.0);
    EXPECT_EQ(s.groundSpeed, 450.0);
    EXPECT_EQ(s.track, 270.0);
    EXPECT_EQ(s.verticalSpeed, -640.0);
    EXPECT_EQ(s.trueAirspeed, 440.0);
    // A sample falls due 3000 ticks, or 30 s, after the tick at which its line was read.
    EXPECT_EQ(s.dueTick, 1234 + 3000);
    EXPECT_TRUE(s.airborne);
    EXPECT_FALSE(s.stationary);
    // The roll in the line is 0, which gives no bank. The heading of 271 is in the line too but is
    // ignored because of the source in field 17.
    EXPECT_FALSE(s.bank.has_value());
    EXPECT_FALSE(s.trueHeading.has_value());
    EXPECT_FALSE(s.hasTrueHeading);
}

TEST_F(TrafficLineTest, NullTextsBecomeEmpty) {
    // The at sign clears the callsign; the line is still accepted because the registration
    // identifies the aircraft.
    const TrafficReport r = single({{12, "null"}, {13, "null"}, {9, "N123@"}, {11, "N123AB"}});
    EXPECT_EQ(r.origin, "");
    EXPECT_EQ(r.destination, "");
    EXPECT_EQ(r.callsign, "");
    EXPECT_EQ(r.registration, "N123AB");
    EXPECT_EQ(single({{11, k13Chars}}).registration, "");
}

TEST_F(TrafficLineTest, TrueHeadingAndTrack) {
    // A reported 0 heading is north as 2 pi, and a 0 track takes it: 360.
    TrafficReport r = single({{17, "adsb_icao"}, {25, "0"}, {7, "0"}});
    ASSERT_TRUE(r.sample.trueHeading.has_value());
    EXPECT_DOUBLE_EQ(*r.sample.trueHeading, 2 * 3.141592653589793);
    EXPECT_TRUE(r.sample.hasTrueHeading);
    EXPECT_DOUBLE_EQ(r.sample.track, 360.0);

    // An empty track reads as 0, and a track of 0 is replaced by the true heading, here 90.
    r = single({{17, "adsb_icao"}, {25, "90"}, {7, ""}});
    EXPECT_DOUBLE_EQ(*r.sample.trueHeading, 90 * 0.017453292519943295);
    EXPECT_DOUBLE_EQ(r.sample.track, 90.0);

    // A track other than 0 is kept even when it differs from the true heading.
    r = single({{17, "adsb_icao"}, {25, "90"}, {7, "85"}});
    EXPECT_EQ(r.sample.track, 85.0);

    // Negative and NaN headings (minus infinity too) are no heading; the line goes on.
    for (const char* heading : {"-5", "nan", "-nan", "-inf"}) {
        // Only plus infinity and values above 360 are errors. These four are simply treated as no
        // heading, so the track of 0 has nothing to take and stays 0.
        r = single({{17, "adsb_icao"}, {25, heading}, {7, "0"}});
        EXPECT_FALSE(r.sample.trueHeading.has_value()) << heading;
        EXPECT_FALSE(r.sample.hasTrueHeading) << heading;
        EXPECT_EQ(r.sample.track, 0.0) << heading;
    }
}

TEST_F(TrafficLineTest, BankIsMinusTheRoll) {
    // 10 degrees of roll become -0.1745 rad. A missing bank would show up as 0 and fail the
    // comparison.
    EXPECT_DOUBLE_EQ(single({{23, "10"}}).sample.bank.value_or(0.0), -0.17453292519943295);
    // Like 0, a roll of -1 gives no bank at all rather than a small one.
    EXPECT_FALSE(single({{23, "-1"}}).sample.bank.has_value());
    EXPECT_FALSE(single({{23, "0"}}).sample.bank.has_value());
    // On the ground the roll is not read. The airport is needed here because a ground line away
    // from it would be dropped before giving a report.
    parkAirportNear();
    EXPECT_FALSE(single({{4, "0"}, {23, "10"}}).sample.bank.has_value());
}

// ---- the ground test ---------------------------------------------------------------------------------

struct GroundCase {
    std::string name;
    std::string altitude;
    std::string groundSpeed;
    // The ground altitude to compare with, or none when the reader has no reference.
    std::optional<double> reference;
    double expectedAltitude;
};

class GroundTest : public TrafficLineTest, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(GroundTest, GivesTheAltitude) {
    const GroundCase& c = GetParam();
    parkAirportNear();  // so that lines on the ground are kept
    reader.setReferenceAltitude(c.reference);
    const TrafficReport r = single({{4, c.altitude}, {8, c.groundSpeed}});
    EXPECT_EQ(r.sample.altitude, c.expectedAltitude);
    // An altitude of 0 and being on the ground go together: whatever the line said, a ground
    // sample gets 0.
    EXPECT_EQ(r.sample.airborne, c.expectedAltitude != 0.0);
}

// Without a reference only an altitude of 0 or less, or a speed up to 35 kt, means ground. With
// 500 ft as reference the margin shrinks with speed: 120 ft at 43 kt, 90 ft at 80 kt and 45 ft at
// 120 kt, so 545 ft at 120 kt is ground and 546 ft is not. At or below the reference the speed
// does not matter, as with 480 ft at 300 kt. At 14000 ft the reference is no longer used.
INSTANTIATE_TEST_SUITE_P(
    TrafficLine, GroundTest,
    ::testing::Values(GroundCase{"Zero", "0", "100", std::nullopt, 0.0},
                      GroundCase{"Negative", "-50", "100", std::nullopt, 0.0},
                      GroundCase{"NaN", "nan", "100", std::nullopt, 0.0},
                      GroundCase{"MinusInfinity", "-inf", "100", std::nullopt, 0.0},
                      GroundCase{"Slow35AtCruise", "35000", "35", std::nullopt, 0.0},
                      GroundCase{"Slow36AtCruise", "35000", "36", std::nullopt, 35000.0},
                      GroundCase{"LowWithoutReference", "100", "50", std::nullopt, 100.0},
                      GroundCase{"AtReference", "500", "200", 500.0, 0.0},
                      GroundCase{"BelowReference", "480", "300", 500.0, 0.0},
                      GroundCase{"Within45At120", "545", "120", 500.0, 0.0},
                      GroundCase{"Within90At120", "546", "120", 500.0, 546.0},
                      GroundCase{"Within90At80", "590", "80", 500.0, 0.0},
                      GroundCase{"Within90At81", "590", "81", 500.0, 590.0},
                      GroundCase{"Within120At43", "620", "43", 500.0, 0.0},
                      GroundCase{"Beyond120At43", "621", "43", 500.0, 621.0},
                      GroundCase{"NearReferenceBelow14000", "13999", "100", 13990.0, 0.0},
                      GroundCase{"NoTestFrom14000", "14000", "100", 14000.0, 14000.0}),
    test::CaseName{});

// ---- the true airspeed defaults ----------------------------------------------------------------------

struct AirspeedCase {
    std::string name;
    std::string altitude;
    std::string trueAirspeed;
    double expected;
};

class AirspeedDefaults : public TrafficLineTest, public ::testing::WithParamInterface<AirspeedCase> {};

TEST_P(AirspeedDefaults, FollowTheAltitude) {
    const AirspeedCase& c = GetParam();
    // Needed for the case at altitude 0, which would otherwise be dropped as ground traffic away
    // from the park airport.
    parkAirportNear();
    EXPECT_EQ(single({{4, c.altitude}, {20, c.trueAirspeed}}).sample.trueAirspeed, c.expected);
}

// Exactly -1 asks for a default chosen by altitude, and each step includes its upper end: 5000 ft
// gives 220 kt, 5001 ft gives 250 kt, 20000 ft gives 350 kt and 20001 ft gives 430 kt. Other
// numbers are taken as reported, even -2.
INSTANTIATE_TEST_SUITE_P(TrafficLine, AirspeedDefaults,
                         ::testing::Values(AirspeedCase{"OnGround", "0", "-1", 180.0},
                                           AirspeedCase{"At1500", "1500", "-1", 180.0},
                                           AirspeedCase{"At2000", "2000", "-1", 180.0},
                                           AirspeedCase{"At5000", "5000", "-1", 220.0},
                                           AirspeedCase{"At5001", "5001", "-1", 250.0},
                                           AirspeedCase{"At10000", "10000", "-1", 250.0},
                                           AirspeedCase{"At20000", "20000", "-1", 350.0},
                                           AirspeedCase{"At20001", "20001", "-1", 430.0},
                                           AirspeedCase{"MinusTwoStays", "20001", "-2", -2.0},
                                           AirspeedCase{"ReportedStays", "1500", "155", 155.0}),
                         test::CaseName{});

// ---- traces a line leaves in the reader --------------------------------------------------------------

TEST_F(TrafficLineTest, TimestampOfEveryReadableLineBecomesTheLatest) {
    // The time stamp is stored at the first rule, so a line dropped later for its kind still moves
    // it on, in the reader and in the global copy.
    EXPECT_EQ(run(lineWith({{28, "B1"}})).result, LineResult::UnwantedKind);
    EXPECT_EQ(reader.lastTimestamp(), 1718000000.5);
    EXPECT_EQ(g_lastTrafficTimestamp.load(), 1718000000.5);

    // Acceptance is the last rule, so a line read while it is off also counts for the time stamp.
    gf_setAcceptReports(false);
    EXPECT_EQ(run(lineWith({{14, "1718000001"}})).result, LineResult::NotAccepted);
    EXPECT_EQ(reader.lastTimestamp(), 1718000001.0);

    // An unreadable time stamp keeps the previous one.
    EXPECT_EQ(run(lineWith({{14, "nan"}})).errorCode, 741);
    EXPECT_EQ(g_lastTrafficTimestamp.load(), 1718000001.0);

    // Resetting the reader has to clear the global copy along with its own value.
    reader.reset();
    EXPECT_EQ(reader.lastTimestamp(), 0.0);
    EXPECT_EQ(g_lastTrafficTimestamp.load(), 0.0);
}

TEST_F(TrafficLineTest, RenewalCollectsTheCallsignsInsideTheRadius) {
    run(lineWith({{9, "EZY11"}}));  // not collecting yet
    // Callsigns count only from this call on, so EZY11 above must not appear in the result.
    reader.renewal.start();
    run(lineWith({{9, "DLH4"}}));
    // Collecting happens after the radius rule and before the rule for the kind: KLM7 is kept
    // although its line is dropped, while AFR9, 61.8 nm away, is not.
    run(lineWith({{9, "KLM7"}, {28, "B1"}}));   // dropped later: still collected
    run(lineWith({{9, "AFR9"}, {2, "52.5"}}));  // outside the radius
    run(lineWith({{9, "AB@1"}}));               // never collected
    run(lineWith({{9, "null"}}));
    run(lineWith({{9, "TOW 1"}}));  // as reported, though the line is dropped
    EXPECT_EQ(reader.renewal.snapshot(), (std::set<std::string, std::less<>>{"DLH4", "KLM7", "TOW 1"}));

    // Taking the callsigns hands them over and ends the collecting in one step, so SAS2 afterwards
    // leaves nothing behind.
    const auto taken = reader.renewal.take();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_FALSE(reader.renewal.collecting());
    run(lineWith({{9, "SAS2"}}));
    EXPECT_TRUE(reader.renewal.snapshot().empty());
}

// ---- the queue's cap ---------------------------------------------------------------------------------

TEST_F(TrafficLineTest, FullQueueDropsNewReportsWithOneLogLine) {
    {
        const std::lock_guard lock(g_reportMutex);
        // Leaves room for exactly one report. The lock is confined to this block so that it is
        // released before processLine works on the same queue.
        g_reportQueue.resize(kReportQueueCap - 1);
    }
    EXPECT_EQ(run(baseLine()).result, LineResult::Accepted);
    // Each of the 50 lines is refused on its own, yet they share a single warning, counted below.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(run(baseLine()).result, LineResult::QueueFull);
    }
    {
        const std::lock_guard lock(g_reportMutex);
        ASSERT_EQ(g_reportQueue.size(), kReportQueueCap);
        // The filler reports are blank, so this id at the back shows that the accepted report was
        // kept and not pushed out by the refused ones.
        EXPECT_EQ(g_reportQueue.back().hexId, 11259375U);
    }
    int warnings = 0;
    for (const std::string& line : logLines()) {
        warnings += line.starts_with("===> report queue full") ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
}

// ---- texts -------------------------------------------------------------------------------------------

TEST_F(TrafficLineTest, BadFieldTextsCarryCodeAndField) {
    const auto text = [this](const Edits& edits) {
        // The line needs a name of its own because the views passed to the text function point
        // into it.
        const auto fields = lineWith(edits);
        return gf_lineErrorText(run(fields), views(fields));
    };
    // The expected texts are exact, including the missing blank before the value in some of them
    // and present in others.
    EXPECT_EQ(text({{1, "x1"}}), "sys error 640: hexid incorrectx1");
    EXPECT_EQ(text({{7, "west"}}), "sys error 648: track incorrect west");
    EXPECT_EQ(text({{20, "fast"}}), "sys error 691: TAS incorrectfast");
    EXPECT_EQ(text({{14, "t"}}), "sys error 741: timestamp:t");
    EXPECT_EQ(text({{2, "0.0005"}, {3, "0.01"}}), "sys error 744: lalo:0.000500,0.010000");
    // The heading is printed with two decimals, so 361.004 appears as 361.00; the position above
    // has six.
    EXPECT_EQ(text({{17, "adsb_icao"}, {25, "361.004"}}), "sys error 746: true heading:361.00");
    EXPECT_EQ(text({{23, "r"}}), "sys error 750: roll:r");

    std::vector<std::string> shortLine(29, "");
    shortLine[4] = "x";
    shortLine[14] = "1";
    shortLine[28] = "A3";
    // The outcome is written by hand because processLine would end this line earlier, at its empty
    // latitude. The altitude error is the one that repeats the whole line, with its 29 fields
    // joined by commas again.
    const LineOutcome bad{LineResult::BadField, 641, 4};
    EXPECT_EQ(gf_lineErrorText(bad, views(shortLine)),
              "sys error 641: altitude x incorrect, from: ,,,,x,,,,,,,,,,1,,,,,,,,,,,,,,A3");
    // An accepted line has no error text.
    EXPECT_EQ(text({}), "");
}

TEST(TrafficText, LatLonToString) {
    EXPECT_EQ(gf_latLonToString(51.5, -0.25), "51.500000,-0.250000");
    // Six decimals are kept, so the seventh digit of both values is rounded away.
    EXPECT_EQ(gf_latLonToString(-33.9461111, 151.1772222), "-33.946111,151.177222");
}

// One trailing comma adds no field, which is why a line can arrive one field short. An empty text
// still gives one empty field, not none.
TEST(TrafficText, SplitKeepsEmptyFieldsButNotAnEmptyLast) {
    std::vector<std::string_view> fields;
    fields.reserve(64);
    gf_splitTrafficLine("a,,b,", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "", "b"}));
    gf_splitTrafficLine("a,b,,c", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b", "", "c"}));
    gf_splitTrafficLine("abc", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"abc"}));
    gf_splitTrafficLine("", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{""}));
    // The vector is refilled by every call and keeps its reserved room, so a reader can use one
    // vector for all its lines without allocating again.
    EXPECT_EQ(fields.capacity(), 64u);
}

}  // namespace
}  // namespace orv
