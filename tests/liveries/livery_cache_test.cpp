/*
 * Checks how livery records compare and how the scanned list travels to its XML cache and back.
 * The tests fill the global g_scannedLiveries, lf_writeLiveriesScanned saves it, and
 * lf_readLiveriesScanned refills the same list from the file, so whatever is to be compared has to
 * be copied before the reading. A reading either yields records or throws a UserErrorException and
 * leaves the list empty. A writing that fails, or has nothing to write, leaves the previous file
 * as it was.
 */
#include "liveries/livery_cache.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/errors.h"
#include "core/meta_block.h"
#include "core/settings.h"
#include "livery_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A copy that can be indexed and that outlives the next reading, which replaces the global list.
std::vector<LiveryData> scanned() {
    return {g_scannedLiveries.begin(), g_scannedLiveries.end()};
}

// Every field, for comparisons that also see folderIndex.
auto fields(const LiveryData& d) {
    // The tuple holds references, so the record must outlive it; the matcher below compares within
    // one expression.
    return std::tie(d.airl, d.type, d.title, d.atcid, d.folderIndex, d.cargo);
}

// The record's own equality ignores folderIndex, so a plain comparison would let a wrong index
// pass.
MATCHER_P(SameFields, expected, "") {
    return fields(arg) == fields(expected);
}

// Written with forward slashes; expected messages that contain it go through nativeSeparators,
// because the program reports paths in the platform's form.
const char* kCachePath = "output/LiveriesScanned.xml";

// The text of a cache file: a meta block (unless left out) and the given <liveries> body.
std::string cacheText(const std::string& body, bool meta = true) {
    const std::string metaBlock = R"(<meta>
	<info name="author" value="Velmora_P3D" />
	<info name="version" value="1.0.0" />
	<info name="date" value="Jan 1, 2025" />
</meta>
)";
    return std::string("<?xml version=\"1.0\"?>\n") + (meta ? metaBlock : "") + body;
}

// ---- record

TEST(LiveryData, EqualityLeavesOutTheFolderAndOrderLeavesOutTheCargoFlag) {
    // Two records that differ only in the cargo flag are unequal, yet neither is less. Code that
    // takes "neither is less" for "equal" would therefore merge a cargo and a passenger livery.
    LiveryData a = liv("DLH", "A320", "T", "D-AIZA");
    LiveryData b = a;
    b.folderIndex = 7;
    EXPECT_EQ(a, b);
    b = a;
    b.cargo = true;
    EXPECT_NE(a, b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    // Goes through the four text fields by member pointer: a change in one of them is enough to
    // make records unequal.
    for (std::string LiveryData::*field :
         {&LiveryData::title, &LiveryData::airl, &LiveryData::type, &LiveryData::atcid}) {
        b = a;
        b.*field += "X";
        EXPECT_NE(a, b);
    }
}

// DL sorts before DLH, so "x" comes second, and A32 puts "c" before the A320 records. Within DLH
// A320 the order is y and z without registration, then D-AIZA, then the two of D-AIZB by title.
TEST(LiveryData, OrdersByAirlineTypeRegistrationThenTitle) {
    std::vector<LiveryData> records = {
        liv("DLH", "A320", "b", "D-AIZB"), liv("DLH", "A320", "z"),     liv("BAW", "B744", "a"),
        liv("DLH", "A320", "a", "D-AIZB"), liv("DLH", "A32", "c"),      liv("DLH", "A320", "y"),
        liv("DLH", "A320", "a", "D-AIZA"), liv("DL", "Z", "x", "ZZZZ"),
    };
    std::sort(records.begin(), records.end());
    std::vector<std::string> titles;
    for (const LiveryData& r : records) {
        titles.push_back(r.title);
    }
    // Without a registration first (in title order), then by registration, equal registrations by title; a
    // prefix sorts before the longer code.
    ASSERT_THAT(titles, ElementsAre("a", "x", "c", "y", "z", "a", "a", "b"));
    // Two records titled "a" stand side by side, so the titles alone would not show whether D-AIZA
    // came first.
    EXPECT_EQ(records[5].atcid, "D-AIZA");
}

// ---- the cache file

TEST_F(LiveryTest, CacheRoundTripWritesTheAttributesInOrderAndReadsThemBack) {
    // The four records cover the optional attributes: with and without a registration, each with
    // and without the cargo flag.
    setScanned({liv("DLH", "A320", "Lufthansa A320", "D-AIZA"), liv("DLH", "A320", "Lufthansa A320 fleet"),
                liv("FDX", "B744", "FedEx 747", "N702FD", true), liv("ZZZ", "C172", "Generic", "", true)});
    // A nonzero index, so that the 0 found after reading shows that the index is not kept in the
    // file.
    g_scannedLiveries.front().folderIndex = 3;
    copyright.set("(c) the makers");
    lf_writeLiveriesScanned();

    const std::vector<std::string> lines = readLines(kCachePath);
    ASSERT_EQ(lines.size(), 13U);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\"?>");
    EXPECT_EQ(lines[1], "<meta>");
    EXPECT_EQ(lines[2], "\t<info name=\"author\" value=\"Velmora_P3D\" />");
    // Version and date vary between builds, so only the start of these lines is fixed.
    EXPECT_THAT(lines[3], ::testing::StartsWith("\t<info name=\"version\" value=\""));
    EXPECT_THAT(lines[4], ::testing::StartsWith("\t<info name=\"date\" value=\""));
    EXPECT_EQ(lines[5], "\t<info name=\"copyright\" value=\"(c) the makers\" />");
    EXPECT_EQ(lines[6], "</meta>");
    EXPECT_EQ(lines[7], "<liveries>");
    EXPECT_EQ(lines[8], "\t<liv airl=\"DLH\" type=\"A320\" title=\"Lufthansa A320\" atcid=\"D-AIZA\" />");
    // An empty registration is left out altogether rather than written as an empty attribute;
    // likewise cargo appears only when set, between type and title.
    EXPECT_EQ(lines[9], "\t<liv airl=\"DLH\" type=\"A320\" title=\"Lufthansa A320 fleet\" />");
    EXPECT_EQ(lines[10],
              "\t<liv airl=\"FDX\" type=\"B744\" cargo=\"true\" title=\"FedEx 747\" atcid=\"N702FD\" />");
    EXPECT_EQ(lines[11], "\t<liv airl=\"ZZZ\" type=\"C172\" cargo=\"true\" title=\"Generic\" />");
    EXPECT_EQ(lines[12], "</liveries>");
    EXPECT_TRUE(logHas(test::nativeSeparators("\"output/LiveriesScanned.xml\" saved")));
    EXPECT_TRUE(logHas(test::nativeSeparators("4 liveries in output/LiveriesScanned.xml")));

    // Taken before the reading, which overwrites the list these records come from.
    const std::vector<LiveryData> written = scanned();
    lf_readLiveriesScanned();
    // The same records, each with folder index 0.
    ASSERT_EQ(g_scannedLiveries.size(), written.size());
    auto it = g_scannedLiveries.begin();
    for (LiveryData expected : written) {
        expected.folderIndex = 0;
        EXPECT_THAT(*it++, SameFields(expected));
    }
    EXPECT_TRUE(
        logHas(test::nativeSeparators("No scan done, 4 liveries read from output/LiveriesScanned.xml")));
    EXPECT_THAT(logWarnings(), IsEmpty());
}

// Quotes and angle brackets must be escaped, and braces must not be taken for format fields. Tab
// and carriage return need character references, since an XML reader turns them into other white
// space when they stand raw in an attribute.
TEST_F(LiveryTest, TitlesWithMarkupBracesAndOtherOddTextComeBackAsTheyWere) {
    const std::vector<std::string> titles = {
        R"(Lufthansa "Star Alliance" <A320> & 'co')",
        "{} {:>10} {0} {",
        "}",
        "  blanks at both ends  ",
        "tab\tinside",
        "100% \\ back slash",
        "Ünïcødé ✈ ÄÖÜ",
        "line\rfeed",
    };
    for (const std::string& title : titles) {
        g_scannedLiveries.push_back(liv("DLH", "A320", title, "{D-AIZA}"));
    }
    lf_writeLiveriesScanned();
    lf_readLiveriesScanned();
    std::vector<std::string> read;
    for (const LiveryData& r : g_scannedLiveries) {
        read.push_back(r.title);
        EXPECT_EQ(r.atcid, "{D-AIZA}");
    }
    // The titles are not in sorted order, so this also shows that neither writing nor reading
    // sorts the list.
    EXPECT_EQ(read, titles);
}

// The old content and the number of log lines are both compared, so an empty scan can neither wipe
// an earlier cache nor claim to have saved one.
TEST_F(LiveryTest, AnEmptyListWritesNoFileAndLogsNothing) {
    writeFile(kCachePath, "the previous cache");
    const std::size_t logged = logLines().size();
    lf_writeLiveriesScanned();
    EXPECT_EQ(readFile(kCachePath), "the previous cache");
    EXPECT_EQ(logLines().size(), logged);
}

// The cache is first written to a file beside it with .tmp added, and takes the real name only
// once complete. Blocking that name makes the writing fail before the old cache is touched.
TEST_F(LiveryTest, AWriteThatCannotBeCompletedLeavesThePreviousCache) {
    writeFile(kCachePath, "the previous cache");
    // The temporary file cannot be made where a folder with a file in it stands.
    fs::create_directories(std::string(kCachePath) + ".tmp/x");
    setScanned({liv("DLH", "A320", "T")});
    lf_writeLiveriesScanned();
    EXPECT_EQ(readFile(kCachePath), "the previous cache");
    EXPECT_TRUE(logHas(test::nativeSeparators("could not save to \"output/LiveriesScanned.xml\"")));
    // The line with the number of liveries follows even after a failed save, so it is no sign that
    // the file was written.
    EXPECT_TRUE(logHas(test::nativeSeparators("1 liveries in output/LiveriesScanned.xml")));
}

struct RefusalCase {
    std::string name;
    std::string text;  // "" for no file
    // The whole error text, number included, with forward slashes that the test converts.
    std::string message;
};
// GoogleTest finds this by the argument's type and shows the case name in place of a dump of the
// struct.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class CacheRefusals : public LiveryTest, public ::testing::WithParamInterface<RefusalCase> {};

// The list starts with a leftover record, so finding it empty shows that a failed reading also
// clears what was there.
TEST_P(CacheRefusals, EndTheReadingWithTheirUserErrorAndAnEmptyList) {
    const RefusalCase& c = GetParam();
    if (!c.text.empty()) {
        writeFile(kCachePath, c.text);
    }
    setScanned({liv("DLH", "A320", "left from before")});
    try {
        lf_readLiveriesScanned();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()), test::nativeSeparators(c.message));
    }
    EXPECT_TRUE(g_scannedLiveries.empty());
    EXPECT_FALSE(logHas("No scan done, 0 liveries read from output/LiveriesScanned.xml"));
}

// A file that cannot be parsed gives the same error 51 as a missing one. The section must stand at
// the top level, so one inside <root> gives error 52. Element names are matched exactly: <Liv> and
// <livery> do not count, which leaves the section without liveries and gives error 533.
INSTANTIATE_TEST_SUITE_P(
    , CacheRefusals,
    ::testing::Values(RefusalCase{"Missing", "", "51: File output/LiveriesScanned.xml not found"},
                      RefusalCase{"Malformed", cacheText("<liveries><liv airl=\"DLH\"></liveries>"),
                                  "51: File output/LiveriesScanned.xml not found"},
                      RefusalCase{"NoLiveriesSection", cacheText("<livery><liv airl=\"DLH\" /></livery>"),
                                  "52: output/LiveriesScanned.xml does not contain a <liveries> section"},
                      RefusalCase{"NestedLiveriesOnly",
                                  cacheText("<root><liveries><liv airl=\"DLH\" /></liveries></root>"),
                                  "52: output/LiveriesScanned.xml does not contain a <liveries> section"},
                      RefusalCase{"NoLivChildren", cacheText("<liveries />"),
                                  "533: output/LiveriesScanned.xml does not contain liveries"},
                      RefusalCase{"OnlyOtherChildren",
                                  cacheText("<liveries><Liv title=\"a\" /><livery title=\"b\" /></liveries>"),
                                  "533: output/LiveriesScanned.xml does not contain liveries"}),
    CaseName());

// The path exists here, so a mere test for existence would not do; a folder must end in a user
// error as well.
TEST_F(LiveryTest, AFolderInPlaceOfTheCacheIsAMissingFile) {
    fs::create_directories(kCachePath);
    EXPECT_THROW(lf_readLiveriesScanned(), UserErrorException);
}

// Attributes are found by name in whatever order they stand. For cargo the values yes, 1 and True
// count as set, while false, no and an empty value do not. A bare <liv /> still gives a record,
// with empty fields. Of nine children <other> is skipped, which leaves eight, and the second
// <liveries> section is not read.
TEST_F(LiveryTest, CacheReadingRules) {
    writeFile(kCachePath, cacheText(R"(<liveries>
	<liv title="yes" cargo="yes" type="A320" airl="DLH" />
	<liv airl="DLH" type="A320" title="one" cargo="1" />
	<liv airl="DLH" type="A320" title="True" cargo="True" />
	<liv airl="DLH" type="A320" title="false" cargo="false" />
	<liv airl="DLH" type="A320" title="no" cargo="no" />
	<liv airl="DLH" type="A320" title="empty" cargo="" />
	<other airl="XXX" />
	<liv />
	<liv airl="DLH" airl="BAW" title="first of a name" atcid="D-AIZA" />
</liveries>
<liveries><liv airl="SECOND" /></liveries>)"));
    lf_readLiveriesScanned();
    const std::vector<LiveryData> read = scanned();
    ASSERT_EQ(read.size(), 8U);
    EXPECT_THAT(read[0], SameFields(liv("DLH", "A320", "yes", "", true)));
    EXPECT_TRUE(read[1].cargo);
    EXPECT_TRUE(read[2].cargo);
    EXPECT_FALSE(read[3].cargo);
    EXPECT_FALSE(read[4].cargo);
    EXPECT_FALSE(read[5].cargo);
    EXPECT_THAT(read[6], SameFields(liv("", "", "")));
    // Of two attributes with the same name the first wins, so DLH stays and BAW is ignored; the
    // absent type is read as empty.
    EXPECT_THAT(read[7], SameFields(liv("DLH", "", "first of a name", "D-AIZA")));
}

// Meta data is only warned about, and the liveries load all the same. The first file lacks the
// date entry, the second has no meta block at all.
TEST_F(LiveryTest, ACacheWithAnIncompleteMetaBlockIsReadWithAWarning) {
    writeFile(kCachePath, std::string("<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"x\" />"
                                      "<info name=\"version\" value=\"1.0.0\" /></meta>"
                                      "<liveries><liv airl=\"DLH\" type=\"A320\" title=\"T\" /></liveries>"));
    lf_readLiveriesScanned();
    EXPECT_EQ(g_scannedLiveries.size(), 1U);
    EXPECT_THAT(logWarnings(), ElementsAre("meta data incorrect?"));

    writeFile(kCachePath,
              cacheText("<liveries><liv airl=\"DLH\" type=\"A320\" title=\"T\" /></liveries>", false));
    lf_readLiveriesScanned();
    EXPECT_EQ(g_scannedLiveries.size(), 1U);
    // The log is not emptied between the two readings, so the second one adds the same warning
    // again.
    EXPECT_THAT(logWarnings(), ElementsAre("meta data incorrect?", "meta data incorrect?"));
}

}  // namespace
}  // namespace orv::test
