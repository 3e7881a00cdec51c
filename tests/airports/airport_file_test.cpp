// The airport file: what the writer puts into each kind of file and what the common reader of stands takes
// from it.
#include <numbers>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "core/errors.h"
#include "core/meta_block.h"
#include "core/settings.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;

// The names come back in document order, so an ElementsAre on them checks the order of the
// attributes as well as their presence.
std::vector<std::string> attributeNames(const pugi::xml_node& node) {
    std::vector<std::string> names;
    for (const pugi::xml_attribute attribute : node.attributes()) {
        names.emplace_back(attribute.name());
    }
    return names;
}

// Looks for "parameters" directly beneath the document: the file has several top-level elements
// and no single root. A missing element gives an empty list, not an error, because pugixml lets a
// null node be searched.
std::vector<std::string> parameterNames(const pugi::xml_document& doc) {
    std::vector<std::string> names;
    for (const pugi::xml_node parameter : doc.child("parameters").children("parameter")) {
        names.emplace_back(parameter.attribute("name").as_string());
    }
    return names;
}

// A parameter without a value attribute yields an empty string, so a comparison with a non-empty
// text fails instead of crashing.
std::string parameterValue(const pugi::xml_document& doc, const std::string& name) {
    return lf_findParameter(doc, name).attribute("value").as_string();
}

// An unknown id gives a null node, which has neither attributes nor children. A test that a child
// is absent therefore proves something only together with a check that the stand itself was found.
pugi::xml_node parkpos(const pugi::xml_document& doc, const std::string& id) {
    return doc.child("parkpositions").find_child_by_attribute("parkpos", "id", id.c_str());
}

// The airline, type, slots and day are the same for each option built here; the tests vary the
// registration, the two callsigns, the ordinal and `real`. Ordinal 0 makes an option inactive, and
// `real` 0 is what the file shows as soft="true".
StandOption opt(std::string reg, std::string cs, std::string coupled, std::int32_t ordinal,
                std::int32_t real = 1) {
    StandOption o;
    o.airl = "EWG";
    o.type = "A320";
    o.reg = std::move(reg);
    o.cs = std::move(cs);
    o.coupledCs = std::move(coupled);
    // Two neighbouring slots and a distant one: the file has to list them singly, as "3,4,40".
    o.hh.set(3).set(4).set(40);
    o.day = 6;
    o.ordinal = ordinal;
    o.real = real;
    return o;
}

class AirportFileTest : public AirportsTest {
  protected:
    // Three stands that differ in what the writer must decide: a ramp gate with an option, a
    // helipad and a cargo stand. The publisher is left to the caller because it decides whether
    // the scenery path is written.
    static AirportFile sample(std::string publisher) {
        AirportFile file;
        file.ident = "LSZH";
        file.airport_name = "Zurich";
        file.publisher = std::move(publisher);
        file.BGLpath = "Scenery/LSZH.bgl";
        file.RT_traffic_week = 12;
        file.Qf_real = 61;
        file.Qf_soft = 20;
        file.altitude = 1416;
        // The latitude has seven decimals so that the rounding to six shows in the file, and the
        // option is there so that a generated file can be seen to leave it out.
        Stand gate("A1", {opt("", "EWG1:EWG2", "", 1)}, 47.1234567, 8.5, std::numbers::pi, 0.0, false, true,
                   false);
        // Nautical miles: 0.0054 * 1852 = 10.0008 m, which the file shows as "10.0".
        gate.radius = 0.0054;
        file.stands.push_back(gate);
        // Cargo and helipad are both true here, so a missing cargo attribute in the file is the
        // writer's choice and not a default of the stand.
        file.stands.emplace_back("H1", std::vector<StandOption>{}, 47.2, 8.6, 0.0, 15.0, true, false, true);
        file.stands.emplace_back("C1", std::vector<StandOption>{}, 47.3, 8.7, 1.0, 40.0, true, false, false);
        return file;
    }

    // Writes the file and parses it again, so the tests see what is really on disk. Each call
    // overwrites the same apf.xml, but a document returned earlier stays valid since it is held in
    // memory. The checks are EXPECT because googletest's ASSERT macros need a function that
    // returns void.
    static pugi::xml_document written(const AirportFile& file, int mode) {
        EXPECT_TRUE(gf_writeApf(file, "apf.xml", mode));
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file("apf.xml"));
        return doc;
    }
};

TEST_F(AirportFileTest, GeneratedFileHasEveryStandWithTheFullSetAndNoOptions) {
    const pugi::xml_document doc = written(sample("unknown"), kApfGenerated);
    EXPECT_TRUE(gf_readMeta(doc));
    EXPECT_THAT(parameterNames(doc),
                ElementsAre("airport_name", "publisher", "altitude", "num_parkpos", "BGLpath"));
    EXPECT_EQ(parameterValue(doc, "altitude"), "1416");
    EXPECT_EQ(parameterValue(doc, "num_parkpos"), "3");
    EXPECT_EQ(parameterValue(doc, "BGLpath"), "Scenery/LSZH.bgl");

    const pugi::xml_node gate = parkpos(doc, "A1");
    EXPECT_THAT(attributeNames(gate),
                ElementsAre("id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"));
    EXPECT_STREQ(gate.attribute("latitude").as_string(), "47.123457");
    EXPECT_STREQ(gate.attribute("longitude").as_string(), "8.500000");
    // The heading is kept in radians and written in degrees: pi becomes 180.0.
    EXPECT_STREQ(gate.attribute("heading").as_string(), "180.0");
    EXPECT_STREQ(gate.attribute("radius").as_string(), "10.0");
    EXPECT_STREQ(gate.attribute("cargo").as_string(), "false");
    EXPECT_STREQ(gate.attribute("ramp").as_string(), "true");
    EXPECT_FALSE(gate.child("opt"));
    // A helipad is written without its cargo flag.
    EXPECT_THAT(attributeNames(parkpos(doc, "H1")),
                ElementsAre("id", "latitude", "longitude", "heading", "radius", "heli", "ramp"));

    // Reading back gives the rounded values of the file, not those of the sample: 47.123457
    // instead of 47.1234567, and 10.0 / 1852 instead of 0.0054. The tolerances are tight enough to
    // tell them apart.
    std::vector<Stand> stands;
    lf_readParkPositions(doc, stands);
    ASSERT_EQ(stands.size(), 3U);
    EXPECT_NEAR(stands[0].lat, 47.123457, 1e-9);
    EXPECT_NEAR(stands[0].heading, std::numbers::pi, 1e-9);
    EXPECT_NEAR(stands[0].radius, 10.0 / 1852.0, 1e-12);
    EXPECT_TRUE(stands[0].ramp);
    EXPECT_TRUE(stands[0].options.empty());
    EXPECT_TRUE(stands[1].heli);
    // The sample's helipad had cargo set; as the attribute is not written, the flag is lost on the
    // way and reads as false.
    EXPECT_FALSE(stands[1].cargo);
    EXPECT_TRUE(stands[2].cargo);
    EXPECT_EQ(stands[2].number, 0);

    // Another publisher: no scenery path.
    const pugi::xml_document stock = written(sample("stock"), kApfGenerated);
    EXPECT_THAT(parameterNames(stock), ElementsAre("airport_name", "publisher", "altitude", "num_parkpos"));
}

TEST_F(AirportFileTest, LearnedFileWritesChangesAndOptionsOnlyAndTheAirportSettings) {
    // The data base must be in place before the file is written, because the writer looks up
    // registrations in it to decide whether airline and type are needed.
    useDbase();
    AirportFile file = sample("stock");
    // One option for each case: a coupled pair of callsigns, a soft option with a known
    // registration, an inactive one with ordinal 0, and a registration the data base lacks. Three
    // of the four reach the file.
    file.stands[0].options = {opt("", "EWG1", "EWG2", 1), opt("D-AIZA", "", "", 2, 0), opt("", "", "", 0),
                              opt("G-UNKN", "", "", 3)};
    // The change flag is what brings the attribute into a learned file: the value equals the
    // sample's, and without the flag a helipad's cargo is not written.
    file.stands[1].cargoChange = true;
    file.stands[1].cargo = true;
    file.stands[2].radiusChange = true;
    file.stands[2].radius = 0.0054;
    // A stand marked manual is written with its full set of attributes even in a learned file,
    // where the other stands carry only their changes.
    Stand manual("M1", {}, 47.4, 8.8, 0.0, 20.0, false, false, false);
    manual.manual = true;
    file.stands.push_back(manual);
    LATERAL_RANGE.set(25);
    // At -1 the parameter is left out of the file; the end of this test sets 0, which is written.
    MAX_LIVE.set(-1);
    const pugi::xml_document doc = written(file, kApfLearned);

    EXPECT_THAT(parameterNames(doc),
                ElementsAre("airport_name", "publisher", "num_parkpos", "LATERAL_RANGE", "AUTO_RANGE", "WEEK",
                            "PARK_FAKE", "PARK_SOFT", "parking_percentage", "INITIAL_LOAD_ONLY", "MAX_FIT",
                            "LEARN_SOFT"));
    EXPECT_EQ(parameterValue(doc, "LATERAL_RANGE"), "25");
    // The count covers all four stands, also A1, which has no changed attribute of its own.
    EXPECT_EQ(parameterValue(doc, "num_parkpos"), "4");

    const pugi::xml_node plain = parkpos(doc, "A1");
    EXPECT_THAT(attributeNames(plain), ElementsAre("id"));
    std::vector<std::vector<std::string>> opts;
    for (const pugi::xml_node o : plain.children("opt")) {
        opts.push_back(attributeNames(o));
    }
    // The inactive option is left out; a registration the data base knows goes without airline and type.
    EXPECT_THAT(opts, ElementsAre(ElementsAre("reg", "airl", "type", "day", "hh", "cs"),
                                  ElementsAre("reg", "soft", "day", "hh"),
                                  ElementsAre("reg", "airl", "type", "day", "hh")));
    const pugi::xml_node first = plain.child("opt");
    // The callsign and the coupled one share a single attribute, joined by a colon.
    EXPECT_STREQ(first.attribute("cs").as_string(), "EWG1:EWG2");
    EXPECT_STREQ(first.attribute("hh").as_string(), "3,4,40");
    EXPECT_STREQ(first.attribute("day").as_string(), "6");
    EXPECT_STREQ(first.next_sibling("opt").attribute("soft").as_string(), "true");

    EXPECT_THAT(attributeNames(parkpos(doc, "H1")), ElementsAre("id", "cargo_change", "cargo"));
    EXPECT_THAT(attributeNames(parkpos(doc, "C1")), ElementsAre("id", "radius_change", "radius"));
    EXPECT_STREQ(parkpos(doc, "C1").attribute("radius").as_string(), "10.0");
    EXPECT_THAT(attributeNames(parkpos(doc, "M1")),
                ElementsAre("id", "latitude", "longitude", "heading", "radius", "cargo", "ramp", "manual"));

    MAX_LIVE.set(0);
    // Index 11 held LEARN_SOFT while MAX_LIVE was -1, so this checks the place of the new
    // parameter as well as its presence.
    EXPECT_EQ(parameterNames(written(file, kApfLearned))[11], "MAX_LIVE");
}

TEST_F(AirportFileTest, HandmadeFileWritesEveryStandWholeWithItsOptions) {
    // This global flag, not the mode, makes the difference: the same learned mode now writes whole
    // stands, the altitude and the two Qf values. It has to be set before the file is written.
    g_parkApfHandmade = true;
    const pugi::xml_document doc = written(sample("unknown"), kApfLearned);
    EXPECT_THAT(parameterNames(doc),
                ElementsAre("airport_name", "publisher", "handmade", "altitude", "num_parkpos", "Qf_real",
                            "Qf_soft", "BGLpath", "LATERAL_RANGE", "AUTO_RANGE", "WEEK", "PARK_FAKE",
                            "PARK_SOFT", "parking_percentage", "INITIAL_LOAD_ONLY", "MAX_FIT", "LEARN_SOFT"));
    EXPECT_EQ(parameterValue(doc, "handmade"), "true");
    EXPECT_EQ(parameterValue(doc, "Qf_real"), "61");
    EXPECT_THAT(attributeNames(parkpos(doc, "A1")),
                ElementsAre("id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"));
    EXPECT_TRUE(parkpos(doc, "A1").child("opt"));

    // The scan's output never is handmade.
    EXPECT_THAT(parameterNames(written(sample("stock"), kApfGenerated)),
                ElementsAre("airport_name", "publisher", "altitude", "num_parkpos"));
}

TEST_F(AirportFileTest, OptionsReadSplitTheCallsignsDropTowingAndLookUpTheRegistration) {
    useDbase();
    writeFile("apf.xml",
              apf("", R"(<parkpos id="A1" latitude="47.5" longitude="8.5" heading="90" radius="40">)"
                      R"(<opt reg="" airl="EWG" type="A320" day="2" hh="3,4" cs="AB1:CD2"/>)"
                      R"(<opt reg="D-AIZB" airl="XXX" type="YYYY" day="2" hh="5" cs="AB1:CD2:EF3"/>)"
                      R"(<opt reg="DAIZA" soft="true" day="3" hh="6" cs="AB1:"/>)"
                      R"(<opt reg="" day="3" hh="7" cs="TOW 12"/>)"
                      R"(<opt reg="G-UNKN" hh="8,x,9" cs="XY9"/>)"
                      R"(<opt/>)"
                      "</parkpos>"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("apf.xml"));
    std::vector<Stand> stands;
    lf_readParkPositions(doc, stands);
    ASSERT_EQ(stands.size(), 1U);
    const std::vector<StandOption>& o = stands[0].options;
    ASSERT_EQ(o.size(), 5U);
    EXPECT_EQ(o[0].cs, "AB1");
    EXPECT_EQ(o[0].coupledCs, "CD2");
    EXPECT_EQ(o[0].airl, "EWG");
    // With three callsigns in the attribute the first is kept and no coupled one is taken, unlike
    // the pair in the option before.
    EXPECT_EQ(o[1].cs, "AB1");
    EXPECT_EQ(o[1].coupledCs, "");
    EXPECT_EQ(o[1].airl, "CFG");  // the operator of the data base record
    EXPECT_EQ(o[1].type, "A320");
    EXPECT_EQ(o[2].coupledCs, "");
    EXPECT_EQ(o[2].airl, "DLH");  // found under another spelling
    EXPECT_EQ(o[2].real, 0);
    EXPECT_EQ(o[3].cs, "XY9");  // the towing option is dropped and takes no ordinal
    EXPECT_EQ(o[3].ordinal, 4);
    EXPECT_EQ(o[3].airl, "");
    EXPECT_EQ(o[3].day, 0);
    // In "8,x,9" the bad item ends the reading: 8 is kept, 9 is lost, and the option itself stays
    // with a line in the log.
    EXPECT_EQ(o[3].hh, HalfHourSet().set(8));  // the slots before the bad item
    EXPECT_TRUE(logHas("===> exception invalid stoi argument in lf_hours2bitset"));
    // An option without any attributes is kept too, and counts as real because nothing marks it as
    // soft.
    EXPECT_EQ(o[4].real, 1);
    for (std::size_t i = 0; i < o.size(); ++i) {
        // Ordinals follow the options kept, without gaps: XY9 is the fifth in the file but gets 4.
        EXPECT_EQ(o[i].ordinal, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(o[i].fromFile, 1);
    }
    // The list must hold no spare capacity once the stand has been read.
    EXPECT_EQ(o.capacity(), o.size());
    EXPECT_NEAR(stands[0].heading, std::numbers::pi / 2, 1e-12);
}

// Only a callsign that begins with "TOW" and a blank is a towing one.
TEST_F(AirportFileTest, TowerAndTowWithoutTheBlankAreNoTowingCallsigns) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        apf("", R"(<parkpos id="A1" latitude="47.5" longitude="8.5" heading="90" radius="40">)"
                R"(<opt reg="" day="3" hh="7" cs="TOW 12"/><opt reg="" day="3" hh="7" cs="TOWER1"/>)"
                R"(<opt reg="" day="3" hh="7" cs="TOW"/></parkpos>)")
            .c_str()));
    std::vector<Stand> stands;
    lf_readParkPositions(doc, stands);
    ASSERT_EQ(stands.size(), 1U);
    std::vector<std::string> callsigns;
    for (const StandOption& o : stands[0].options) {
        callsigns.push_back(o.cs);
    }
    EXPECT_THAT(callsigns, ElementsAre("TOWER1", "TOW"));
}

TEST_F(AirportFileTest, WrittenOptionsReadBackAsTheyWere) {
    useDbase();
    AirportFile file = sample("stock");
    file.stands[0].options = {opt("", "EWG1", "EWG2", 1), opt("D-AIZB", "CFG7", "", 2, 0),
                              opt("", "", "EWG9", 3)};
    // The airline of a registration the data base knows is not written and comes back from its
    // record. D-AIZB's operator there is CFG, so the EWG that opt() sets would not survive the
    // round trip.
    file.stands[0].options[1].airl = "CFG";
    const pugi::xml_document doc = written(file, kApfLearned);
    std::vector<Stand> stands;
    lf_readParkPositions(doc, stands);
    ASSERT_FALSE(stands.empty());
    ASSERT_EQ(stands[0].options.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        const StandOption& in = file.stands[0].options[i];
        const StandOption& out = stands[0].options[i];
        EXPECT_EQ(out.reg, in.reg);
        EXPECT_EQ(out.airl, in.airl);
        EXPECT_EQ(out.type, in.type);
        EXPECT_EQ(out.cs, in.cs);
        EXPECT_EQ(out.coupledCs, in.coupledCs);
        EXPECT_EQ(out.hh, in.hh);
        EXPECT_EQ(out.day, in.day);
        EXPECT_EQ(out.real, in.real);
    }
}

TEST_F(AirportFileTest, ARepeatedStandIdIsUserError94AndTheStandsBeforeItStay) {
    writeFile("apf.xml", apf("", R"(<parkpos id="A0"/><parkpos id="A1"/><parkpos id="A2"/><parkpos id="A1"/>)"
                                 R"(<parkpos id="A3"/>)"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("apf.xml"));
    try {
        // Without a vector argument the stands go into g_stands, which is checked after the
        // exception.
        lf_readParkPositions(doc);
        // Reached only when nothing was thrown; without it a missing error would go unnoticed
        // here.
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "94: Parking position A1 appears more than once?");
    }
    // A0, A1 and A2 were stored before the repeated A1 stopped the reading, so A3 is never
    // reached.
    EXPECT_EQ(g_stands.size(), 3U);

    // A document without any parkpositions element is no error and gives no stands.
    pugi::xml_document none;
    ASSERT_TRUE(none.load_string("<meta/><parameters/>"));
    std::vector<Stand> stands;
    lf_readParkPositions(none, stands);
    EXPECT_TRUE(stands.empty());
}

TEST_F(AirportFileTest, ParametersAreFoundByNameWithTheFirstMatchCounting) {
    // The altitude appears twice, and 1416 must win over the later 99.
    writeFile("apf.xml", apf(param("altitude", "1416") + param("altitude", "99") + param("week", "3") +
                                 R"(<parameter name="handmade"/>)" + param("airport_name", "Zurich Kloten"),
                             ""));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file("apf.xml"));
    EXPECT_EQ(lf_readIntParameter(doc, "altitude"), 1416);
    EXPECT_EQ(lf_readIntParameter(doc, "WEEK"), std::nullopt);  // names are exact
    EXPECT_EQ(lf_readBoolParameter(doc, "handmade"), false);    // there, without a value
    EXPECT_EQ(lf_readIntParameter(doc, "handmade"), 0);
    EXPECT_EQ(lf_readStringParameter(doc, "handmade"), "");
    EXPECT_EQ(lf_readStringParameter(doc, "airport_name"), "Zurich Kloten");
    // A parameter that is absent gives nullopt, while one that is there without a value gives
    // false, 0 or an empty string, so a caller can tell the two apart.
    EXPECT_EQ(lf_readStringParameter(doc, "publisher"), std::nullopt);
}

}  // namespace
}  // namespace orv::test
