// Codes, publisher names and paths from files and the network become file names and addresses only when
// they stay in the folders meant for them; anything else is no file, logged once.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports_fixture.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

// Each value selects one branch of noFile(), so one test body covers every kind of text and only
// the function under test differs.
enum class Use { IcaoCode, RedirectLine, Publisher, FileLocation, ArchivePath };

// The log text need not equal the input: control characters and backslashes are shown escaped, and
// a file location is shown as the path it was turned into, so "archive/../../EDDF.xml" is logged
// as "airports/learned/../../EDDF.xml".
struct UnsafeCase {
    std::string name;
    Use use;
    std::string text;
    std::string loggedAs;  // what and the text as the log line shows them
};
// GoogleTest finds this by argument-dependent lookup and prints the short case name instead of the
// bytes of the struct.
void PrintTo(const UnsafeCase& c, std::ostream* os) {
    *os << c.name;
}

class UnsafeNames : public AirportsTest, public ::testing::WithParamInterface<UnsafeCase> {
  protected:
    // The outcome of using the text once: true when it counted as no file.
    bool noFile() {
        // In each branch the inputs other than the tested text are of a usual form, so a refusal
        // can only come from that text.
        const UnsafeCase& c = GetParam();
        switch (c.use) {
            case Use::IcaoCode:
                // An unsafe code has to be turned down by four separate lookups. When they all
                // refuse, the short-circuit stops none of them, so the single log line expected by
                // the test also proves that they share one record of what was logged.
                return gf_findApf(c.text).empty() && !gf_airportFileExists(c.text) &&
                       !lf_inOnlineArchive(c.text) && !gf_suitableForOfflineLearning(c.text);
            case Use::RedirectLine:
                // The code EDDF is itself acceptable. The refusal has to come from reading the
                // redirect line inside the file.
                writeFile("airports/my_thirdparty/EDDF.txt", c.text + "\n");
                return gf_findApf("EDDF").empty();
            case Use::Publisher:
                // The location is an ordinary one here, while the next branch does the reverse and
                // pairs a usual publisher with an unsafe location.
                return lf_learnedFilePath("airports/my_thirdparty/EDDF.xml", c.text).empty();
            case Use::FileLocation:
                return lf_learnedFilePath(c.text, "Some Publisher").empty();
            case Use::ArchivePath:
                // The sense is turned round here: a non-empty result counts as the refusal, where
                // the path functions above return empty. The second condition makes sure no target
                // file was left behind either.
                return !lf_downloadFromSite(c.text, "copy.xml").empty() && !fs::exists("copy.xml");
        }
        // Reached only by a value outside the enumeration; false then fails the test instead of
        // passing it silently.
        return false;
    }
};

// The text is used twice to show that the refusal repeats while its log line does not.
TEST_P(UnsafeNames, AreNoFileAndLoggedOnce) {
    // Whatever the site offers, nothing is fetched for an unsafe text.
    serveSite("archive/stock/EDDF.xml", apf("", ""));
    EXPECT_TRUE(noFile());
    EXPECT_TRUE(noFile());
    // A refusal that came only after asking the site would still leave a request here, so this
    // proves the check comes before the network.
    EXPECT_THAT(siteRequests(), IsEmpty());
    // For the code "EDDF" followed by a newline this becomes: ===> unsafe airport code "EDDF\x0A"
    // refused, taken as no file. The escape keeps the entry on one line.
    const std::string line = fmt::format("===> unsafe {} refused, taken as no file", GetParam().loggedAs);
    const auto lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
}

// Many cases differ from a good text in a single point. "ABCDEFGHI" has only letters but nine of
// them, "archive/stock/EDDF.xml?x=.xml" still ends in .xml, and "archive/%2e%2e/EDDF.xml" hides
// its dots from a plain search for "..".
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeNames,
    ::testing::Values(
        UnsafeCase{"CodeWithDots", Use::IcaoCode, "../EDDF", "airport code \"../EDDF\""},
        UnsafeCase{"CodeWithSeparator", Use::IcaoCode, "ED/DF", "airport code \"ED/DF\""},
        UnsafeCase{"CodeWithBlank", Use::IcaoCode, "ED DF", "airport code \"ED DF\""},
        UnsafeCase{"CodeWithControl", Use::IcaoCode, "EDDF\n", "airport code \"EDDF\\x0A\""},
        UnsafeCase{"CodeTooLong", Use::IcaoCode, "ABCDEFGHI", "airport code \"ABCDEFGHI\""},
        UnsafeCase{"EmptyCode", Use::IcaoCode, "", "airport code \"\""},
        UnsafeCase{"RedirectOutsideTheArchive", Use::RedirectLine, "../../etc/EDDF.xml",
                   "redirect path \"../../etc/EDDF.xml\""},
        UnsafeCase{"RedirectAbsolute", Use::RedirectLine, "/archive/stock/EDDF.xml",
                   "redirect path \"/archive/stock/EDDF.xml\""},
        UnsafeCase{"RedirectToAnotherSite", Use::RedirectLine, "https://example.org/archive/EDDF.xml",
                   "redirect path \"https://example.org/archive/EDDF.xml\""},
        UnsafeCase{"RedirectWithDotDot", Use::RedirectLine, "archive/stock/../../EDDF.xml",
                   "redirect path \"archive/stock/../../EDDF.xml\""},
        UnsafeCase{"RedirectWithEscapedDots", Use::RedirectLine, "archive/%2e%2e/EDDF.xml",
                   "redirect path \"archive/%2e%2e/EDDF.xml\""},
        UnsafeCase{"RedirectWithBackslashes", Use::RedirectLine, "archive\\stock\\EDDF.xml",
                   "redirect path \"archive\\\\stock\\\\EDDF.xml\""},
        UnsafeCase{"RedirectWithQuery", Use::RedirectLine, "archive/stock/EDDF.xml?x=.xml",
                   "redirect path \"archive/stock/EDDF.xml?x=.xml\""},
        UnsafeCase{"RedirectWithEmptySegment", Use::RedirectLine, "archive//EDDF.xml",
                   "redirect path \"archive//EDDF.xml\""},
        UnsafeCase{"PublisherWithDots", Use::Publisher, "..", "publisher \"..\""},
        UnsafeCase{"PublisherClimbingOut", Use::Publisher, "../../../home", "publisher \"../../../home\""},
        UnsafeCase{"PublisherWithSeparator", Use::Publisher, "Fly/Tampa", "publisher \"Fly/Tampa\""},
        UnsafeCase{"PublisherWithBackslash", Use::Publisher, "Fly\\Tampa", "publisher \"Fly\\\\Tampa\""},
        UnsafeCase{"PublisherReserved", Use::Publisher, "Fly:Tampa", "publisher \"Fly:Tampa\""},
        UnsafeCase{"PublisherDot", Use::Publisher, ".", "publisher \".\""},
        UnsafeCase{"EmptyPublisher", Use::Publisher, "", "publisher \"\""},
        UnsafeCase{"LocationLeavingTheLearnedFolder", Use::FileLocation, "archive/../../EDDF.xml",
                   "learned file path \"airports/learned/../../EDDF.xml\""},
        UnsafeCase{"LocalLocationLeavingTheLearnedFolder", Use::FileLocation, "airports/../../EDDF.xml",
                   "learned file path \"airports/learned/../../EDDF.xml\""},
        UnsafeCase{"LocationElsewhere", Use::FileLocation, "/etc/EDDF.xml",
                   "learned file path \"/etc/EDDF.xml\""},
        UnsafeCase{"DownloadOutsideTheArchive", Use::ArchivePath, "../secret.xml",
                   "archive path \"../secret.xml\""}),
    CaseName{});

// The counterpart of the refused cases: it fails if a rule is tightened so far that real names
// stop working.
TEST_F(AirportsTest, NamesOfTheUsualFormsPass) {
    // Lower case, digits and a single letter are accepted, so neither four characters nor capitals
    // are required.
    for (const char* code : {"EDDF", "K1G4", "LSZH", "ab12", "X"}) {
        EXPECT_TRUE(gf_isSafeIcao(code)) << code;
    }
    // Blanks, an ampersand, a final dot and letters outside ASCII are allowed. Only a name such as
    // "." or "..", or one with a separator or reserved character, is refused above.
    for (const char* publisher : {"Fly Tampa", "Aerosoft GmbH", "Ørbx", "FSDT & Co.", "stock"}) {
        EXPECT_TRUE(lf_isSafePublisher(publisher)) << publisher;
    }
    // Percent escapes are fine as long as they stand for ordinary characters, here a blank and the
    // two UTF-8 bytes of ü.
    for (const char* path : {"archive/stock/EDDF.xml", "archive/thirdparty/Some%20Scenery/EDDF.xml",
                             "archive/simaddon/EGLL.xml", "archive/thirdparty/M%C3%BCnchen/EDDM.xml"}) {
        EXPECT_TRUE(lf_isSafeArchivePath(path)) << path;
    }
    // The archive/ prefix becomes airports/learned/ and %20 becomes a blank. The empty publisher
    // does no harm for an archive location, although it is refused above for one in my_thirdparty.
    EXPECT_EQ(lf_learnedFilePath("archive/thirdparty/Nice%20Field/ABCD.xml", ""),
              "airports/learned/thirdparty/Nice Field/ABCD.xml");
}

TEST_F(AirportsTest, TheLogOfRefusedNamesIsBoundedAndStartsAgainAfterTheReset) {
    // The 300 texts all differ, so the once-per-text rule suppresses none of them and only the
    // limit can.
    for (int i = 0; i < 300; ++i) {
        lf_logUnsafe("airport code", fmt::format("../{}", i));
    }
    auto lines = logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("===> unsafe airport code"); }),
              256);
    // The 44 texts beyond the limit of 256 share this one notice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "===> further unsafe airport names and paths are refused without a log line"),
              1);
    // The reset forgets the logged texts as well as the count. "../0" was the first text of the
    // loop, so its second line can appear only if both were cleared.
    gf_resetAirports();
    lf_logUnsafe("airport code", "../0");
    lines = logLines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "===> unsafe airport code \"../0\" refused, taken as no file"),
        2);
}

}  // namespace
}  // namespace orv::test
