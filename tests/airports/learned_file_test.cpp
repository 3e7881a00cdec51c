// The learned file laid over the archived stands (merged options, changed radius and cargo flag, manual
// stands, the settings kept per airport, the handmade override) and the learned file saved.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "airports_fixture.h"
#include "core/day_slot.h"
#include "core/settings.h"
#include "core/traffic_radius.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;

// Lays a learned airport file over an archived one and checks what that leaves in the global
// stands, settings, quality and log, then saves such stands and reads them back. The reading tests
// write both files, call gf_readApf through readWithLearned and look at the globals; one group
// calls lf_mergeLearnedStand directly on stands of its own. The saving tests fill g_stands by hand
// and call lf_saveParkAirportFile, whose outcome shows in the status text and on disk. Because so
// much state is global, the fixture sets the park airport and the clock before each test.
constexpr double kLat = 47.45;
constexpr double kLon = 8.55;
// 46800 + 840 + 15 = 47655 seconds, which the status texts of the saving tests show as 13:14:15.
constexpr std::time_t kAt131415 = 13 * 3600 + 14 * 60 + 15;

// A minute of latitude counts as one nautical mile of 1852 m, so 100 m become 100 / 1852 / 60,
// about 0.0009 degrees.
double north(double metres) {
    return metres / 1852.0 / 60.0;
}

// The argument more lands inside the start tag and opts between the tags, so the first takes
// attributes and the second takes opt elements. Eight decimals of latitude keep the rounding below
// a millimetre.
std::string full(const std::string& id, double lat, const std::string& more = "",
                 const std::string& opts = "") {
    return fmt::format(
        R"(<parkpos id="{}" latitude="{:.8f}" longitude="{}" heading="180" radius="30" {}>{}</parkpos>)", id,
        lat, kLon, more, opts);
}

// A12 carries the only option, on day 2 at half-hour 10, which the learned options are compared
// with. C1 says cargo="false" outright, so a learned change to true can be told from a default.
const std::string kArchivedStands =
    full("A12", kLat, "", R"(<opt reg="" airl="EWG" type="A320" day="2" hh="10" cs="EWG1"/>)") +
    full("B1", kLat + north(100)) + full("C1", kLat + north(200), R"(cargo="false")");

// Keeps the order of g_stands, so the ElementsAre checks also prove that archived stands come
// before added ones.
std::vector<std::string> ids() {
    std::vector<std::string> result;
    for (const Stand& s : g_stands) {
        result.push_back(s.id);
    }
    return result;
}

// Fixture for reading and saving. The base SetUp runs first and the base TearDown last, so the
// park airport and the clock set here lie within whatever the base prepares and clears.
class LearnedFile : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        setParkAirport("LSZH");
        gf_setClockSourceForTests([] { return kAt131415; });
    }
    void TearDown() override {
        // The clock source outlives the test object, so the lambda is replaced by an empty
        // function; otherwise 13:14:15 would carry over into later tests of the same process.
        gf_setClockSourceForTests({});
        AirportsTest::TearDown();
    }

    // The archived file of a publisher of its own, and its learned file.
    static std::string readWithLearned(const std::string& learned) {
        writeFile("airports/my_thirdparty/LSZH.xml",
                  apf(param("publisher", "XYZ") + param("altitude", "1416") + param("airport_name", "Zurich"),
                      kArchivedStands));
        fs::create_directories(fs::path(kLearnedPath).parent_path());
        writeFile(kLearnedPath, learned);
        // Gives back the reader's error text, which is empty on success. The stands themselves
        // arrive in g_stands, the rest in the two globals passed here.
        return gf_readApf("airports/my_thirdparty/LSZH.xml", g_parkAirportInfo, g_parkQuality);
    }

    // The folder XYZ must equal the publisher that readWithLearned writes into the archived file,
    // because the reader builds the learned path from it. With another publisher the learned file
    // would not be found.
    static inline const std::string kLearnedPath = "airports/learned/thirdparty/XYZ/LSZH.xml";
};

TEST_F(LearnedFile, MergesOptionsAndChangesIntoTheArchivedStandsAndAddsManualStands) {
    // Each element tries one rule. A12 brings an option sharing half-hour 10 with the archived one
    // and an option for another day. B1 flags its radius but not its cargo, C1 the reverse. M1 is
    // a complete manual stand, X1 is neither archived nor manual, and the second A12 is manual but
    // its id is taken. M2 has coordinates next to zero and M3 has no radius.
    const std::string stands =
        R"(<parkpos id="A12"><opt reg="" airl="EWG" type="A320" day="2" hh="10,11" cs="EWG7"/>)"
        R"(<opt reg="" airl="EWG" type="A320" day="3" hh="10" cs="TOW 1"/></parkpos>)"
        R"(<parkpos id="B1" radius_change="true" radius="45.0" cargo="true"/>)"
        R"(<parkpos id="C1" radius="99" cargo_change="true" cargo="true"/>)" +
        full("M1", kLat + north(300), R"(manual="true" ramp="true")",
             R"(<opt reg="" airl="PVT" type="C172" day="1" hh="20" cs="TOW 5"/>)") +
        R"(<parkpos id="X1" manual="false"/>)" + full("A12", kLat, R"(manual="true")") +
        R"(<parkpos id="M2" manual="true" latitude="0.0005" longitude="0.01" radius="10"/>)"
        R"(<parkpos id="M3" manual="true" latitude="47.1" longitude="8.1"/>)";
    ASSERT_EQ(readWithLearned(apf(param("airport_name", "Zurich"), stands)), "");

    // X1, the second A12, M2 and M3 leave no stand behind, only log lines. M1 is appended after
    // the archived stands.
    ASSERT_THAT(ids(), ElementsAre("A12", "B1", "C1", "M1"));
    const Stand& a12 = g_stands[0];
    ASSERT_EQ(a12.options.size(), 2U);  // the option equal to the archived one is not added twice
    EXPECT_EQ(a12.options[1].day, 3);
    EXPECT_EQ(a12.options[1].cs, "TOW 1");  // merged options keep towing callsigns
    // The archived option has number 1, so the merged one continues with 2.
    EXPECT_EQ(a12.options[1].ordinal, 2);
    // Marks the option as read from a file. The saving tests show what hangs on it: an option with
    // 1 is left out of an ordinary learned file, one with 0 is written.
    EXPECT_EQ(a12.options[1].fromFile, 1);
    // The learned twin said EWG7. A different callsign does not make a different option, and the
    // archived callsign stays.
    EXPECT_EQ(a12.options[0].cs, "EWG1");

    // The files give radii in metres and the stand holds nautical miles: 45 / 1852 is about
    // 0.0243.
    EXPECT_DOUBLE_EQ(g_stands[1].radius, 45.0 / 1852.0);
    EXPECT_TRUE(g_stands[1].radiusChange);
    EXPECT_FALSE(g_stands[1].cargo);  // without cargo_change the cargo attribute counts for nothing
    // C1 offered radius 99 without radius_change="true", so the archived 30 m remain.
    EXPECT_NEAR(g_stands[2].radius, 30.0 / 1852.0, 1e-15);
    EXPECT_FALSE(g_stands[2].radiusChange);
    EXPECT_TRUE(g_stands[2].cargo);
    EXPECT_TRUE(g_stands[2].cargoChange);

    const Stand& manual = g_stands[3];
    EXPECT_TRUE(manual.manual);
    EXPECT_TRUE(manual.ramp);
    // Numbers run on from the archived stands: three of them, so the manual one is the fourth.
    EXPECT_EQ(manual.number, 4);
    ASSERT_EQ(manual.options.size(), 1U);
    EXPECT_EQ(manual.options[0].cs, "TOW 5");
    // Unlike the option merged into A12, an option of a manual stand does not count as read from a
    // file.
    EXPECT_EQ(manual.options[0].fromFile, 0);

    // A12: n 2, 2 days, 2 slots; M1: n 1, 1 day, 1 slot; four stands of equal weight.
    EXPECT_EQ(g_parkQuality, (QualityPair{32, 0}));
    EXPECT_TRUE(logHas("Read from learned airport file: \"" + kLearnedPath + "\""));
    EXPECT_TRUE(logHas("learned stand X1 in " + kLearnedPath + " not found?"));
    EXPECT_TRUE(logHas("===> manually created standid A12 already exists in " + kLearnedPath));
    EXPECT_TRUE(logHas("===> manually created standid M2 misses correct attributes in " + kLearnedPath));
    EXPECT_TRUE(logHas("===> manually created standid M3 misses correct attributes in " + kLearnedPath));
    EXPECT_TRUE(logHas("Airport file read from \"airports/my_thirdparty/LSZH.xml\" for Zurich"));
    // The learned file has no handmade parameter, so it adds to the archived stands and does not
    // replace them.
    EXPECT_FALSE(g_parkApfHandmade);
}

// One learned option held against the archived option of A12, and whether the merge should add it.
struct MergeCase {
    std::string name;
    std::string opt;  // the attributes of the learned option
    bool added;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring a second ::testing::Test
// base beside the one that LearnedFile already has.
class MergedOptions : public LearnedFile, public ::testing::WithParamInterface<MergeCase> {};

// The stand's one option is numbered 7 (inactive ones were dropped before): a learned option is left out only
// when it is the same option (same day, kind, registration, airline and type, and a common half-hour), and
// one that is added takes the number after the last option's, not after the count.
TEST_P(MergedOptions, AreAddedUnlessTheStandHasThemAndNumberedAfterItsLastOption) {
    pugi::xml_document archived;
    ASSERT_TRUE(archived.load_string(
        apf("", full("A12", kLat, "", R"(<opt reg="N12" airl="DLH" type="A320" day="2" hh="10,11"/>)"))
            .c_str()));
    // A local list, so the merge is tried without a file on disk and without g_stands.
    std::vector<Stand> stands;
    lf_readParkPositions(archived, stands);
    ASSERT_EQ(stands.size(), 1U);
    ASSERT_EQ(stands[0].options.size(), 1U);
    stands[0].options[0].ordinal = 7;
    pugi::xml_document learned;
    ASSERT_TRUE(
        learned.load_string(fmt::format(R"(<parkpos id="A12"><opt {}/></parkpos>)", GetParam().opt).c_str()));
    // The result is true in both kinds of case: it does not tell whether an option was added, so
    // the option count is checked below.
    ASSERT_TRUE(lf_mergeLearnedStand(learned.child("parkpos"), stands[0]));
    if (GetParam().added) {
        ASSERT_EQ(stands[0].options.size(), 2U);
        // 7 + 1. Numbering by count would give 2 here.
        EXPECT_EQ(stands[0].options[1].ordinal, 8);
    } else {
        EXPECT_EQ(stands[0].options.size(), 1U);
    }
}

// The archived option covers half-hours 10 and 11. SameOption has 11 and 12, and the shared 11 is
// enough to leave it out; NoCommonHalfHour has 12 and 13 and is added. The other cases keep
// half-hour 10 in common and differ in one attribute, so that attribute alone decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergedOptions,
    ::testing::Values(
        MergeCase{"SameOption", R"(reg="N12" airl="DLH" type="A320" day="2" hh="11,12")", false},
        MergeCase{"OtherDay", R"(reg="N12" airl="DLH" type="A320" day="3" hh="10")", true},
        MergeCase{"OtherKind", R"(reg="N12" airl="DLH" type="A320" day="2" hh="10" soft="true")", true},
        MergeCase{"OtherRegistration", R"(reg="N13" airl="DLH" type="A320" day="2" hh="10")", true},
        MergeCase{"OtherAirline", R"(reg="N12" airl="EWG" type="A320" day="2" hh="10")", true},
        MergeCase{"OtherType", R"(reg="N12" airl="DLH" type="A321" day="2" hh="10")", true},
        MergeCase{"NoCommonHalfHour", R"(reg="N12" airl="DLH" type="A320" day="2" hh="12,13")", true}),
    CaseName{});

// Values in the learned file replace the current settings for this airport, with limits applied to
// some of them, while the parameters file on disk is not written.
TEST_F(LearnedFile, RestoresTheAirportSettingsInMemoryOnly) {
    g_manualRange = 25;
    // Starts as the opposite of the value in the file, so that the false checked below can only
    // come from the read.
    LEARN_SOFT.set(true);
    const std::string settings =
        param("airport_name", "Zurich") + param("LEARN_SOFT", "false") + param("MAX_LIVE", "500") +
        param("LATERAL_RANGE", "30") + param("AUTO_RANGE", "false") + param("PARK_FAKE", "true") +
        param("WEEK", "true") + param("PARK_SOFT", "true") + param("parking_percentage", "145") +
        param("INITIAL_LOAD_ONLY", "true") + param("MAX_FIT", "20");
    ASSERT_EQ(readWithLearned(apf(settings, "")), "");
    EXPECT_FALSE(LEARN_SOFT.value());
    // The file says 500; the setting stops at 300.
    EXPECT_EQ(MAX_LIVE.value(), 300);
    // AUTO_RANGE off: the manual range of the window takes the place of the LATERAL_RANGE read.
    EXPECT_EQ(LATERAL_RANGE.value(), 25);
    EXPECT_EQ(g_trafficRadiusNm.load(), 25.0);
    // With automatic range off the user may edit the range, so its field is enabled.
    EXPECT_TRUE(LATERAL_RANGE.isEnabled());
    EXPECT_FALSE(g_autoRangeTen.load());
    EXPECT_TRUE(PARK_FAKE.value());
    EXPECT_TRUE(WEEK.value());
    EXPECT_TRUE(PARK_SOFT.value());
    EXPECT_EQ(parking_percentage.value(), 145);  // not limited
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value());
    EXPECT_EQ(MAX_FIT.value(), 20);
    // Half-hours become hours as 20 / 2 + 0.5 = 10.5.
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value(), 10.5F);
    // Writing the values out would turn the settings of one airport into the general ones.
    EXPECT_FALSE(fs::exists(g_parametersXmlPath));
    EXPECT_THAT(m_controls.calls(), Contains(fmt::format("check {} 1", PARK_FAKE.controlId())));
    EXPECT_THAT(m_controls.calls(), Contains(fmt::format("text {} 145", parking_percentage.controlId())));
    // The log shows the values as read, before limits and the manual range: 500 where the setting
    // became 300, and 30 where it became 25.
    for (const char* line :
         {"          LEARN_SOFT              : false", "          MAX_LIVE                : 500",
          "          LATERAL_RANGE           : 30", "          AUTO_RANGE              : false",
          "          PARK_FAKE               : true", "          parking_percentage      : 145",
          "          MAX_FIT                 : 20 (max number of half hours, is 10.5 hrs decimal)"}) {
        EXPECT_TRUE(logHas(line)) << line;
    }
}

// A setting absent from the learned file does not keep its former value. The three values set
// first differ from the fallbacks, so a setting left untouched would fail the test.
TEST_F(LearnedFile, MissingSettingsTakeTheirFallbacks) {
    MAX_LIVE.set(40);
    parking_percentage.set(70);
    MAX_FIT.set(47);
    ASSERT_EQ(readWithLearned(apf(param("airport_name", "Zurich") + param("MAX_FIT_WEEK", "8"), "")), "");
    EXPECT_EQ(MAX_LIVE.value(), -1);
    EXPECT_EQ(parking_percentage.value(), 30);
    // MAX_FIT is absent, and MAX_FIT_WEEK supplies the 8 in its place.
    EXPECT_EQ(MAX_FIT.value(), 8);
    // A learned file was there: the field is not disabled as it is for an airport without one.
    EXPECT_THAT(m_controls.calls(),
                ::testing::Not(Contains(fmt::format("enable {} 0", parking_percentage.controlId()))));
}

// With AUTO_RANGE true the radius comes from the registered function, and the range from the file
// is only remembered as the manual one. The flag g_autoRangeTen tells whether that function
// arrived at 10.
TEST_F(LearnedFile, AutoRangeOnSetsTheRadiusAutomaticallyAndMarksTenNauticalMiles) {
    gf_setAutoRangeFunction([] { gf_setTrafficRadius(10); });
    ASSERT_EQ(readWithLearned(apf(param("airport_name", "Zurich") + param("LATERAL_RANGE", "30") +
                                      param("AUTO_RANGE", "true"),
                                  "")),
              "");
    EXPECT_EQ(g_manualRange.load(), 30);
    // The user cannot edit the range while it is set automatically.
    EXPECT_FALSE(LATERAL_RANGE.isEnabled());
    EXPECT_TRUE(g_autoRangeTen.load());

    gf_setAutoRangeFunction([] { gf_setTrafficRadius(40); });
    // The second read starts from cleared airports. The park airport is set again, since
    // gf_readApf returns an error text when there is none.
    gf_resetAirports();
    setParkAirport("LSZH");
    ASSERT_EQ(readWithLearned(apf(param("airport_name", "Zurich") + param("AUTO_RANGE", "true"), "")), "");
    EXPECT_FALSE(g_autoRangeTen.load());
}

// The limit has to act before the conversion to metres: 2000000000 x 1852 does not fit a 32-bit
// integer, whereas 100 x 1852 = 185200 does.
TEST_F(LearnedFile, AHugeLateralRangeIsLimitedLikeTheSetting) {
    ASSERT_EQ(
        readWithLearned(apf(param("airport_name", "Zurich") + param("LATERAL_RANGE", "2000000000"), "")), "");
    EXPECT_EQ(LATERAL_RANGE.value(), 100);
    EXPECT_EQ(g_trafficRadiusNm.load(), 100.0);
    EXPECT_EQ(g_trafficRadiusM.load(), 185200);
}

// The handmade parameter counts by being there, not by its value: it says "false" here and the
// file still takes over. The stands are then read as from an airport file, so the manual and
// radius_change attributes of H2 have no effect.
TEST_F(LearnedFile, AHandmadeFileReplacesTheArchivedStands) {
    const std::string handmade =
        apf(param("airport_name", "Zurich") + param("handmade", "false"),
            full("H1", kLat, "", R"(<opt reg="" airl="SWR" type="A320" day="4" hh="7" cs="TOW 3"/>)") +
                full("H2", kLat + north(80), R"(manual="true" radius_change="true")"));
    ASSERT_EQ(readWithLearned(handmade), "");
    EXPECT_TRUE(g_parkApfHandmade);
    ASSERT_THAT(ids(), ElementsAre("H1", "H2"));
    EXPECT_TRUE(g_stands[0].options.empty());  // read as from any airport file: towing options dropped
    EXPECT_FALSE(g_stands[1].manual);
    EXPECT_FALSE(g_stands[1].radiusChange);
    EXPECT_TRUE(g_mainWindow.handmadeFile.load());
    EXPECT_TRUE(logHas("          handmade                : false"));
    EXPECT_TRUE(logHas("A handmade airport file overruled the archived file!"));
    EXPECT_TRUE(logHas("Airport file read from \"" + kLearnedPath + "\" for Zurich"));
}

// The error raised by the second H1 is caught and logged within the learned read, so the caller
// still gets an empty text. The archived stands were replaced by then, and the first H1 stays.
TEST_F(LearnedFile, ARepeatedStandInAHandmadeFileEndsOnlyTheLearnedRead) {
    const std::string handmade =
        apf(param("airport_name", "Zurich") + param("handmade", "true"), full("H1", kLat) + full("H1", kLat));
    EXPECT_EQ(readWithLearned(handmade), "");
    EXPECT_THAT(ids(), ElementsAre("H1"));
    EXPECT_TRUE(logHas("exception in lf_readLearned: 94: Parking position H1 appears more than once?"));
}

// The names are only compared for the warning; the read itself succeeds.
TEST_F(LearnedFile, ADifferentAirportNameIsShownAsAWarning) {
    ASSERT_EQ(readWithLearned(apf(param("airport_name", "Kloten"), "")), "");
    EXPECT_EQ(
        statusText(),
        "Warning: learned file airport name: \"Kloten\" differs from archived file airport name: \"Zurich\"");
}

TEST_F(LearnedFile, AnUnloadableFileIsKeptAsideAndIgnored) {
    // The parameters element is not closed, so the parser rejects the whole file and MAX_LIVE 3 is
    // not applied.
    ASSERT_EQ(readWithLearned("<parameters><parameter name=\"MAX_LIVE\" value=\"3\"/>"), "");
    EXPECT_EQ(readFile("airports/learned/thirdparty/XYZ/LSZH.0.xml"),
              "<parameters><parameter name=\"MAX_LIVE\" value=\"3\"/>");
    EXPECT_TRUE(
        logHas(kLearnedPath + " found, but could not be loaded, saved as *.0.xml: Start-end tags mismatch"));
    EXPECT_THAT(ids(), ElementsAre("A12", "B1", "C1"));
    EXPECT_EQ(MAX_LIVE.value(), -1);
    EXPECT_EQ(g_parkQuality, (QualityPair{21, 0}));  // computed all the same: 10122 / 3 x 0.00625
}

TEST_F(LearnedFile, AFileWithoutItsMetaBlockIsIgnored) {
    // The last argument leaves the meta block out of the file. Neither the parameter nor the
    // radius change may then take effect, though the XML itself is well formed.
    ASSERT_EQ(readWithLearned(apf(param("MAX_LIVE", "3"),
                                  R"(<parkpos id="A12" radius_change="true" radius="9"/>)", false)),
              "");
    EXPECT_EQ(MAX_LIVE.value(), -1);
    ASSERT_THAT(ids(), ElementsAre("A12", "B1", "C1"));
    EXPECT_FALSE(g_stands[0].radiusChange);
    EXPECT_TRUE(logHas("===> meta data incorrect?"));
}

// ---- saving

StandOption learnedOption(std::int32_t day, int slot, std::int32_t ordinal, std::int32_t fromFile) {
    // An option for EWG and A320 at a single half-hour. An ordinal of 0 makes it inactive, and
    // fromFile tells an option read from a file (1) from one learned during this visit (0).
    StandOption o;
    o.airl = "EWG";
    o.type = "A320";
    o.day = day;
    o.hh.set(static_cast<std::size_t>(slot));
    o.ordinal = ordinal;
    o.fromFile = fromFile;
    o.real = 1;
    return o;
}

// Puts four stands straight into g_stands, without a read, so that each stands for one reason to
// be saved or left out.
class SavedLearnedFile : public LearnedFile {
  protected:
    void SetUp() override {
        LearnedFile::SetUp();
        // The publisher "stock" leads to the folder airports/learned/stock.
        g_parkAirportInfo = {.airport_name = "Zurich", .publisher = "stock", .altitude = 1416};
        // Day 2 came from a file, day 3 was learned, and day 4 was learned but is inactive.
        Stand a12("A12", {learnedOption(2, 10, 1, 1), learnedOption(3, 11, 2, 0), learnedOption(4, 12, 0, 0)},
                  kLat, kLon, 0.0, 30.0, false, false, false);
        Stand b1("B1", {learnedOption(2, 10, 1, 1)}, kLat + north(100), kLon, 0.0, 30.0, false, false, false);
        Stand c1("C1", {}, kLat + north(200), kLon, 0.0, 30.0, true, false, false);
        c1.cargoChange = true;
        Stand m1("M1", {}, kLat + north(300), kLon, 0.0, 25.0, false, true, false);
        m1.manual = true;
        // The stands are copied into the list, so cargoChange and manual have to be set before
        // this line.
        g_stands = {a12, b1, c1, m1};
        g_learnedUpdates = 3;
    }

    // Uses EXPECT because a fatal assertion needs a function returning void. After a failed load
    // the caller gets an empty document and its own checks fail.
    static pugi::xml_document saved(const std::string& path = "airports/learned/stock/LSZH.xml") {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(path.c_str())) << path;
        return doc;
    }

    static std::vector<std::string> savedIds(const pugi::xml_document& doc) {
        std::vector<std::string> result;
        for (const pugi::xml_node p : doc.child("parkpositions").children("parkpos")) {
            result.emplace_back(p.attribute("id").as_string());
        }
        return result;
    }
};

// An ordinary save writes the difference from the archived file: learned options, changed stands
// and manual stands. Reading that file over the same archive has to restore the visit.
TEST_F(SavedLearnedFile, WritesWhatThisVisitLearnedInactiveOptionsIncluded) {
    lf_saveParkAirportFile();
    EXPECT_EQ(statusText(), "13:14:15 \"airports/learned/stock/LSZH.xml\" saved with 3 updates ");
    EXPECT_EQ(g_learnedUpdates, 0);
    const pugi::xml_document doc = saved();
    // B1 had only what the archived file gave it.
    EXPECT_THAT(savedIds(doc), ElementsAre("A12", "C1", "M1"));
    std::vector<std::string> days;
    // The first parkpos is A12, the only stand here with learned options.
    for (const pugi::xml_node o : doc.child("parkpositions").child("parkpos").children("opt")) {
        days.emplace_back(o.attribute("day").as_string());
    }
    EXPECT_THAT(days, ElementsAre("3", "4"));  // the option the parking had made inactive is kept
    // Counts the stands written, not the four in memory.
    EXPECT_STREQ(lf_findParameter(doc, "num_parkpos").attribute("value").as_string(), "3");
    // The altitude is left to the archived file; a handmade file carries its own.
    EXPECT_FALSE(lf_findParameter(doc, "altitude"));
    ASSERT_FALSE(g_stands.empty());
    EXPECT_EQ(g_stands[0].options.size(), 2U);  // the options read from files are gone from the stands
    // The temporary name must not remain after a successful save.
    EXPECT_FALSE(fs::exists("airports/learned/stock/LSZH.xml.tmp"));

    // Read back over the archived file: what was learned is there again.
    gf_resetAirports();
    setParkAirport("LSZH");
    serveSite("archive/stock/LSZH.xml",
              apf(param("publisher", "stock") + param("altitude", "1416") + param("airport_name", "Zurich"),
                  kArchivedStands));
    ASSERT_EQ(gf_readApf("archive/stock/LSZH.xml", g_parkAirportInfo, g_parkQuality), "");
    ASSERT_THAT(ids(), ElementsAre("A12", "B1", "C1", "M1"));
    // The archived option of day 2 followed by the learned ones of days 3 and 4.
    ASSERT_EQ(g_stands[0].options.size(), 3U);
    EXPECT_EQ(g_stands[0].options[1].day, 3);
    EXPECT_EQ(g_stands[0].options[2].day, 4);
    EXPECT_TRUE(g_stands[2].cargo);
    EXPECT_TRUE(g_stands[2].cargoChange);
    EXPECT_TRUE(g_stands[3].manual);
}

TEST_F(SavedLearnedFile, TellsOfOneUpdateAndOfChangedSettings) {
    g_learnedUpdates = 1;
    g_parkParamsChanged = true;
    lf_saveParkAirportFile();
    EXPECT_EQ(
        statusText(),
        "13:14:15 \"airports/learned/stock/LSZH.xml\" saved with 1 update and one or more parameter changes");
    EXPECT_FALSE(g_parkParamsChanged.load());
}

// A handmade file replaces the archived one when read, so anything left out here would be lost. B1
// and the options that came from a file are therefore written too, with the altitude and the
// quality factors.
TEST_F(SavedLearnedFile, AHandmadeFileIsWrittenBackWhole) {
    g_parkApfHandmade = true;
    g_parkAirportInfo.publisher = "Some Publisher";
    lf_saveParkAirportFile();
    const std::string path = "airports/learned/thirdparty/Some Publisher/LSZH.xml";
    EXPECT_EQ(statusText(), "13:14:15 handmade \"" + path + "\" saved with 3 updates ");
    const pugi::xml_document doc = saved(path);
    EXPECT_THAT(savedIds(doc), ElementsAre("A12", "B1", "C1", "M1"));
    // Counts the options of A12: the one read from a file, the learned one and the inactive one.
    EXPECT_EQ(std::distance(doc.child("parkpositions").child("parkpos").children("opt").begin(),
                            doc.child("parkpositions").child("parkpos").children("opt").end()),
              3);
    EXPECT_STREQ(lf_findParameter(doc, "altitude").attribute("value").as_string(), "1416");
    EXPECT_STREQ(lf_findParameter(doc, "Qf_real").attribute("value").as_string(),
                 fmt::format("{}", lf_QualityFactor().Qf_real).c_str());
}

TEST_F(SavedLearnedFile, AFailedSaveIsShownAndTheCountsAreClearedAllTheSame) {
    // A folder with the name of the file makes the write fail.
    fs::create_directories("airports/learned/stock/LSZH.xml");
    g_parkParamsChanged = true;
    lf_saveParkAirportFile();
    EXPECT_EQ(statusText(), "13:14:15 saving \"airports/learned/stock/LSZH.xml\" did not succeed");
    // The updates are no longer counted as pending, although nothing reached the disk.
    EXPECT_EQ(g_learnedUpdates, 0);
    EXPECT_FALSE(g_parkParamsChanged.load());
}

TEST_F(SavedLearnedFile, AnUnsafePublisherIsNoFolderToWriteTo) {
    g_parkAirportInfo.publisher = "../../outside";
    lf_saveParkAirportFile();
    EXPECT_EQ(statusText(),
              "13:14:15 saving \"airports/learned/thirdparty/../../outside/LSZH.xml\" did not succeed");
    // Two steps up from airports/learned/thirdparty lead to airports, so this is the folder the
    // path would have reached.
    EXPECT_FALSE(fs::exists("airports/outside"));
    EXPECT_FALSE(fs::exists("outside"));
    EXPECT_TRUE(logHas("===> unsafe publisher \"../../outside\" refused, taken as no file"));
}

}  // namespace
}  // namespace orv::test
