/*
 * Checks lookups by aircraft type, airline and registration against small text databases that the
 * fixture's readFrom loads into global tables. Most tests share one database, so a line added to
 * it can shift a category mean or change which private registration is found first. Type lookups
 * fall back to neutral answers for unknown codes, while the known-code checks say no. Registration
 * lookups build on the spelling variants: an undashed registration is expanded in a fixed order,
 * and the first spelling with a record supplies airline, type, operator and cargo flag.
 */
#include "liveries/aircraft_types.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbase_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

// Halves the span and converts metres to nautical miles (1 / 1852), the unit of gf_halfWingspanNm.
// A span of 35.8 m becomes 17.9 m, or about 0.00967 NM.
double half(double metres) {
    return metres * 0.5 * 0.0005399568034557236;
}

// Types in two category sections, one type without a span, spellings with and without dashes, and private
// records of several lengths.
constexpr const char* kLookupDbase = R"(
type LG2H large+heavy 40.0
type HV2B heavy+buzjet 42.0
type BZ2R buzjet+rotorcraft 20.0
type RT2P rotorcraft+highperf 12.0
type HVNS heavy -
type XX99 light -
reg D-AIPX DLH A320
reg DA-IPX BAW B744 opr=KLM cargo
reg D-ABCD DLH A320 opr=BAW
reg N702FD FDX B744 cargo
reg N12A PVT C172
reg N34B PVT C172
reg D-EFGH PVT C172
reg N56C DLH C172
reg GEUUA BAW A320
)";

class LookupTest : public DbaseTest {
  protected:
    // The base set-up runs first, then both texts are read as one database, because the tests mix
    // types from the two: B744 from the minimal text and HV2B from the lookup text share the Heavy
    // mean.
    void SetUp() override {
        DbaseTest::SetUp();
        readFrom(std::string(kMinimalDbase) + kLookupDbase);
    }
};

// ---- types and airlines

struct CategoryCase {
    std::string name;
    std::string type;
    // Also the index into g_categoryMeanHalfWingspan, so 3 is Heavy there too.
    std::int32_t category;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of dumping the struct.
void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.name;
}

class Categories : public LookupTest, public ::testing::WithParamInterface<CategoryCase> {};

// The order of precedence isn't the numeric order. The two-category types pin it pair by pair:
// Large (2), Heavy (3), Buzjet (1), Rotorcraft (5), HighPerf (4). LG2H is in both the large and
// heavy sets and gives 2, while RT2P gives 5 although HighPerf has the lower number. Light is the
// fallback, so an unknown code can't be told from a light type by its category alone.
TEST_P(Categories, FirstSetInTheFixedOrderDecides) {
    EXPECT_EQ(gf_aircraftCategory(GetParam().type), GetParam().category);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Categories,
    ::testing::Values(CategoryCase{"Light", "C172", 0}, CategoryCase{"Buzjet", "CL60", 1},
                      CategoryCase{"Large", "A320", 2}, CategoryCase{"Heavy", "B744", 3},
                      CategoryCase{"HighPerf", "F16", 4}, CategoryCase{"Rotorcraft", "EC35", 5},
                      CategoryCase{"LargeBeforeHeavy", "LG2H", 2},
                      CategoryCase{"HeavyBeforeBuzjet", "HV2B", 3},
                      CategoryCase{"BuzjetBeforeRotorcraft", "BZ2R", 1},
                      CategoryCase{"RotorcraftBeforeHighPerf", "RT2P", 5}, CategoryCase{"Unknown", "Q400", 0},
                      CategoryCase{"Empty", "", 0}, CategoryCase{"CaseMatters", "a320", 0}),
    CaseName{});

TEST_F(LookupTest, HalfWingspanOwnOrTheMeanOfTheCategory) {
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm("A320"), half(35.8));
    // Heavy: B744, HV2B (LG2H counts as Large).
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm("HVNS"), (half(64.4) + half(42.0)) / 2);
    // HVNS has no span of its own, so it takes the mean without contributing to it: (32.2 m + 21.0
    // m) / 2 = 26.6 m. Counting it as zero would lower the result to about 17.7 m.
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm("HVNS"), g_categoryMeanHalfWingspan[3]);
    // Unknown and empty codes take the Light mean.
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm("Q400"), half(11.0));
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm(""), half(11.0));
    // XX99 is a listed light type without a span. It must not pull the mean down either, which
    // stays at that of C172 alone.
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm("XX99"), half(11.0));
}

// Built on DbaseTest so that the spans of the lookup text can't fill the empty categories. A
// category whose types all lack a span must give exactly 0.0, not the NaN of a division by a zero
// count. An unknown type still takes the Light mean.
TEST_F(DbaseTest, CategoryWithoutAnySpanHasTheMeanZero) {
    readFrom(R"(
type C172 light 11.0
type CL60 buzjet -
type A320 large 35.8
type B744 heavy 64.4 cargo
type F16 highperf -
type EC35 rotorcraft -
airline DLH
cargo-operator FDX
simaddon EGLL
)");
    EXPECT_EQ(gf_halfWingspanNm("CL60"), 0.0);
    EXPECT_EQ(gf_halfWingspanNm("F16"), 0.0);
    EXPECT_EQ(gf_halfWingspanNm("EC35"), 0.0);
    EXPECT_DOUBLE_EQ(gf_halfWingspanNm("A321"), half(11.0));
}

// A type without a span is still known. Matching is exact in case and has no fallback, so this is
// the call that separates the unlisted A321 from a real light type.
TEST_F(LookupTest, KnownTypesAndAirlines) {
    EXPECT_TRUE(gf_isKnownAircraft("A320"));
    EXPECT_TRUE(gf_isKnownAircraft("XX99"));
    EXPECT_FALSE(gf_isKnownAircraft("A321"));
    EXPECT_FALSE(gf_isKnownAircraft(""));
    EXPECT_FALSE(gf_isKnownAircraft("a320"));
    EXPECT_TRUE(gf_isKnownAirline("DLH"));
    EXPECT_TRUE(gf_isKnownAirline("ZZZ"));
    EXPECT_TRUE(gf_isKnownAirline("PVT"));
    EXPECT_FALSE(gf_isKnownAirline("RYR"));
    EXPECT_FALSE(gf_isKnownAirline(""));
}

TEST_F(DbaseTest, NothingReadGivesTheNeutralAnswers) {
    EXPECT_EQ(gf_aircraftCategory("A320"), 0);
    EXPECT_EQ(gf_halfWingspanNm("A320"), 0.0);
    EXPECT_EQ(g_maxHalfWingspanNm, 0.0);
    EXPECT_FALSE(gf_isKnownAircraft("A320"));
    EXPECT_FALSE(gf_isKnownAirline("DLH"));
    EXPECT_EQ(gf_typeForReg("D-AIPX"), "");
    EXPECT_EQ(gf_privateRegcodeIn("N12A"), "");
}

// ---- registrations

struct VariantCase {
    std::string name;
    std::string registration;
    std::vector<std::string> variants;
};
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

class RegVariants : public ::testing::TestWithParam<VariantCase> {};

// The dash is tried after the second character, then after the first, and the text as given comes
// last. Texts that already hold a dash, start with an upper-case N or have just four characters
// come back as their sole variant. The test for N is case-sensitive, so n123ab is expanded like a
// European registration.
TEST_P(RegVariants, InTheirOrder) {
    EXPECT_EQ(gf_regVariants(GetParam().registration), GetParam().variants);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegVariants,
    ::testing::Values(VariantCase{"FiveLetters", "GEUUA", {"GE-UUA", "G-EUUA", "GEUUA"}},
                      VariantCase{"SixLetters", "DAIPX", {"DA-IPX", "D-AIPX", "DAIPX"}},
                      VariantCase{"UpperCaseN", "N123AB", {"N123AB"}},
                      VariantCase{"LowerCaseN", "n123ab", {"n1-23ab", "n-123ab", "n123ab"}},
                      VariantCase{"HasADash", "D-AIPX", {"D-AIPX"}},
                      VariantCase{"DashAtTheEnd", "DAIPX-", {"DAIPX-"}},
                      VariantCase{"FourCharacters", "HB1A", {"HB1A"}}, VariantCase{"Empty", "", {""}}),
    CaseName{});

struct RecordCase {
    std::string name;
    std::string registration;
    // Empty when no spelling has a record; the three code lookups are then compared with a default
    // record.
    std::optional<DbaseRecord> record;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordForReg : public LookupTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordForReg, FirstSpellingThatHasOne) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(gf_dbaseRecordForReg(c.registration), c.record);
    const DbaseRecord none;
    // value_or returns a new object here, and binding it to a const reference keeps it alive to
    // the end of the test.
    const DbaseRecord& r = c.record.value_or(none);
    EXPECT_EQ(gf_airlineForReg(c.registration), r.airline);
    EXPECT_EQ(gf_typeForReg(c.registration), r.type);
    EXPECT_EQ(gf_operatorForReg(c.registration), r.operatorCode);
}

// This record and the next belong to DA-IPX and D-AIPX, which both read DAIPX without the dash.
// The undashed form therefore shows which variant wins: DA-IPX is tried first and gives the BAW
// B744. DABCD shows the next step, as DA-BCD has no record and D-ABCD is found.
const DbaseRecord kDaIpx{"BAW", "B744", "KLM", true};
const DbaseRecord kDAipx{"DLH", "A320", "", false};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordForReg,
    ::testing::Values(RecordCase{"TwoLetterPrefixFirst", "DAIPX", kDaIpx},
                      RecordCase{"AsWritten", "D-AIPX", kDAipx},
                      RecordCase{"OneLetterPrefix", "DABCD", DbaseRecord{"DLH", "A320", "BAW", false}},
                      RecordCase{"CaseMatters", "d-aipx", std::nullopt},
                      RecordCase{"StoredWithoutADash", "GEUUA", DbaseRecord{"BAW", "A320", "", false}},
                      RecordCase{"USRegistration", "N702FD", DbaseRecord{"FDX", "B744", "", true}},
                      RecordCase{"UnknownRegistration", "G-XXXX", std::nullopt},
                      RecordCase{"Empty", "", std::nullopt}),
    CaseName{});

// This lookup tries the given spelling alone, without variants, so DAIPX misses although DA-IPX is
// stored. The record starts with codes that no registration line uses, which makes an overwrite on
// a miss visible.
TEST_F(LookupTest, FindOneSpellingFillsOrLeavesTheRecord) {
    std::optional<DbaseRecord> record = DbaseRecord{"ZZZ", "ZZZZ", "", false};
    EXPECT_FALSE(gf_findDbaseRecord("DAIPX", record));
    EXPECT_EQ(record->airline, "ZZZ");
    EXPECT_TRUE(gf_findDbaseRecord("DA-IPX", record));
    EXPECT_EQ(record, kDaIpx);
    std::optional<DbaseRecord> empty;
    EXPECT_TRUE(gf_findDbaseRecord(empty, "D-AIPX"));
    EXPECT_EQ(empty, kDAipx);
}

struct PrivateCase {
    std::string name;
    std::string text;
    std::string registration;
};
void PrintTo(const PrivateCase& c, std::ostream* os) {
    *os << c.name;
}

class PrivateRegcode : public LookupTest, public ::testing::WithParamInterface<PrivateCase> {};

// The database order decides, not the position in the text: N12A is listed before N34B and wins
// even when N34B is written first. N56C is short enough but belongs to DLH, and D-EFGH is private
// but has six characters, so neither counts.
TEST_P(PrivateRegcode, ShortPrivateRegistrationInTheText) {
    EXPECT_EQ(gf_privateRegcodeIn(GetParam().text), GetParam().registration);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateRegcode,
                         ::testing::Values(PrivateCase{"InATitle", "Cessna 172 N34B blue", "N34B"},
                                           PrivateCase{"FirstInFileOrder", "N34B and N12A", "N12A"},
                                           PrivateCase{"FiveCharactersOrMoreDoNotCount", "Cessna D-EFGH", ""},
                                           PrivateCase{"OnlyPrivateRecords", "Cessna N56C", ""},
                                           PrivateCase{"CaseMatters", "cessna n12a", ""},
                                           PrivateCase{"Empty", "", ""}),
                         CaseName{});

// The first comparison differs in operator and cargo flag and must still match.
TEST(SameAirlineType, BothCodesMustMatch) {
    const DbaseRecord a{"DLH", "A320", "BAW", true};
    EXPECT_TRUE(gf_sameAirlineType(a, DbaseRecord{"DLH", "A320", "", false}));
    EXPECT_FALSE(gf_sameAirlineType(a, DbaseRecord{"DLH", "A321", "", false}));
    EXPECT_FALSE(gf_sameAirlineType(a, DbaseRecord{"BAW", "A320", "", false}));
}

}  // namespace
}  // namespace orv::test
