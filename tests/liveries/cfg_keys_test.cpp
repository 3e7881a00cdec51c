/*
 * Checks the functions that recognise single lines of an aircraft configuration file. Most readers
 * return whether the line holds their key and write the value to the caller's string; the
 * atc_model reader returns the value itself, and an empty text when the key doesn't match. The two
 * repeated-key tests are looser text searches, so they can disagree with the readers about the
 * same line. Section headers give their number as text, with separate results for damaged headers
 * and for other lines.
 */
#include "liveries/cfg_keys.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace orv::test {
namespace {

struct KeyCase {
    std::string name;
    std::string line;
    // No value means that the line must be rejected.
    std::optional<std::string> title;  // what lf_readTitleKey gives
};

class TitleKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TitleKeyTest, ReadsTheWholeLine) {
    // The starting text shows that a rejected line leaves the caller's string as it was, so a
    // value read earlier survives.
    std::string value = "unchanged";
    const bool matched = lf_readTitleKey(GetParam().line, value);
    EXPECT_EQ(matched, GetParam().title.has_value());
    EXPECT_EQ(value, GetParam().title.value_or("unchanged"));
}

// The key matches in any case and must be the first thing on the line after blanks. The first
// equals sign splits the line, so title=a=b gives a=b. Spaces, tabs and a final carriage return
// are trimmed from the value, but a carriage return inside it rejects the line, as does a value
// that is empty after trimming.
INSTANTIATE_TEST_SUITE_P(Cases, TitleKeyTest,
                         ::testing::Values(KeyCase{"Plain", "title=DLH A320", "DLH A320"},
                                           KeyCase{"BlanksAround", " \tTitle = DLH A320 \r", "DLH A320"},
                                           KeyCase{"UpperCaseKey", "TITLE=x", "x"},
                                           KeyCase{"InnerBlanksStay", "title=a  b", "a  b"},
                                           KeyCase{"EqualsInValue", "title=a=b", "a=b"},
                                           KeyCase{"EmptyValue", "title=", std::nullopt},
                                           KeyCase{"BlankValue", "title=  \t", std::nullopt},
                                           KeyCase{"LongerKey", "titles=x", std::nullopt},
                                           KeyCase{"KeyInsideAWord", "subtitle=x", std::nullopt},
                                           KeyCase{"Comment", "//title=x", std::nullopt},
                                           KeyCase{"CarriageReturnInside", "title=a\rb", std::nullopt},
                                           KeyCase{"NoEquals", "title x", std::nullopt}),
                         CaseName());

TEST(CfgKeys, EachReaderHasItsOwnKey) {
    std::string value;
    EXPECT_TRUE(lf_readSimKey("sim=B738", value));
    EXPECT_EQ(value, "B738");
    EXPECT_FALSE(lf_readSimKey("simulator=B738", value));
    // An empty value is no match, so the first call fails and the second one fills the string
    // checked next.
    EXPECT_TRUE(lf_readModelKey("Model=", value) == false && lf_readModelKey("model=wing", value));
    EXPECT_EQ(value, "wing");
    EXPECT_TRUE(lf_readTextureKey("texture=DLH", value));
    EXPECT_EQ(value, "DLH");
    EXPECT_TRUE(lf_readAtcIdKey("ATC_ID=D-ABCD", value));
    EXPECT_EQ(value, "D-ABCD");
    EXPECT_TRUE(lf_readParkingTypesKey("atc_parking_types=GATE_HEAVY, CARGO", value));
    EXPECT_EQ(value, "GATE_HEAVY, CARGO");
    EXPECT_EQ(lf_readAtcModelKey("atc_model = A320 "), "A320");
    EXPECT_EQ(lf_readAtcModelKey("atc_models=A320"), "");
}

// The value is cut at the first comma and then trimmed, so " DLH , BAW" gives DLH. A leading comma
// leaves an empty first item, yet the line still counts as matched; callers can't take true to
// mean that there is a code.
TEST(CfgKeys, ParkingCodesGiveTheirFirstItem) {
    std::string value;
    EXPECT_TRUE(lf_readParkingCodesKey("atc_parking_codes= DLH , BAW", value));
    EXPECT_EQ(value, "DLH");
    EXPECT_TRUE(lf_readParkingCodesKey("atc_parking_codes=,DLH", value));
    EXPECT_EQ(value, "");
}

// These searches ignore where the text stands, so a commented-out line counts. They are
// case-sensitive, and the atc_id search includes the equals sign, which is why a blank before it
// prevents a match. The parking types search needs no equals sign.
TEST(CfgKeys, RepeatedKeyTestsLookForTheLowerCaseTextAnywhere) {
    EXPECT_TRUE(lf_hasAtcIdKey("//atc_id=x"));
    EXPECT_FALSE(lf_hasAtcIdKey("ATC_ID=x"));
    EXPECT_FALSE(lf_hasAtcIdKey("atc_id = x"));
    EXPECT_TRUE(lf_hasParkingTypesKey("x atc_parking_types"));
    EXPECT_FALSE(lf_hasParkingTypesKey("ATC_PARKING_TYPES=GATE"));
}

struct HeaderCase {
    std::string name;
    std::string line;
    // Empty for a line that isn't a header, and 10000 for a damaged one.
    std::string number;
};

class HeaderNumberTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderNumberTest, GivesTheNumberOrTheDamagedMark) {
    EXPECT_EQ(lf_fltsimHeaderNumber(GetParam().line), GetParam().number);
}

// A valid header is accepted in any mix of case, and its digits are kept as written, so 007
// doesn't become 7. The damaged mark is narrower: [fltsim.x] and [FLTSIM.] get it, but the
// mixed-case [Fltsim.x] is treated as no header. Text after the closing bracket also counts as
// damage. A line that starts with slashes is ignored, but with a blank before them it is reported
// as damaged.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderNumberTest,
                         ::testing::Values(HeaderCase{"Plain", "[fltsim.0]", "0"},
                                           HeaderCase{"UpperCaseWithBlanks", "  [FLTSIM.12] \t", "12"},
                                           HeaderCase{"MixedCase", "[FltSim.3]", "3"},
                                           HeaderCase{"LeadingZeros", "[fltsim.007]", "007"},
                                           HeaderCase{"TrailingComment", "[fltsim.3] // old", "10000"},
                                           HeaderCase{"NoNumber", "[fltsim.x]", "10000"},
                                           HeaderCase{"NoNumberUpper", "[FLTSIM.]", "10000"},
                                           HeaderCase{"DamagedMixedCaseIsNoHeader", "[Fltsim.x]", ""},
                                           HeaderCase{"Comment", "//[fltsim.3]", ""},
                                           HeaderCase{"CommentAfterABlank", " //[fltsim.3]", "10000"},
                                           HeaderCase{"OtherSection", "[General]", ""},
                                           HeaderCase{"Empty", "", ""}),
                         CaseName());

}  // namespace
}  // namespace orv::test
