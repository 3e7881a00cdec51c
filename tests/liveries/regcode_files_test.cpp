/*
 * Checks the two readers that turn regcode sources into RegcodeEntry records of a title, its
 * registrations and a special flag. gf_readRegcodeTxtFolder reads the user's text files,
 * gf_readRegcodeXml the downloaded XML file, in which registrations stand encrypted. Each test
 * puts input where the reader looks for it, lets the reader fill a list, and compares the entries,
 * the result and the log. The rules for a single text line are a table run through RegcodeLines.
 * The last test takes a sample archive through the download as well.
 */
#include "liveries/regcode_files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/regcode_map.h"
#include "liveries/scrambled_codes.h"
#include "livery_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Written with forward slashes; expected log texts pass through nativeSeparators before they are
// compared.
const std::string kListPath = "input/my_regcodes/list.txt";

// ---- the user's text files

struct LineCase {
    std::string name;
    std::string line;
    // Registrations are given in the order the reader returns them, which is sorted: "D-ABCE,
    // D-ABCD " comes back as D-ABCD, D-ABCE.
    std::vector<RegcodeEntry> entries;
    // False does not mean that nothing was read: a list with one wrong length fails the reading
    // and still gives an entry with the registrations that are left.
    bool ok = true;
    // All warnings of the reading in their order, so a case with none also proves that nothing was
    // logged as a warning.
    std::vector<std::string> warnings;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the structure.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class RegcodeLines : public LiveryTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RegcodeLines, GiveTheirEntryOrTheirWarning) {
    const LineCase& c = GetParam();
    // The line ends as in a Windows text file. The carriage return must not end up in the title or
    // in the last registration.
    writeMyRegcodes("list.txt", c.line + "\r\n");
    std::vector<RegcodeEntry> entries;
    EXPECT_EQ(gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries), c.ok);
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(logWarnings(), test::nativeSeparators(c.warnings));
}

// The rejected piece is quoted as it was measured, so an empty piece between two commas shows up
// as a pair of quotes with nothing in them.
std::string wrongLength(const std::string& code) {
    return "wrong regcode length \"" + code + "\" in " + kListPath;
}

// The number of different registrations decides how a field is judged, before wrong lengths are
// dropped. With one, the whole field is measured, 2 to 12 characters, and the entry is special:
// "ABC,ABC" has 7 and passes, "D-ABCD,D-ABCD" has 13 and fails. With several, each piece needs 3
// to 12 characters and only "#" makes the entry special, so "AB,ABCDEFGHIJKLM,D-ABCD" keeps one
// registration and is still not special. A title with nothing after it gives an entry without
// registrations, but ";;#" and ";," give no entry and no warning.
INSTANTIATE_TEST_SUITE_P(
    , RegcodeLines,
    ::testing::Values(
        LineCase{"TitleAlone", "My Title", {{"My Title", {}, false}}, true, {}},
        LineCase{"TitleAndSemicolon", "My Title;", {{"My Title", {}, false}}, true, {}},
        LineCase{"TitleWithBlanksAndTabs", " \tMy Title \t", {{"My Title", {}, false}}, true, {}},
        LineCase{"EmptyTitle", "   ", {}, true, {}},
        LineCase{"OneRegistrationIsSpecial", "My Title;D-ABCD", {{"My Title", {"D-ABCD"}, true}}, true, {}},
        LineCase{"OneRegistrationWhateverTheFlag", "My Title;ABC;x", {{"My Title", {"ABC"}, true}}, true, {}},
        LineCase{"TwoCharactersAloneAreAccepted", "My Title;AB", {{"My Title", {"AB"}, true}}, true, {}},
        LineCase{"TwelveCharactersAlone",
                 "My Title;ABCDEFGHIJKL",
                 {{"My Title", {"ABCDEFGHIJKL"}, true}},
                 true,
                 {}},
        LineCase{
            "ThirteenCharactersAlone", "My Title;ABCDEFGHIJKLM", {}, false, {wrongLength("ABCDEFGHIJKLM")}},
        LineCase{"TwoRegistrations",
                 "My Title;D-ABCE, D-ABCD ",
                 {{"My Title", {"D-ABCD", "D-ABCE"}, false}},
                 true,
                 {}},
        LineCase{"TwoRegistrationsMarkedSpecial",
                 "My Title;D-ABCD,D-ABCE;#",
                 {{"My Title", {"D-ABCD", "D-ABCE"}, true}},
                 true,
                 {}},
        LineCase{"TwoRegistrationsOtherFlag",
                 "My Title;ABC,ABD;x",
                 {{"My Title", {"ABC", "ABD"}, false}},
                 true,
                 {}},
        LineCase{
            "RepeatedShortRegistrationIsOne", "My Title;ABC,ABC", {{"My Title", {"ABC"}, true}}, true, {}},
        LineCase{"RepeatedRegistrationTooLongAsAField",
                 "My Title;D-ABCD,D-ABCD",
                 {},
                 false,
                 {wrongLength("D-ABCD,D-ABCD")}},
        LineCase{"ListKeepsOnlyRightLengths",
                 "My Title;AB,ABCDEFGHIJKLM,D-ABCD",
                 {{"My Title", {"D-ABCD"}, false}},
                 false,
                 {wrongLength("AB"), wrongLength("ABCDEFGHIJKLM")}},
        LineCase{"ListOfThreeAndTwelve",
                 "My Title;ABC,ABCDEFGHIJKL",
                 {{"My Title", {"ABC", "ABCDEFGHIJKL"}, false}},
                 true,
                 {}},
        LineCase{"ListWithNothingLeft",
                 "My Title;AB,CD",
                 {},
                 false,
                 {wrongLength("AB"), wrongLength("CD"), kListPath + " ; regs empty? "}},
        LineCase{"EmptyPieceInAList",
                 "My Title;ABC,,ABD",
                 {{"My Title", {"ABC", "ABD"}, false}},
                 false,
                 {wrongLength("")}},
        LineCase{"EmptyRegistrationsField", "My Title;;#", {}, true, {}},
        LineCase{"OnlyACommaNamesNoRegistration", "My Title;,", {}, true, {}},
        LineCase{
            "FourFields", "My Title;ABC;#;x", {}, false, {kListPath + ": wrong format \"My Title;ABC;#;x\""}},
        LineCase{"BracesAreText", "{} {:>9};ABC", {{"{} {:>9}", {"ABC"}, true}}, true, {}}),
    CaseName());

TEST_F(LiveryTest, OnlyTextFilesDirectlyInTheFolderAreRead) {
    // Three entries come from this file: the empty line is passed over in silence, and the line
    // with four fields is the one that fails the reading.
    writeMyRegcodes("list.txt", "Title A\nTitle B;ABC\n\nbad;line;#;x\nTitle C;ABC,ABD\n");
    // The extension counts in either letter case, but it must be exactly "txt": "other.text" and
    // "readme" are left out.
    writeMyRegcodes("MORE.TXT", "Title D\n");
    writeMyRegcodes("other.text", "Not read\n");
    writeMyRegcodes("readme", "Not read\n");
    writeMyRegcodes("sub/inner.txt", "Not read\n");
    // A folder whose name ends in ".txt" must not be opened as a file.
    fs::create_directories(g_myRegcodesFolder / "folder.txt");

    // An entry put in beforehand shows that the reader appends to the list and does not clear it.
    std::vector<RegcodeEntry> entries = {{"already in the list", {}, false}};
    // A bad line fails the reading, but the rest of the file and the other files are read.
    EXPECT_FALSE(gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries));
    std::vector<std::string> titles;
    for (const RegcodeEntry& e : entries) {
        titles.push_back(e.title);
    }
    // The sort leaves out the first title, which must still be the one put in beforehand. The
    // order of the files is not what this test is about.
    std::sort(titles.begin() + 1, titles.end());
    EXPECT_THAT(titles, ElementsAre("already in the list", "Title A", "Title B", "Title C", "Title D"));
    EXPECT_TRUE(logHas(test::nativeSeparators("Processing regcodes file \"input/my_regcodes/list.txt\"")));
    EXPECT_TRUE(logHas(test::nativeSeparators("Processing regcodes file \"input/my_regcodes/MORE.TXT\"")));
    ASSERT_FALSE(logLines().empty());
    // The count is the size of the whole list: three from list.txt, one from MORE.TXT and the one
    // that was there before.
    EXPECT_EQ(logLines().back(), "5 liveries read");
}

// Which file's line comes last for a code must not hang on the order the file system keeps: the files are
// read as Windows lists them, by name with letter case ignored (byte order would put "B.txt" first).
TEST_F(LiveryTest, FilesAreReadByNameIgnoringLetterCase) {
    // Created in the reverse of the expected order, so that a reader following the order of
    // creation would fail. All three entries stay, although they name the same registration; the
    // reader leaves it open which one wins.
    writeMyRegcodes("c.TXT", "Title C;D-ABCD\n");
    writeMyRegcodes("B.txt", "Title B;D-ABCD\n");
    writeMyRegcodes("a.txt", "Title A;D-ABCD\n");
    std::vector<RegcodeEntry> entries;
    EXPECT_TRUE(gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries));
    std::vector<std::string> titles;
    for (const RegcodeEntry& e : entries) {
        titles.push_back(e.title);
    }
    EXPECT_THAT(titles, ElementsAre("Title A", "Title B", "Title C"));
}

TEST_F(LiveryTest, OneEntryIsReadInTheSingular) {
    writeMyRegcodes("a.txt", "Title A\n");
    std::vector<RegcodeEntry> entries;
    EXPECT_TRUE(gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries));
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "1 liverie read");
}

TEST_F(LiveryTest, AFolderThatCannotBeListedFailsTheReading) {
    std::vector<RegcodeEntry> entries;
    // The folder has not been made in this test, so listing it is what fails.
    EXPECT_FALSE(gf_readRegcodeTxtFolder(g_myRegcodesFolder, entries));
    ASSERT_EQ(logWarnings().size(), 1U);
    // What follows "what: " is the error's own text, which differs between platforms, so only the
    // beginning is compared.
    EXPECT_THAT(logWarnings().front(), ::testing::StartsWith(test::nativeSeparators(
                                           "Error in reading regcode file input/my_regcodes, what: ")));
}

// ---- the downloaded XML file

std::vector<std::string> storedOrder(std::vector<std::string> clear) {
    // The reader returns an item's registrations in the order of their encrypted form, not of the
    // clear text. Expected lists are sorted by the same key, so that they need not be written out
    // in an order nobody can see.
    std::sort(clear.begin(), clear.end(), [](const std::string& a, const std::string& b) {
        return gf_encryptRegcode(a) < gf_encryptRegcode(b);
    });
    return clear;
}

TEST_F(LiveryTest, XmlItemsGiveEntriesInDocumentOrder) {
    // Four pieces give three registrations: D-AIZB is repeated and counts once, and the blanks
    // around the first comma are not part of a code.
    const std::string stored = gf_encryptRegcode("D-AIZB") + " , " + gf_encryptRegcode("D-AIZA") + "," +
                               gf_encryptRegcode("D-AIZB") + "," + gf_encryptRegcode("OE-LBA");
    // Entries come only from livery elements with a title that is not empty, inside the first
    // top-level element. The special flag is set by "1", "True" and "yes", and not by "0",
    // "false", an empty value or a missing attribute.
    writeFile(gf_aigRegcodesPath(), R"(<?xml version="1.0"?>
<AIG-regcodes>
	<livery title="Three aircraft" reg=")" +
                                        stored + R"(" />
	<livery title="No registrations" />
	<livery title="" reg="x" />
	<livery reg="x" />
	<other title="Not an item" />
	<livery title="one" special="1" reg=")" +
                                        gf_encryptRegcode("N12A") + R"(" />
	<livery title="True" special="True" />
	<livery title="yes" special="yes" />
	<livery title="zero" special="0" />
	<livery title="false" special="false" />
	<livery title="empty" special="" />
</AIG-regcodes>
<AIG-regcodes><livery title="second top-level element" /></AIG-regcodes>
)");
    std::vector<RegcodeEntry> entries;
    EXPECT_TRUE(gf_readRegcodeXml(gf_aigRegcodesPath(), entries));
    EXPECT_THAT(entries, ElementsAre(RegcodeEntry{"Three aircraft",
                                                  storedOrder({"D-AIZA", "D-AIZB", "OE-LBA"}), false},
                                     RegcodeEntry{"No registrations", {}, false},
                                     RegcodeEntry{"one", {"N12A"}, true}, RegcodeEntry{"True", {}, true},
                                     RegcodeEntry{"yes", {}, true}, RegcodeEntry{"zero", {}, false},
                                     RegcodeEntry{"false", {}, false}, RegcodeEntry{"empty", {}, false}));
    EXPECT_TRUE(logHas(test::nativeSeparators("Reading input/AIG-regcodes.xml")));
    ASSERT_FALSE(logLines().empty());
    // Of the twelve elements written, the empty title, the missing title, the element of another
    // name and the one in the second top-level element do not count.
    EXPECT_EQ(logLines().back(), "8 liveries read");
    EXPECT_THAT(logWarnings(), IsEmpty());
}

TEST_F(LiveryTest, AStoredRegistrationTooLongCostsOnlyItself) {
    // Put into the file as it stands, without gf_encryptRegcode, since it plays the part of a
    // stored code that cannot be turned back into a registration.
    const std::string tooLong(25, 'Q');
    writeFile(gf_aigRegcodesPath(), "<AIG-regcodes><livery title=\"Two codes\" reg=\"" +
                                        gf_encryptRegcode("D-AIZA") + "," + tooLong +
                                        "\" /><livery title=\"Only the long one\" reg=\"" + tooLong +
                                        "\" /><livery title=\"After them\" reg=\"" +
                                        gf_encryptRegcode("D-AIZB") + "\" /></AIG-regcodes>");
    std::vector<RegcodeEntry> entries;
    // A bad stored code gives a warning but does not fail the reading, unlike a wrong length in a
    // text file. A single registration does not make an item special here either; only the
    // attribute does.
    EXPECT_TRUE(gf_readRegcodeXml(gf_aigRegcodesPath(), entries));
    // The item whose only code was dropped is no title not to use: it is left out.
    EXPECT_THAT(entries, ElementsAre(RegcodeEntry{"Two codes", {"D-AIZA"}, false},
                                     RegcodeEntry{"After them", {"D-AIZB"}, false}));
    const std::vector<std::string> warnings = logWarnings();
    ASSERT_EQ(warnings.size(), 2U);
    // The reason after "skipped: " is left open; the code, the title and the file are what the
    // user needs to find the item.
    EXPECT_THAT(warnings[0],
                ::testing::StartsWith(
                    "regcode \"" + tooLong +
                    test::nativeSeparators("\" of \"Two codes\" in input/AIG-regcodes.xml skipped: ")));
    EXPECT_THAT(warnings[1], ::testing::StartsWith("regcode \"" + tooLong + "\" of \"Only the long one\""));
}

TEST_F(LiveryTest, TheXmlFileIsKeptInTwoGenerations) {
    // The older generation has to move to "00" before the file just read takes its place as "0",
    // or its text would be lost. It is not valid XML, which shows that it is moved without being
    // read.
    writeFile("input/AIG-regcodes0.xml", "older");
    writeFile(gf_aigRegcodesPath(), "<AIG-regcodes><livery title=\"T\" /></AIG-regcodes>");
    std::vector<RegcodeEntry> entries;
    EXPECT_TRUE(gf_readRegcodeXml(gf_aigRegcodesPath(), entries));
    EXPECT_EQ(readFile("input/AIG-regcodes00.xml"), "older");
    EXPECT_EQ(readFile("input/AIG-regcodes0.xml"), readFile(gf_aigRegcodesPath()));
}

TEST_F(LiveryTest, AnXmlFileThatCannotBeLoadedGivesNothing) {
    // The first pass has no file at all, the second one whose livery element is never closed. Both
    // must end in the same way.
    for (const bool present : {false, true}) {
        if (present) {
            writeFile(gf_aigRegcodesPath(), "<AIG-regcodes><livery title=\"T\"></AIG-regcodes>");
        }
        std::vector<RegcodeEntry> entries;
        EXPECT_FALSE(gf_readRegcodeXml(gf_aigRegcodesPath(), entries));
        EXPECT_THAT(entries, IsEmpty());
        ASSERT_FALSE(logWarnings().empty());
        EXPECT_EQ(logWarnings().back(), test::nativeSeparators("Failed to load input/AIG-regcodes.xml"));
        // A file that could not be loaded is not kept as a generation, so it cannot push out an
        // earlier good one.
        EXPECT_FALSE(fs::exists("input/AIG-regcodes0.xml"));
    }
}

TEST_F(LiveryTest, TheSampleFileReadsBackAsDescribed) {
    const fs::path folder = VLMR_SAMPLE_DBASE_DIR;
    // The description lists in clear text what the archive should hold. It is parsed first, and an
    // error in it ends the test before anything is compared.
    const dbase::ParsedRegcodes parsed = dbase::parseRegcodesDescription(
        readFile(fs::path(VLMR_SAMPLE_DBASE_DESCRIPTION).parent_path() / "sample_regcodes.txt"));
    ASSERT_THAT(parsed.errors, IsEmpty());
    m_server.serve("/AIG-regcodes.zip", readFile(folder / "AIG-regcodes.zip"));
    ASSERT_TRUE(gf_downloadAigRegcodes(gf_aigRegcodesPath()));
    std::vector<RegcodeEntry> entries;
    EXPECT_TRUE(gf_readRegcodeXml(gf_aigRegcodesPath(), entries));
    // The loop indexes both lists with the same number, so their sizes must agree before it
    // starts.
    ASSERT_EQ(entries.size(), parsed.description.liveries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const dbase::RegcodeLivery& described = parsed.description.liveries[i];
        EXPECT_EQ(entries[i],
                  (RegcodeEntry{described.title, storedOrder(described.regs), described.special}));
    }
    EXPECT_THAT(logWarnings(), IsEmpty());
}

}  // namespace
}  // namespace orv::test
