/*
 * Tests the description parser and the XML writer of the data base tool. One test makes 3000
 * registrations from a seed and checks them against the declared types and airlines, one sends a
 * synthetic data base through the XML into the program's own reader, and a table of bad lines
 * checks the error texts. The reader fills global containers, so its test resets them at the end.
 */
#include "dbase/generator.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "liveries/services.h"
#include "support/case_name.h"

namespace orv::dbase {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The checks below rest on these classes: C172 and C182 are the light types for private aircraft,
// A320 and B77L the larger ones for airlines. The text ends with a line break, so further lines
// can be appended directly.
constexpr const char* kTypes = R"(
type C172 light 11.0
type C182 light 11.0
type A320 large 35.8
type B77L heavy 64.8 cargo
airline DLH BAW FDX ZZZ PVT
cargo-operator FDX
)";

TEST(DbaseGenerator, MadeUpRegistrationsAreUniqueAndRepeatable) {
    ParsedDescription parsed =
        parseDescription(std::string(kTypes) + "reg D-AIZA DLH A320\nregistrations 3000 seed=3\n");
    ASSERT_THAT(parsed.errors, IsEmpty());
    const std::vector<RegEntry>& regs = parsed.description.registrations;
    // The one reg line plus the 3000 made up ones; the given entry comes first.
    ASSERT_EQ(regs.size(), 3001U);
    EXPECT_EQ(regs.front().registration, "D-AIZA");
    std::set<std::string> seen;
    std::size_t privateShort = 0;
    std::size_t withOperator = 0;
    for (const RegEntry& r : regs) {
        // insert gives false in second for a registration already in the set, so a duplicate fails
        // here under its own name.
        EXPECT_TRUE(seen.insert(r.registration).second) << r.registration;
        // Airliners are never generic or private; private aircraft are light.
        EXPECT_NE(r.airline, "ZZZ");
        if (r.airline == "PVT") {
            EXPECT_TRUE(r.type == "C172" || r.type == "C182") << r.registration;
            privateShort += r.registration.size() <= 4 ? 1U : 0U;
        } else {
            EXPECT_TRUE(r.type == "A320" || r.type == "B77L") << r.registration;
            // An entry without an operator has an empty code and passes here; the count on the
            // next line makes sure that real operators occur as well.
            EXPECT_NE(r.operatorCode, r.airline);
            withOperator += r.operatorCode.empty() ? 0U : 1U;
            if (r.airline == "FDX") {
                EXPECT_TRUE(r.cargo);
            }
        }
    }
    EXPECT_GT(privateShort, 10U);
    EXPECT_GT(withOperator, 100U);
    // The same text with the same seed must give the same entries in the same order.
    const ParsedDescription again =
        parseDescription(std::string(kTypes) + "reg D-AIZA DLH A320\nregistrations 3000 seed=3\n");
    EXPECT_TRUE(std::equal(regs.begin(), regs.end(), again.description.registrations.begin(),
                           [](const RegEntry& a, const RegEntry& b) {
                               return a.registration == b.registration && a.airline == b.airline &&
                                      a.type == b.type && a.operatorCode == b.operatorCode &&
                                      a.cargo == b.cargo;
                           }));
}

TEST(DbaseGenerator, SyntheticDataBaseReadsBackWhole) {
    const Description d = syntheticDescription(300, 20000, 5);
    pugi::xml_document doc;
    const std::string xml = writeDbaseXml(d);
    ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
    gf_readDbaseDocument(doc, "synthetic.xml");
    EXPECT_EQ(g_knownTypes.size(), 300U);
    EXPECT_EQ(g_heavyTypes.size(), 50U);
    EXPECT_EQ(g_dbaseRecords.size(), 20000U);
    EXPECT_EQ(g_icaoAirlines.size(), 302U);
    EXPECT_FALSE(g_privateShortRegs.empty());
    gf_resetDbaseForTests();
}

struct BadLineCase {
    std::string name;
    std::string line;
    std::string error;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const BadLineCase& c, std::ostream* os) {
    *os << c.name;
}

class DbaseGeneratorErrors : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(DbaseGeneratorErrors, NameTheLineAndTheFault) {
    // The comment and the valid type line put the tested line at number 3, and the single expected
    // error shows that neither of them adds one.
    const ParsedDescription parsed =
        parseDescription("# first\ntype A320 large 35.8\n" + GetParam().line + "\n");
    EXPECT_THAT(parsed.errors, ElementsAre("line 3: " + GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbaseGeneratorErrors,
    ::testing::Values(
        BadLineCase{"UnknownKind", "plane A320", "unknown kind \"plane\""},
        BadLineCase{"UnknownCategory", "type B744 huge", "unknown category \"huge\""},
        BadLineCase{"SpanThatIsNoLength", "type B744 heavy -4", "wingspan is not a length: \"-4\""},
        BadLineCase{"TypeTheScrambleCannotStore", "type B7477 heavy", "type code \"B7477\" cannot be stored"},
        BadLineCase{"LowerCaseAirline", "airline dlh", "airline code \"dlh\" cannot be stored"},
        BadLineCase{"LowerCaseRegistration", "reg d-aiza DLH A320", "regcode encrypt error"},
        BadLineCase{"ShortLine", "reg D-AIZA DLH", "reg needs 4 words"},
        BadLineCase{"RawWithoutValue", "raw dbase db reg", "\"reg\" is no name=value"}),
    test::CaseName{});

}  // namespace
}  // namespace orv::dbase
