#include "core/version.h"

#include <string>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace orv {
namespace {

struct ParseCase {
    const char* name;
    std::string text;
    Version expected;
};

class ParseVersion : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersion, Reads) {
    EXPECT_EQ(gf_parseVersion(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseVersion,
    ::testing::Values(
        ParseCase{"Dotted", "10.9.3", {10, 9, 3}},
        // The separators are any single character.
        ParseCase{"Dashed", "10-9-3", {10, 9, 3}},
        ParseCase{"Json", R"({"major":10,"minor":9,"patch":4})", {10, 9, 4}},
        ParseCase{"JsonWithOtherMembers", R"({"sha256":"ab","patch":4,"minor":9,"major":10})", {10, 9, 4}},
        ParseCase{"Text", "abc", {}}, ParseCase{"Empty", "", {}}, ParseCase{"FourNumbers", "1.2.3.4", {}},
        ParseCase{"TrailingBlank", "10.9.3 ", {}},
        // A field that cannot be read ends the reading; the ones before it stand.
        ParseCase{"DottedPatchBeyondInt32", "1.2.99999999999", {1, 2, 0}},
        ParseCase{"DottedMajorBeyondInt32", "2147483648.2.3", {}},
        ParseCase{"DottedLargestInt32", "2147483647.0.1", {2147483647, 0, 1}},
        ParseCase{"JsonMinorBeyondInt32", R"({"major":10,"minor":4294967305,"patch":1})", {10, 0, 0}},
        ParseCase{
            "JsonMinorBeyondUint64", R"({"major":10,"minor":99999999999999999999,"patch":1})", {10, 0, 0}},
        ParseCase{"JsonNegativeBeyondInt32", R"({"major":-2147483649,"minor":1,"patch":1})", {}},
        ParseCase{"JsonMinorText", R"({"major":10,"minor":"9","patch":1})", {10, 0, 0}},
        // A number with a fraction counts by its integer value.
        ParseCase{"JsonMinorFraction", R"({"major":10,"minor":9.9,"patch":1})", {10, 9, 1}},
        ParseCase{"JsonNegativeFraction", R"({"major":10,"minor":-0.5,"patch":-1.5})", {10, 0, -1}},
        ParseCase{"JsonFractionBeyondInt32", R"({"major":10,"minor":2147483648.5,"patch":1})", {10, 0, 0}},
        ParseCase{"JsonExponent", R"({"major":1e1,"minor":9,"patch":4})", {10, 9, 4}},
        ParseCase{"JsonPatchMissing", R"({"major":10,"minor":9})", {10, 9, 0}},
        ParseCase{"JsonArray", "[10,9,3]", {}}, ParseCase{"LongLine", std::string(200000, '1'), {}},
        ParseCase{"LongDottedLine", std::string(100000, '1') + ".2.3", {}}),
    test::CaseName{});

// The dotted form: three digit runs parted by any one character but a line break; a separator may be a
// digit, and then the major run takes what it can before the minor run.
INSTANTIATE_TEST_SUITE_P(
    DottedForms, ParseVersion,
    ::testing::Values(ParseCase{"AllDigits", "12345", {1, 3, 5}},
                      ParseCase{"AllDigitsLonger", "1234567", {123, 5, 7}},
                      ParseCase{"TooFewDigits", "1234", {}}, ParseCase{"OneDotFirst", "1.234", {1, 2, 4}},
                      ParseCase{"OneDotLast", "123.4", {1, 3, 4}},
                      ParseCase{"LineBreakSeparator", "10\n9.3", {}},
                      ParseCase{"CarriageReturnSeparator", "10.9\r3", {}},
                      ParseCase{"TwoCharacterSeparator", "10..9.3", {}}, ParseCase{"NoPatch", "10.9.", {}},
                      ParseCase{"NoMajor", ".9.3", {}}, ParseCase{"LeadingZeros", "010.09.003", {10, 9, 3}},
                      // No length limit: a long text is read as a short one.
                      ParseCase{"LongLeadingZeros", std::string(100, '0') + "10.9.3", {10, 9, 3}}),
    test::CaseName{});

TEST(Version, ComparesFieldByFieldAndPrints) {
    EXPECT_LT((Version{10, 9, 3}), (Version{10, 9, 4}));
    EXPECT_LT((Version{10, 9, 9}), (Version{10, 10, 0}));
    EXPECT_LT((Version{10, 99, 99}), (Version{11, 0, 0}));
    EXPECT_EQ((Version{10, 9, 3}).toString(), "10.9.3");
    EXPECT_FALSE(Version{}.isSet());
    EXPECT_EQ(gf_parseVersion(g_programVersion.toString()), g_programVersion);
}

}  // namespace
}  // namespace orv
