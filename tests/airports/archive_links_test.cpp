// What becomes of a scanned airport: a link file to the archived file of its scenery, a generated airport
// file, or both, by the publisher of its scenery file and what the aircraft data base lists.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "airports/archive_links.h"
#include "airports/scan_log.h"
#include "airports/scan_workers.h"
#include "airports_fixture.h"
#include "core/random.h"
#include "support/bgl_builder.h"
#include "support/case_name.h"
#include "support/scenery_tree.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The `publisher` lines give a group's name and then another folder name that counts as the same
// group. In the `thirdparty` lines the archived number of stands follows the airport code
// directly, so `EGLL40` lists EGLL with 40. `LSZHxyz` has no number there: LSZH is still listed
// and linked, but its archived count is taken as 0. The Links cases for EGLL and LSZH depend on
// these values.
const std::string kLinksDbase = std::string(kAirportsDbase) + R"(
publisher Fly Tampa,FlyTampa
publisher Aerosoft,Aerosoft GmbH
thirdparty Fly Tampa = EGLL40,EDDF 10
thirdparty Aerosoft = LSZHxyz
)";

class ArchiveLinks : public AirportsTest {
  protected:
    void SetUp() override {
        AirportsTest::SetUp();
        // Set after the base SetUp, so nothing done there can replace this data base. A test that
        // needs other publishers or counts must change the data base before it scans.
        useDbase(kLinksDbase);
    }
    void TearDown() override {
        // The tests run the file task directly on their own thread, so the shared worker count is
        // put back to zero here, whatever the test left in it, and does not carry over into the
        // next test.
        g_runningWorkers = 0;
        AirportsTest::TearDown();
    }

    // The file task on a scenery file written at that path.
    static void scan(const fs::path& path, const std::string& bytes) {
        // The scenery file has to be on disk before the task runs, because the task gets only the
        // path. The publisher is taken from the folders in that path, so the choice of path
        // decides which branch a test exercises.
        bgl::writeBgl(path, bytes);
        lf_toParkingPositions(path);
    }
};

struct PublisherCase {
    std::string name;
    std::string path;
    std::string publisher;
};
// GoogleTest finds this overload through the namespace of the struct and prints the case name in
// failure messages instead of a raw dump of the object.
void PrintTo(const PublisherCase& c, std::ostream* os) {
    *os << c.name;
}

class Publishers : public ArchiveLinks, public ::testing::WithParamInterface<PublisherCase> {};

// Besides the returned name, this pins down the log: only the simaddon result writes a line. A
// publisher found by group name, and the "unknown" fallback, both stay silent, which the exact log
// lists of the Links cases rely on.
TEST_P(Publishers, ComeFromThePathWithoutRegardToCase) {
    EXPECT_EQ(gf_publisherFromFilename(GetParam().path), GetParam().publisher);
    if (GetParam().publisher == "simaddon") {
        EXPECT_THAT(g_scanLogLines, ElementsAre("from filename => publisher  simaddon"));
    } else {
        EXPECT_THAT(g_scanLogLines, IsEmpty());
    }
}

// Two paths hold two matching folders, and in neither does the folder that comes first in the path
// win. The simaddon folder beats a publisher folder above it, and between two publisher groups the
// order of the folders does not decide. The result is the group's name as the data base spells it,
// not the spelling found in the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, Publishers,
    ::testing::Values(PublisherCase{"Orbx", "D:\\Scenery\\orbx\\EGLL\\ap.bgl", "simaddon"},
                      PublisherCase{"OrbxBeforeAnyPublisher", "D:\\FlyTampa\\ORBX\\ap.bgl", "simaddon"},
                      PublisherCase{"GroupName", "D:\\Fly Tampa\\EDDF\\ap.bgl", "Fly Tampa"},
                      PublisherCase{"OtherNameOfTheGroup", "D:\\FLYTAMPA\\EDDF\\ap.bgl", "Fly Tampa"},
                      PublisherCase{"FirstGroupInDataBaseOrder", "D:\\flytampa\\aerosoft gmbh\\ap.bgl",
                                    "Aerosoft"},
                      PublisherCase{"None", "D:\\Other\\ap.bgl", "unknown"}),
    CaseName{});

// The stands compared with the archived count are `gates` plus `helipads`. The two maps describe
// the whole content of the output folders, so an empty map means that no file may appear there.
struct LinkCase {
    std::string name;
    std::string path;  // below the working folder
    std::string ident;
    int gates;
    int helipads;
    std::map<std::string, std::string> orbx;        // file -> content ("*": any)
    std::map<std::string, std::string> thirdparty;  // the same
    std::vector<std::string> scanLog;
};
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

// Reads a folder into a map that can be compared with the expected one in a single step, so a
// missing file and an unexpected extra file both fail the test. A content of "*" is put in for a
// file only where the case expects "*"; a file the case does not name keeps its text.
std::map<std::string, std::string> lf_files(const fs::path& folder,
                                            const std::map<std::string, std::string>& expected) {
    std::map<std::string, std::string> files;
    for (const auto& [name, content] : folderFiles(folder)) {
        // The link files are text files, written with the line ends of the system.
        std::string text = content;
        std::erase(text, '\r');
        // `contains` comes first because `at` throws for a file name that the case does not list.
        files[name] = expected.contains(name) && expected.at(name) == "*" ? "*" : text;
    }
    return files;
}

class Links : public ArchiveLinks, public ::testing::WithParamInterface<LinkCase> {};

// One scan is checked on four sides: both output folders, the exact log in its order, and the
// found flag, which must be true exactly when the case expects some file.
TEST_P(Links, LinkOrGenerateByPublisherAndArchivedCount) {
    const LinkCase& c = GetParam();
    scan(c.path, airportBgl(c.ident, c.gates, c.helipads));
    EXPECT_EQ(lf_files(g_myOrbxFolder, c.orbx), c.orbx);
    EXPECT_EQ(lf_files(g_myThirdpartyFolder, c.thirdparty), c.thirdparty);
    EXPECT_THAT(g_scanLogLines, ElementsAreArray(c.scanLog));
    EXPECT_EQ(g_airportsFound.load(), !c.orbx.empty() || !c.thirdparty.empty());
}

// The space of the group name is encoded as %20 in the link. The link uses the group's name even
// when the scenery folder is spelled differently, as in the case with 38 gates.
const std::string kFlyTampaEgll = "archive/thirdparty/Fly%20Tampa/EGLL.xml";

// For a third-party or unknown publisher, a file is generated only when the scan has more stands
// than the archive: 52 against 40 gives a link and a file, while 38 gates and 2 helipads make 40,
// not more than 40, and give the link alone. An airport that is not listed counts as 0 archived,
// so one stand is enough, but no stands give no file and no log line. A listed simaddon airport is
// only linked, and its log shows no comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, Links,
    ::testing::Values(
        LinkCase{"ListedSimaddonIsOnlyLinked",
                 "sc/ORBX/EGLL/ap.bgl",
                 "EGLL",
                 30,
                 2,
                 {{"EGLL.txt", "archive/simaddon/EGLL.xml\n"}},
                 {},
                 {"from filename => publisher  simaddon",
                  "simaddon airport EGLL linked to archive/simaddon/EGLL.xml"}},
        LinkCase{"UnlistedSimaddonIsGenerated",
                 "sc/Orbx/EHAM/ap.bgl",
                 "EHAM",
                 3,
                 0,
                 {{"EHAM.xml", "*"}},
                 {},
                 {"from filename => publisher  simaddon", "EHAM does not exist as simaddon",
                  "Generated EHAM.xml: 3 positions"}},
        LinkCase{"MoreStandsThanArchivedIsAlsoGenerated",
                 "sc/Fly Tampa/EGLL/ap.bgl",
                 "EGLL",
                 52,
                 0,
                 {},
                 {{"EGLL.txt", kFlyTampaEgll + "\n"}, {"EGLL.xml", "*"}},
                 {"thirdparty airport EGLL linked to " + kFlyTampaEgll,
                  "===> EGLL has 52 parkpos while archived one has 40", "Generated EGLL.xml: 52 positions"}},
        LinkCase{"AsManyStandsAsArchivedIsOnlyLinked",
                 "sc/flytampa/EGLL/ap.bgl",
                 "EGLL",
                 38,
                 2,
                 {},
                 {{"EGLL.txt", kFlyTampaEgll + "\n"}},
                 {"thirdparty airport EGLL linked to " + kFlyTampaEgll}},
        LinkCase{"EntryWithoutACountLinksWithNone",
                 "sc/Aerosoft/LSZH/ap.bgl",
                 "LSZH",
                 2,
                 0,
                 {},
                 {{"LSZH.txt", "archive/thirdparty/Aerosoft/LSZH.xml\n"}, {"LSZH.xml", "*"}},
                 {"thirdparty airport LSZH linked to archive/thirdparty/Aerosoft/LSZH.xml",
                  "===> LSZH has 2 parkpos while archived one has 0", "Generated LSZH.xml: 2 positions"}},
        LinkCase{"UnlistedThirdpartyIsGenerated",
                 "sc/Fly Tampa/LSGG/ap.bgl",
                 "LSGG",
                 1,
                 0,
                 {},
                 {{"LSGG.xml", "*"}},
                 {"thirdparty Fly Tampa LSGG does not exist",
                  "===> LSGG has 1 parkpos while archived one has 0", "Generated LSGG.xml: 1 position"}},
        LinkCase{"UnknownPublisherIsGenerated",
                 "sc/Other/KTST/ap.bgl",
                 "KTST",
                 2,
                 1,
                 {},
                 {{"KTST.xml", "*"}},
                 {"===> KTST has 3 parkpos while archived one has 0",
                  "Generated KTST.xml: 3 positions, of which 1 helipad"}},
        LinkCase{"LinkWithoutStandsStays",
                 "sc/ORBX/EGLL/ap.bgl",
                 "EGLL",
                 0,
                 0,
                 {{"EGLL.txt", "archive/simaddon/EGLL.xml\n"}},
                 {},
                 {"from filename => publisher  simaddon",
                  "simaddon airport EGLL linked to archive/simaddon/EGLL.xml"}},
        LinkCase{"NoStandsNoFile", "sc/Other/KXYZ/ap.bgl", "KXYZ", 0, 0, {}, {}, {}}),
    CaseName{});

// The matching Links case lists its scan log exactly and this message is not in it, so the warning
// is looked up with `logHas` instead.
TEST_F(ArchiveLinks, EntryWithoutACountIsLoggedAsAWarning) {
    scan("sc/Aerosoft/LSZH/ap.bgl", airportBgl("LSZH", 2, 0));
    EXPECT_TRUE(logHas("===> Aerosoft LSZH LSZHxyz stoi"));
}

TEST_F(ArchiveLinks, GeneratedFileHoldsTheScannedAirport) {
    const fs::path path = "sc/Other/KTST_TestAirport_v5.BGL";
    fs::create_directories(path.parent_path());
    // `copy_file` does not create missing folders, so the target folder is made first.
    fs::copy_file(fs::path(VLMR_TEST_DATA_DIR) / "bgl/KTST_TestAirport_v5.BGL", path);
    lf_toParkingPositions(path);

    pugi::xml_document doc;
    // An assertion that ends the test, since the checks below would say nothing about a document
    // that did not load.
    ASSERT_TRUE(doc.load_file((g_myThirdpartyFolder / "KTST.xml").c_str()));
    EXPECT_EQ(lf_readStringParameter(doc, "airport_name"), "Testfield Regional");
    EXPECT_EQ(lf_readStringParameter(doc, "publisher"), "unknown");
    EXPECT_EQ(lf_readStringParameter(doc, "BGLpath"), path.string());
    EXPECT_EQ(lf_readIntParameter(doc, "altitude"), 654);
    EXPECT_EQ(lf_readIntParameter(doc, "num_parkpos"), 3);
    std::vector<std::string> parkpos;
    for (const pugi::xml_node p : doc.child("parkpositions").children("parkpos")) {
        // The attributes are compared as text, which also fixes the number format: six decimals
        // for the coordinates, one for heading and radius. A helipad is recognised by the presence
        // of its `heli` attribute, and only the other positions show their `ramp` value.
        parkpos.push_back(fmt::format("{} {} {} {} {} {}", p.attribute("id").as_string(),
                                      p.attribute("latitude").as_string(),
                                      p.attribute("longitude").as_string(),
                                      p.attribute("heading").as_string(), p.attribute("radius").as_string(),
                                      p.attribute("heli") ? "heli" : p.attribute("ramp").as_string()));
    }
    // Sorted by id.
    EXPECT_THAT(parkpos, ElementsAre("g1 41.353200 -89.150800 90.0 20.0 false",
                                     "helipad1 41.353867 -89.151083 360.0 9.1 heli",
                                     "r2 41.353200 -89.150800 270.0 15.0 true"));
}

TEST_F(ArchiveLinks, FileThatCannotBeWrittenIsReported) {
    // A folder with something inside it takes the place of the output file. A file cannot be
    // renamed over it, and a plain remove fails because it is not empty, so the write has to fail
    // on every system.
    fs::create_directories(g_myThirdpartyFolder / "KTST.xml" / "in the way");
    scan("sc/Other/ap.bgl", airportBgl("KTST", 1, 0));
    EXPECT_THAT(g_scanLogLines, ::testing::Contains(test::nativeSeparators(
                                    "===> Generating airports/my_thirdparty/KTST.xml did not succeed")));
    EXPECT_FALSE(g_airportsFound.load());
}

struct CountCase {
    std::string name;
    int parking;
    int helipads;
    std::string line;
};
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class GeneratedCounts : public ArchiveLinks, public ::testing::WithParamInterface<CountCase> {};

// Only the last log line is compared, because a line about the archived count is logged before it
// for an unknown publisher.
TEST_P(GeneratedCounts, NameThePositionsAndHelipads) {
    scan("sc/Other/ap.bgl", airportBgl("KTST", GetParam().parking, GetParam().helipads));
    // Calling `back` on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(g_scanLogLines.empty());
    EXPECT_EQ(g_scanLogLines.back(), GetParam().line);
}

// Helipads are included in the number of positions: 2 stands and 3 helipads give 5 positions.
// Singular and plural follow each number on its own.
INSTANTIATE_TEST_SUITE_P(Cases, GeneratedCounts,
                         ::testing::Values(CountCase{"OneStand", 1, 0, "Generated KTST.xml: 1 position"},
                                           CountCase{"TwoStands", 2, 0, "Generated KTST.xml: 2 positions"},
                                           CountCase{"OneHelipad", 0, 1,
                                                     "Generated KTST.xml: 1 position, of which 1 helipad"},
                                           CountCase{"ThreeHelipads", 2, 3,
                                                     "Generated KTST.xml: 5 positions, of which 3 helipads"}),
                         CaseName{});

TEST_F(ArchiveLinks, TasksWritingTheSameAirportNeverTearItsFile) {
    // Each writer writes its own number of stands with ids of its own; the file must always be one writer's
    // whole file.
    constexpr int kWriters = 8;
    constexpr int kRounds = 25;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // `w` is captured by value, because the loop goes on changing it while the threads are
        // already running.
        writers.emplace_back([w] {
            for (int round = 0; round < kRounds; ++round) {
                AirportFile file;
                file.ident = "KTST";
                file.publisher = "unknown";
                // Writer `w` makes w * 20 + 1 stands, so the valid sizes are 1, 21, 41 and so on
                // up to 141. The reader uses this to recognise a whole file without knowing who
                // wrote it.
                for (int s = 0; s <= w * 20; ++s) {
                    file.stands.emplace_back(fmt::format("w{}s{:03}", w, s), std::vector<StandOption>{}, 47.0,
                                             8.0, 1.0, 20.0, false, false, false);
                }
                lf_generateAirportFile(file, 1);
            }
        });
    }
    std::atomic<int> checks{0};
    std::atomic<bool> torn{false};
    std::thread reader([&] {
        // The reader stops after 200 checks or when the main thread sets the counter to 200,
        // whichever comes first. An increment that falls just after that store only makes it 201,
        // which also ends the loop.
        while (checks.load() < 200) {
            pugi::xml_document doc;
            // Before the first writer has finished there is no file yet, and that does not count
            // as torn.
            if (fs::exists(g_myThirdpartyFolder / "KTST.xml")) {
                if (!doc.load_file((g_myThirdpartyFolder / "KTST.xml").c_str())) {
                    torn = true;
                } else {
                    // A missing count becomes -1, which can never equal the number of stands read,
                    // so such a file is reported as torn.
                    const int count = lf_readIntParameter(doc, "num_parkpos").value_or(-1);
                    int read = 0;
                    for ([[maybe_unused]] const pugi::xml_node p :
                         doc.child("parkpositions").children("parkpos")) {
                        ++read;
                    }
                    // The old value is kept in the expression so that a later good read cannot
                    // clear an earlier failure. Only this thread writes `torn`, so loading and
                    // storing it in two steps loses nothing.
                    torn = torn.load() || count != read || (count - 1) % 20 != 0;
                }
            }
            ++checks;
        }
    });
    // Once the writers and then the reader are joined, no other thread of this test is running,
    // and the shared log and the folder can be read without a lock.
    for (std::thread& writer : writers) {
        writer.join();
    }
    checks = 200;
    reader.join();
    // Under Wine a file replaced over another is missing for a moment (it is removed, then the new one
    // renamed); Windows and Linux replace it in one step.
    if (!test::underWine()) {
        EXPECT_FALSE(torn.load());
    }
    // Every write must have succeeded, since a failed one logs a line that starts with "===>".
    // Only the start is compared because the counts differ from writer to writer.
    for (const std::string& line : g_scanLogLines) {
        EXPECT_THAT(line, ::testing::StartsWith("Generated KTST.xml"));
    }
    EXPECT_THAT(folderFiles(g_myThirdpartyFolder), ::testing::SizeIs(1));  // no temporary file left
}

}  // namespace
}  // namespace orv::test
