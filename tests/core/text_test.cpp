/*
 * Pins down the exact results of small text helpers, from trimming and list splitting to banner
 * lines and attribute reading. The table-driven groups pair a struct of input and expected output
 * with an empty parameterised fixture, and the TEST_P body runs once per table row, so a new case
 * needs only a new row. Plain TESTs hold what does not fit a table. The attribute tests share one
 * small document instead, parsed afresh before each of them.
 */
#include "core/text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace orv {
namespace {

using Items = std::vector<std::string>;

TEST(Trim, DropsTheBlankSetAtBothEndsOnly) {
    EXPECT_EQ(gf_trim(" \t\r\n two words \n\r\t "), "two words");
    EXPECT_EQ(gf_trim(" \t\r\n"), "");
    EXPECT_EQ(gf_trim(""), "");
    EXPECT_EQ(gf_trim("\vx\f"), "\vx\f");  // vertical tab and form feed are not blanks here
}

struct SplitCase {
    const char* name;
    const char* text;
    Items items;
};

class SplitCommaList : public ::testing::TestWithParam<SplitCase> {};

// Three splitters share one table: the semicolon one gets the same text with its commas replaced,
// so the same items are expected from it.
TEST_P(SplitCommaList, CutsTrimsAndKeepsInnerEmptyItems) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(gf_splitCommaList(c.text), c.items);
    EXPECT_EQ(gf_splitCommaItems(c.text), c.items);
    std::string semicolons = c.text;
    std::replace(semicolons.begin(), semicolons.end(), ',', ';');
    EXPECT_EQ(gf_splitSemicolonList(semicolons), c.items);
}

// A separator ends an item, and what follows the last one counts only if there is something: "a,,"
// gives "a" and one empty item, "," gives one empty item and the empty text gives none. Blanks go
// after the cut, so "a, ,b" keeps an empty middle item.
INSTANTIATE_TEST_SUITE_P(Cases, SplitCommaList,
                         ::testing::Values(SplitCase{"mixed", "a, b,,c,", {"a", "b", "", "c"}},
                                           SplitCase{"empty", "", {}},
                                           SplitCase{"leadingSeparator", ",a", {"", "a"}},
                                           SplitCase{"onlySeparator", ",", {""}},
                                           SplitCase{"blankItem", "a, ,b", {"a", "", "b"}},
                                           SplitCase{"innerBlanksStay", " x y , z\t", {"x y", "z"}},
                                           SplitCase{"twoTrailing", "a,,", {"a", ""}}),
                         test::CaseName{});

TEST(SplitCommaList, OtherSeparatorIsNotCut) {
    EXPECT_EQ(gf_splitCommaList("a;b"), Items{"a;b"});
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(gf_splitSemicolonList("a,b;c"), (Items{"a,b", "c"}));
}

TEST(SplitCommaToList, SortsByBytesWithoutRepeats) {
    EXPECT_EQ(gf_splitCommaToList("b, a,b"), (std::list<std::string>{"a", "b"}));
    // Byte order puts "B" (0x42) before "a" (0x61). The empty item is kept and sorts first.
    EXPECT_EQ(gf_splitCommaToList("b,B,a,,a"), (std::list<std::string>{"", "B", "a", "b"}));
    EXPECT_TRUE(gf_splitCommaToList("").empty());
}

struct NormaliseCase {
    const char* name;
    const char* text;
    const char* result;
};

class NormaliseCommaList : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseCommaList, RebuildsOnlyTextsWithBlanks) {
    std::string text = GetParam().text;
    gf_normaliseCommaList(text);
    EXPECT_EQ(text, GetParam().result);
}

// A text with blanks is rebuilt from its items and loses a trailing comma, as " My Air , Your Air
// ," does. One without blanks keeps it, as "a,,b," does, so callers cannot count on it being gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseCommaList,
    ::testing::Values(NormaliseCase{"blankAfterComma", "AAL, DAL", "AAL,DAL"},
                      NormaliseCase{"noBlanksUnchanged", "a,,b,", "a,,b,"},
                      NormaliseCase{"innerBlanksKept", " My Air , Your Air ,", "My Air,Your Air"},
                      NormaliseCase{"emptyItemKept", "a, ,b", "a,,b"},
                      NormaliseCase{"tabCounts", "a,\tb", "a,b"}, NormaliseCase{"blanksOnly", "  ", ""}),
    test::CaseName{});

struct ColonCase {
    const char* name;
    const char* text;
    const char* first;
    const char* second;  // what the out-string holds afterwards; it starts as "old"
};

class SplitAtColon : public ::testing::TestWithParam<ColonCase> {};

TEST_P(SplitAtColon, GivesBothParts) {
    const ColonCase& c = GetParam();
    // A known start value tells a cleared out-string from an untouched one.
    std::string second = "old";
    EXPECT_EQ(gf_splitAtColon(c.text, second), c.first);
    EXPECT_EQ(second, c.second);
}

// Without a colon the whole text is the first part and the out-string is cleared. With two colons
// the out-string keeps its earlier value, so a caller that reuses the string still sees the old
// content.
INSTANTIATE_TEST_SUITE_P(Cases, SplitAtColon,
                         ::testing::Values(ColonCase{"codeAndNumber", "EDDF:25", "EDDF", "25"},
                                           ColonCase{"noColon", "EDDF", "EDDF", ""},
                                           ColonCase{"colonLast", "EDDF:", "EDDF", ""},
                                           ColonCase{"colonFirst", ":7", "", "7"},
                                           ColonCase{"twoColons", "a:b:c", "a", "old"},
                                           ColonCase{"empty", "", "", ""}),
                         test::CaseName{});

struct PathCase {
    const char* name;
    const char* line;
    const char* path;
};

class PathFromXmlLine : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathFromXmlLine, TakesTheElementContent) {
    EXPECT_EQ(gf_pathFromXmlLine(GetParam().line), GetParam().path);
}

// Both tags must be present, but their order is not checked: with the closing tag first, the
// result runs from the opening tag to the end of the line. An empty result can mean empty content
// or a missing tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathFromXmlLine,
    ::testing::Values(PathCase{"plain", "\t<Path> C:\\Add ons\\Scenery </Path>", " C:\\Add ons\\Scenery "},
                      PathCase{"firstOfTwo", "<Path>a</Path><Path>b</Path>", "a"},
                      PathCase{"empty", "<Path></Path>", ""}, PathCase{"noOpen", "a</Path>", ""},
                      PathCase{"noClose", "<Path>a", ""}, PathCase{"noTags", "<Name>a</Name>", ""},
                      PathCase{"closeBeforeOpen", "</Path>x<Path>rest of line", "rest of line"},
                      PathCase{"caseMatters", "<path>a</path>", ""}),
    test::CaseName{});

// The comparison is not symmetric: a small ASCII letter in the first text can never match. Nothing
// is trimmed, so the blank in ".cfg " makes the texts differ.
TEST(EqualsUpperCase, UpperCasesOnlyTheSecondText) {
    EXPECT_TRUE(gf_equalsUpperCase(".TXT", ".txt"));
    EXPECT_TRUE(gf_equalsUpperCase("AIRCRAFT", "AirCraft"));
    EXPECT_FALSE(gf_equalsUpperCase(".txt", ".txt"));  // the first text is not upper-cased
    EXPECT_FALSE(gf_equalsUpperCase(".CFG", ".cfg "));
    EXPECT_FALSE(gf_equalsUpperCase("\xC3\x89", "\xC3\xA9"));  // only ASCII letters change
}

struct BannerCase {
    const char* name;
    // Counts the stars and the two blanks around a title, but not the title itself.
    int width;
    int extra;
    bool leading;
    bool trailing;
    const char* title;
    std::string banner;
};

class BannerLine : public ::testing::TestWithParam<BannerCase> {};

TEST_P(BannerLine, FramesTheTitle) {
    const BannerCase& c = GetParam();
    EXPECT_EQ(gf_bannerLine(c.width, c.extra, c.leading, c.trailing, c.title), c.banner);
}

// Half of the 68 stars that width 70 leaves beside the two blanks.
const std::string kStars34(34, '*');

// An odd number of stars is rounded up: 70 + 1 gives 72, and width 9 with "abc" leaves 7, which
// become 4 on each side. At width 6 "abc" still gets its stars but "abcd" comes back bare, without
// the leading line break though with the trailing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BannerLine,
    ::testing::Values(BannerCase{"opening", 70, 0, true, false, "parameters",
                                 "\n" + kStars34 + " parameters " + kStars34},
                      BannerCase{"closing", 70, 10, false, true, "", std::string(80, '*') + "\n"},
                      BannerCase{"oddRoundedUp", 70, 1, false, false, "", std::string(72, '*')},
                      BannerCase{"oddTitled", 9, 0, false, false, "abc", "**** abc ****"},
                      BannerCase{"titleTooLong", 5, 0, true, false, "abcd", "abcd"},
                      BannerCase{"titleTooLongKeepsTrailing", 6, 0, true, true, "abcd", "abcd\n"},
                      BannerCase{"justFits", 6, 0, false, false, "abc", "** abc **"},
                      BannerCase{"negativeWidthNoStars", -5, 0, false, true, "", "\n"}),
    test::CaseName{});

TEST(BannerLine, FramedSectionLinesHaveTheSameLength) {
    const std::string title = "parameters";
    const auto opening = gf_bannerLine(70, 0, true, false, title);
    // The title's length as extra makes up for the missing title: 34 + 12 + 34 = 80 characters
    // above, 70 + 10 = 80 below.
    const auto closing = gf_bannerLine(70, static_cast<int>(title.size()), false, true, "");
    EXPECT_EQ(opening.size() - 1, closing.size() - 1);
}

struct FloatCase {
    const char* name;
    float value;
    const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, WholeNumbersHaveNoDecimals) {
    EXPECT_EQ(gf_floatText(GetParam().value), GetParam().text);
}

// Wholeness is judged before rounding: 2.04 and 0.96 are not whole, so they print as "2.0" and
// "1.0", while 3 prints as "3".
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatText,
    ::testing::Values(FloatCase{"whole", 3.0F, "3"}, FloatCase{"half", 2.5F, "2.5"},
                      FloatCase{"negativeHalf", -0.5F, "-0.5"}, FloatCase{"zero", 0.0F, "0"},
                      FloatCase{"oneDecimalKept", 2.04F, "2.0"}, FloatCase{"nearlyWhole", 0.96F, "1.0"},
                      FloatCase{"large", 16777216.0F, "16777216"},
                      FloatCase{"infinity", std::numeric_limits<float>::infinity(), "INF"},
                      FloatCase{"nan", std::numeric_limits<float>::quiet_NaN(), "NAN"}),
    test::CaseName{});

// The number comes first even for codes without a text of their own, such as 5 and -1.
TEST(WinsockErrorText, CodeThenText) {
    EXPECT_EQ(gf_winsockErrorText(10054), "10054 Connection reset by peer");
    EXPECT_EQ(gf_winsockErrorText(10004), "10004 Interrupted system call");
    EXPECT_EQ(gf_winsockErrorText(11004), "11004 No host data of that type was found");
    EXPECT_EQ(gf_winsockErrorText(10058), "10058 Can't send numLines socket shutdown");
    EXPECT_EQ(gf_winsockErrorText(5), "5 Unknown errror code");
    EXPECT_EQ(gf_winsockErrorText(-1), "-1 Unknown errror code");
}

class XmlAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed parse ends SetUp here, and GoogleTest then skips the test body. The attribute s
        // stands twice; pugixml keeps both in document order.
        ASSERT_TRUE(m_doc.load_string(R"(<e s=" a b " t="true" one="1" y="Yes" f="false" zero="0" empty=""
                                          n="-42" hex="0x1F" d="2.5e1xyz" bad="abc" s="second"/>)"));
        m_node = m_doc.child("e");
    }
    pugi::xml_document m_doc;
    // A handle into m_doc, not a copy, so it is valid only as long as the document's tree.
    pugi::xml_node m_node;
};

// Numbers are read from the front: "2.5e1xyz" gives 25 and the rest is ignored. A text that starts
// with no number gives 0, which a caller cannot tell from a missing attribute.
TEST_F(XmlAttributes, ReadTheFirstAttributeOfTheName) {
    EXPECT_EQ(gf_attrString(m_node, "s"), " a b ");
    EXPECT_EQ(gf_attrInt(m_node, "n"), -42);
    EXPECT_EQ(gf_attrInt(m_node, "hex"), 31);
    EXPECT_DOUBLE_EQ(gf_attrDouble(m_node, "d"), 25.0);
    EXPECT_EQ(gf_attrInt(m_node, "bad"), 0);
    EXPECT_DOUBLE_EQ(gf_attrDouble(m_node, "bad"), 0.0);
}

// "-42" is false although it is not zero, because its first character is a minus sign.
TEST_F(XmlAttributes, BoolIsTheFirstCharacter) {
    for (const char* name : {"t", "one", "y"}) {
        EXPECT_TRUE(gf_attrBool(m_node, name)) << name;
    }
    for (const char* name : {"f", "zero", "empty", "missing", "n"}) {
        EXPECT_FALSE(gf_attrBool(m_node, name)) << name;
    }
}

TEST_F(XmlAttributes, MissingAttributeOrNullNodeGiveDefaults) {
    // A default-constructed node refers to nothing, and pugixml allows reads on it.
    const pugi::xml_node none;
    for (const pugi::xml_node& node : {m_node, none}) {
        EXPECT_EQ(gf_attrString(node, "missing"), "");
        EXPECT_FALSE(gf_attrBool(node, "missing"));
        EXPECT_EQ(gf_attrInt(node, "missing"), 0);
        EXPECT_EQ(gf_attrDouble(node, "missing"), 0.0);
    }
    EXPECT_EQ(gf_attrString(none, "s"), "");
}

}  // namespace
}  // namespace orv
