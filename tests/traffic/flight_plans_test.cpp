// The AI flight plans: their folder in the application-data folder, the file of one object byte for byte,
// codes that could break the file, and file-system failures that must not end the program.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "support/case_name.h"
#include "support/temp_dir.h"
#include "traffic/flight_plans.h"
#include "traffic/traffic_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Builds the exact text expected of a flight plan and compares it with what the gf_ functions
// leave on disk. Every test runs on a plan folder that the fixture has just created, so each
// starts from g_flightPlanFolder and checks return values, folder contents and log lines. The
// parameterized tests write a spec to a path, read the file back and compare it with the template
// here, which inserts its arguments unescaped. A caller must therefore pass codes as they stand in
// the file, already escaped.
std::string lf_plan(const std::string& rules, const std::string& origin, const std::string& destination) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\n"
           "<FlightPlan.FlightPlan>\n"
           "<FPType>" +
           rules +
           "</FPType>\n"
           "<DepartureID>" +
           origin +
           "</DepartureID>\n"
           "<DestinationID>" +
           destination +
           "</DestinationID>\n"
           "</FlightPlan.FlightPlan>\n"
           "</SimBase.Document>\n";
}

// Sets just the three fields these tests vary. The category decides the flight rules, and the rest
// of the spec keeps its defaults.
AircraftSpec lf_spec(std::int32_t category, const std::string& origin, const std::string& destination) {
    AircraftSpec spec;
    spec.category = category;
    spec.origin = origin;
    spec.destination = destination;
    return spec;
}

class FlightPlanTest : public TrafficTest {
  protected:
    // The base SetUp has to be called by hand because this override replaces it. A failed
    // assertion here makes gtest skip the test body, so no test runs without the folder.
    void SetUp() override {
        TrafficTest::SetUp();
        ASSERT_TRUE(gf_createFlightPlanFolder());
    }
};

TEST_F(FlightPlanTest, TheFolderLiesInTheApplicationDataFolderAndGoesWithItsPlans) {
    EXPECT_EQ(g_flightPlanFolder, g_appDataFolder / "orig_dest");
    EXPECT_TRUE(fs::is_directory(g_flightPlanFolder));
    // What an earlier run left goes at the next start; files the program never writes stay.
    for (const char* name : {"7.pln", "4242.pln", "4243.pln.tmp", "notes.txt", "x7.pln", ".pln"}) {
        // The names probe the cleanup pattern: digits followed by .pln or .pln.tmp are removed,
        // which makes three. A letter before the digits, no digits at all or another extension
        // keeps a file.
        writeFile(g_flightPlanFolder / name, "left by an earlier run");
    }
    EXPECT_TRUE(gf_createFlightPlanFolder());
    std::vector<std::string> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_flightPlanFolder)) {
        kept.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{".pln", "notes.txt", "x7.pln"}));
    EXPECT_TRUE(logHas("3 flight plans of an earlier run removed"));

    EXPECT_TRUE(gf_removeFlightPlanFolder());
    EXPECT_FALSE(fs::exists(g_flightPlanFolder));
    EXPECT_TRUE(fs::exists(g_appDataFolder));
    // Removing a folder that is already gone counts as success and must add nothing to the log,
    // hence the line count taken before the second call.
    const std::size_t logged = logLines().size();
    EXPECT_TRUE(gf_removeFlightPlanFolder());
    EXPECT_EQ(logLines().size(), logged);
}

struct RulesCase {
    std::string name;
    std::int32_t category;
    std::string rules;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from the fixture.
class FlightRules : public FlightPlanTest, public ::testing::WithParamInterface<RulesCase> {};

TEST_P(FlightRules, ThePlanOfAnObjectByteForByte) {
    const RulesCase& c = GetParam();
    EXPECT_EQ(gf_flightPlanFileName(1234), fs::path("1234.pln"));
    const fs::path path = gf_flightPlanPath(1234);
    EXPECT_EQ(path, g_flightPlanFolder / "1234.pln");
    ASSERT_TRUE(gf_writeFlightPlan(path, lf_spec(c.category, "EHAM", "KJFK")));
    EXPECT_EQ(readFile(path), lf_plan(c.rules, "EHAM", "KJFK"));
    // Only the plan is left in the folder.
    EXPECT_EQ(entryNames(g_flightPlanFolder), std::vector<std::string>{"1234.pln"});
}

// Categories 1, 2 and 3 fly IFR, while 0, 4 and 5 fly VFR, so the choice is not a simple
// threshold.
INSTANTIATE_TEST_SUITE_P(Categories, FlightRules,
                         ::testing::Values(RulesCase{"light", 0, "VFR"}, RulesCase{"businessJet", 1, "IFR"},
                                           RulesCase{"large", 2, "IFR"}, RulesCase{"heavy", 3, "IFR"},
                                           RulesCase{"highPerformance", 4, "VFR"},
                                           RulesCase{"rotorcraft", 5, "VFR"}),
                         CaseName{});

struct CodeCase {
    std::string name;
    std::string code;
    std::string written;  // as it stands in the file
    std::string read;     // as an XML reader gives it back
};

class CodesFromTrafficLines : public FlightPlanTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodesFromTrafficLines, CannotBreakThePlan) {
    const CodeCase& c = GetParam();
    const fs::path path = gf_flightPlanPath(99);
    // Only the departure carries the odd code. An intact destination shows that the damage did not
    // spill into the next element.
    ASSERT_TRUE(gf_writeFlightPlan(path, lf_spec(2, c.code, "KJFK")));
    EXPECT_EQ(readFile(path), lf_plan("IFR", c.written, "KJFK"));
    pugi::xml_document document;
    // Stops here on a parse error, since the lookups below would then just yield empty strings and
    // hide the cause.
    ASSERT_TRUE(document.load_file(path.c_str())) << c.name;
    const pugi::xml_node plan = document.child("SimBase.Document").child("FlightPlan.FlightPlan");
    EXPECT_EQ(std::string(plan.child_value("DepartureID")), c.read);
    EXPECT_EQ(std::string(plan.child_value("DestinationID")), "KJFK");
}

// Markup is escaped, and line breaks become character references because an XML reader would
// otherwise turn CR LF into a single LF. Other control characters, including NUL, are dropped.
// Invalid UTF-8 gives one U+FFFD per byte: the three-byte surrogate ED A0 80 becomes three. The
// control-character string is built in pieces because a B straight after \x1F would be read as
// part of the hex escape, and a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Codes, CodesFromTrafficLines,
    ::testing::Values(
        CodeCase{"plain", "LSZH", "LSZH", "LSZH"},
        CodeCase{"markup", "<a>&\"'", "&lt;a&gt;&amp;&quot;&apos;", "<a>&\"'"},
        CodeCase{"elementEnd", "X</DepartureID><Y>", "X&lt;/DepartureID&gt;&lt;Y&gt;", "X</DepartureID><Y>"},
        CodeCase{"lineBreaks", "A\r\nB\tC", "A&#13;&#10;B&#9;C", "A\r\nB\tC"},
        CodeCase{"controlCharacters", std::string("A\x01\x1F", 3) + std::string(1, '\0') + "B", "AB", "AB"},
        CodeCase{"utf8", "Z\xC3\xBCrich", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
        CodeCase{"invalidUtf8", "A\xFF\xC3", "A\xEF\xBF\xBD\xEF\xBF\xBD", "A\xEF\xBF\xBD\xEF\xBF\xBD"},
        CodeCase{"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        CodeCase{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        CodeCase{"nonCharacter", "\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        CodeCase{"fourBytes", "\xF0\x9F\x9B\xAB", "\xF0\x9F\x9B\xAB", "\xF0\x9F\x9B\xAB"}),
    CaseName{});

TEST_F(FlightPlanTest, APlanThatCannotBeWrittenGivesFalseAndLeavesNothing) {
    const fs::path missing = g_flightPlanFolder / "gone" / "5.pln";
    // The writer must fail rather than create the absent parent folder.
    EXPECT_FALSE(gf_writeFlightPlan(missing, lf_spec(2, "EHAM", "KJFK")));
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    // A folder where the plan should go: written, but not put in place, so not a success.
    const fs::path blocked = gf_flightPlanPath(6);
    // The inner folder keeps the blocking one from being empty, so it can't simply be removed to
    // make room.
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(gf_writeFlightPlan(blocked, lf_spec(2, "EHAM", "KJFK")));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // No temporary file may stay behind after the failed step.
    EXPECT_EQ(entryNames(g_flightPlanFolder), std::vector<std::string>{"6.pln"});
    const std::vector<std::string> log = logLines();
    // Both failed writes above must be logged, giving exactly two matching lines.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.starts_with("===> ") &&
                                       line.find("the flight plan") != std::string::npos;
                            }),
              2);
}

TEST_F(FlightPlanTest, DeletingAPlanNeverEndsTheProgram) {
    const fs::path path = gf_flightPlanPath(8);
    ASSERT_TRUE(gf_writeFlightPlan(path, lf_spec(2, "EHAM", "KJFK")));
    EXPECT_TRUE(gf_deleteFlightPlan(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(gf_deleteFlightPlan(path));  // nothing there

    // A plain filesystem remove would delete an empty folder, so a child is needed to force the
    // failure.
    fs::create_directories(path / "inside");
    EXPECT_FALSE(gf_deleteFlightPlan(path));
    EXPECT_TRUE(fs::exists(path / "inside"));
    // Keeps one copy of the lines, so that begin and end belong to the same vector.
    const std::vector<std::string> log = logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("===> could not delete the flight plan");
    }));
}

}  // namespace
}  // namespace orv::test
