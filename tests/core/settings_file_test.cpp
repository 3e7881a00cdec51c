/*
 * Checks how the global settings are read from the parameters file, completed and saved there, and
 * what the log and the controls show of it. The fixture points the application data root at a
 * temporary folder, resets the settings and opens the log; a test then writes a file, calls read()
 * or a save, and compares the settings with the elements in the file. Settings, root, log and
 * control view are shared by the whole process, so TearDown puts them back. logLines() closes the
 * log, so a test that goes on after it starts the log again.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "support/case_name.h"
#include "support/control_view_recorder.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

// Every stored setting except the folders, in the order of the lists.
const std::vector<std::string> kNewFileOrder{"RANDOM",
                                             "AEROWINX",
                                             "AFG_AUTOMATIC",
                                             "COLLISION_USER_AIR",
                                             "COLLISION_USER_GND",
                                             "COLLISION_LIVE_PARKED_GND",
                                             "SUPPRESS_STUB",
                                             "LOG",
                                             "ALWAYS_ON_TOP",
                                             "SCAN_LIVERIES",
                                             "LIG_AUTOMATIC",
                                             "LIG_PRIORITIZE",
                                             "SCAN_AIRPORTS",
                                             "LIGHT_AIRCRAFT",
                                             "HELICOPTERS",
                                             "HIGH_PERF_AIRCRAFT",
                                             "NAV_LIGHTS_WHILE_PARKED",
                                             "AUTO_RANGE",
                                             "LEARN_SOFT",
                                             "STRAIGHT_PBS_ONLY",
                                             "PARK_SOFT",
                                             "PARK_FAKE",
                                             "WEEK",
                                             "INITIAL_LOAD_ONLY",
                                             "GUID_CHANGES",
                                             "CUSTOM_PARKING_PERCENTAGE",
                                             "MAIN_WINDOW_X",
                                             "MAIN_WINDOW_Y",
                                             "LAST_EPOCH_TIME",
                                             "HOLDING_THRESHOLD_METERS",
                                             "MAX_HOLDING_MINUTES",
                                             "P3D_VERSION",
                                             "MATCHING_DEPTH",
                                             "LATERAL_RANGE",
                                             "MAX_FIT",
                                             "AUTO_RANGE_ABOVE_HEIGHT",
                                             "MAX_LIVE",
                                             "AIRPORT_RANGE",
                                             "AIRPORT_HEIGHT",
                                             "CUSTOM_MAX_PARK",
                                             "PROGRAM_VERSION",
                                             "SIM_INSTALL_PATH",
                                             "PORT_NUMBER",
                                             "PROGRAM_INSTALL_PATH",
                                             "DESTINATION",
                                             "BLOCK_CALLSIGN"};

// One parameter element as it stands in the file. The optional keeps an element without a value
// attribute apart from one whose value is empty.
struct Element {
    std::string name;
    std::optional<std::string> value;  // empty: no value attribute
    bool operator==(const Element&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Element. Without it the message would show raw bytes.
void PrintTo(const Element& e, std::ostream* os) {
    *os << e.name << "=" << e.value.value_or("<none>");
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the call below, which moves g_appDataFolder. The root is one level
        // above that folder, and TearDown hands it back in the same form.
        m_previousRoot = g_appDataFolder.parent_path();
        gf_setAppDataRoot(m_work.path());
        gf_resetAllParametersToDefaults();
        gf_startLog();
    }
    void TearDown() override {
        gf_closeLog();
        test::setAllControlsExist(false);
        // A recorder is a local of the test body and is already destroyed here, so the pointer has
        // to go before the reset below could reach the view.
        gf_setControlView(nullptr);
        gf_resetAllParametersToDefaults();
        gf_setAppDataRoot(m_previousRoot);
    }

    // Runs a full read over the six lists. It can write as well: missing settings are added and
    // empty folder elements removed, so the file may differ afterwards from what the test wrote.
    static void read() {
        gf_readParameters(g_plainBoolParameters, g_checkBoxParameters, g_plainIntParameters,
                          g_intEditParameters, g_plainStringParameters, g_textParameters);
    }
    static fs::path file() { return g_parametersXmlPath; }
    static void writeSettings(const std::string& content) {
        // SetUp leaves the folder absent, as on a first start, so it has to be made before the
        // file can be written.
        fs::create_directories(file().parent_path());
        test::writeFile(file(), content);
    }
    static void writeElements(const std::string& elements) {
        writeSettings("<?xml version=\"1.0\"?>\n<parameters>" + elements + "</parameters>\n");
    }
    // The parameter elements of the file, in document order, wherever they stand.
    static std::vector<Element> fileElements() {
        pugi::xml_document doc;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. A file that does not load marks the test as failed and gives
        // an empty list.
        EXPECT_TRUE(doc.load_file(file().c_str()));
        std::vector<Element> elements;
        for (const pugi::xpath_node& n : doc.select_nodes("/parameters/parameter")) {
            const pugi::xml_attribute value = n.node().attribute("value");
            elements.push_back({n.node().attribute("name").as_string(),
                                value ? std::optional<std::string>(value.as_string()) : std::nullopt});
        }
        return elements;
    }
    static std::vector<std::string> fileNames() {
        std::vector<std::string> names;
        for (const Element& e : fileElements()) {
            names.push_back(e.name);
        }
        return names;
    }
    // Gives the value of the first element with that name. The result is empty both when there is
    // no such element and when it has no value attribute, so use fileElements() where the
    // difference matters.
    static std::optional<std::string> fileValue(const std::string& name) {
        for (const Element& e : fileElements()) {
            if (e.name == name) {
                return e.value;
            }
        }
        return std::nullopt;
    }
    // Closes the log first, so that its lines are in the file when it is read.
    std::vector<std::string> logLines() {
        gf_closeLog();
        return test::readLines(m_work / kLogFileName);
    }

    test::TempWorkDir m_work;
    fs::path m_previousRoot;
};

// 34 stars, 12 characters of text and 34 stars make 80, as wide as the closing banner. The two
// still differ, so a search for one cannot stop at the other.
const std::string kOpeningBanner = std::string(34, '*') + " parameters " + std::string(34, '*');
const std::string kClosingBanner(80, '*');

// ---- A file that cannot be loaded ----

struct UnloadableCase {
    const char* name;
    std::optional<std::string> content;  // empty: no file
};

class UnloadableFile : public SettingsFile, public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(UnloadableFile, IsReplacedByEveryStoredSettingAtItsDefault) {
    if (GetParam().content) {
        writeSettings(*GetParam().content);
    }
    // Values other than the defaults, so the checks below show that the read set them back: 77
    // must become 40 and false must become true.
    LATERAL_RANGE.set(77);
    LOG.set(false);
    lfolder2.set("D:\\liveries");  // folders are not in a new file and keep what they hold
    read();

    EXPECT_EQ(fileNames(), kNewFileOrder);
    EXPECT_EQ(fileValue("RANDOM"), "true");
    EXPECT_EQ(fileValue("MAX_LIVE"), "-1");
    EXPECT_EQ(fileValue("PORT_NUMBER"), "10747");
    EXPECT_EQ(fileValue("PROGRAM_VERSION"), "");
    EXPECT_EQ(LATERAL_RANGE.value(), 40);
    EXPECT_TRUE(LOG.value());
    EXPECT_EQ(lfolder2.value(), "D:\\liveries");

    const std::string path = g_parametersXmlPath;
    const std::vector<std::string> lines = logLines();
    auto at = std::find(lines.begin(), lines.end(), kOpeningBanner);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), "");
    // A file that was kept aside puts one more line in the log. The ++at steps onto that line, so
    // the offsets at + 1 and at + 2 further down fit both cases.
    if (GetParam().content) {
        // The user's file is kept aside, never silently lost.
        EXPECT_EQ(*++at, fmt::format("===> {} cannot be read, kept as {}.bad", path, path));
        EXPECT_EQ(test::readFile(path + ".bad"), *GetParam().content);
    } else {
        EXPECT_FALSE(fs::exists(path + ".bad"));
    }
    EXPECT_EQ(*(at + 1), path + " not found, default values taken:");
    EXPECT_EQ(*(at + 2), "RANDOM=true");
    EXPECT_THAT(lines, Contains("LATERAL_RANGE=40"));
    EXPECT_THAT(lines, Contains("PORT_NUMBER=10747"));
    EXPECT_THAT(lines, Contains("BLOCK_CALLSIGN="));
    // The folder keeps its value in memory but is not listed among the defaults taken.
    EXPECT_THAT(lines, Not(Contains("lfolder2=D:\\liveries")));
    at = std::find(lines.begin(), lines.end(), kClosingBanner);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), fmt::format("\"{}\" saved", path));
    EXPECT_EQ(*(at + 1), "");
}

// "missing" has no file at all, while "empty" is a file of zero bytes and is therefore kept as
// .bad. "unclosed" holds a readable LOG=false before the error, yet the test expects LOG to be
// true: nothing is taken from a file that parses only in part.
INSTANTIATE_TEST_SUITE_P(Cases, UnloadableFile,
                         ::testing::Values(UnloadableCase{"missing", std::nullopt},
                                           UnloadableCase{"empty", ""},
                                           UnloadableCase{"notXml", "this is no xml"},
                                           UnloadableCase{"unclosed",
                                                          "<parameters><parameter name=\"LOG\" "
                                                          "value=\"false\"/>"}),
                         test::CaseName{});

TEST_F(SettingsFile, AnUnreadableFileThatCannotBeKeptAsideIsNotReplaced) {
    writeSettings("this is no xml");
    fs::create_directory(file().string() + ".bad");  // in the way of the kept copy
    // A folder with a file in it cannot be replaced by a rename or removed like an empty one, so
    // the copy has nowhere to go.
    test::writeFile(file().string() + ".bad/x", "");
    read();
    EXPECT_EQ(test::readFile(file()), "this is no xml");
    EXPECT_EQ(LATERAL_RANGE.value(), 40);  // the defaults hold for this run
    // Memory now differs from the file, and the save has something to write. It too has to leave
    // the unreadable text alone as long as that cannot be kept.
    MAX_LIVE.set(12);
    MAX_LIVE.save();  // a single save does not replace it either
    EXPECT_EQ(test::readFile(file()), "this is no xml");
}

TEST_F(SettingsFile, MissingFolderIsCreatedAtTheFirstStart) {
    ASSERT_FALSE(fs::exists(file().parent_path()));
    read();
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(SettingsFile, FailedSaveOfTheReadKeepsTheValuesRead) {
    test::writeFile(file().parent_path(), "");  // a file where the folder should be: nothing loads or saves
    LATERAL_RANGE.set(77);
    read();
    // The default has replaced 77 although nothing could be written: a failed save does not undo
    // the read.
    EXPECT_EQ(LATERAL_RANGE.value(), 40);
    EXPECT_THAT(logLines(), Contains(fmt::format("could not save to \"{}\"", g_parametersXmlPath)));
}

// ---- Reading a file ----

TEST_F(SettingsFile, MissingSettingsAreAddedAtTheEndWithTheirDefaults) {
    writeElements(
        R"(<parameter name="PORT_NUMBER" value="4000"/><parameter name="LATERAL_RANGE" value="25"/>)");
    // Set in memory but absent from the file. The read must not keep or store this 5: both the
    // setting and the added element get the default -1.
    MAX_LIVE.set(5);
    read();

    EXPECT_EQ(PORT_NUMBER.value(), "4000");
    EXPECT_EQ(LATERAL_RANGE.value(), 25);
    EXPECT_EQ(MAX_LIVE.value(), -1);
    // The elements already there keep their places, even though PORT_NUMBER comes after
    // LATERAL_RANGE in the lists. The rest follows in list order.
    std::vector<std::string> expected{"PORT_NUMBER", "LATERAL_RANGE"};
    std::copy_if(kNewFileOrder.begin(), kNewFileOrder.end(), std::back_inserter(expected),
                 [](const std::string& n) { return n != "PORT_NUMBER" && n != "LATERAL_RANGE"; });
    EXPECT_EQ(fileNames(), expected);
    EXPECT_EQ(fileValue("MAX_LIVE"), "-1");

    const std::vector<std::string> lines = logLines();
    const auto at = std::find(lines.begin(), lines.end(), kOpeningBanner);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), fmt::format("from \"{}\"", g_parametersXmlPath));
    EXPECT_THAT(lines, Contains("PORT_NUMBER=4000"));
    EXPECT_THAT(lines, Contains("LATERAL_RANGE=25"));
    EXPECT_THAT(lines, Contains(kClosingBanner));
}

// A file that loads but has no "parameters" element: every setting takes its default, and nothing is
// added, since a missing setting goes only into that element.
TEST_F(SettingsFile, FileWithoutParametersElementGetsNothingAdded) {
    writeSettings("<?xml version=\"1.0\"?>\n<other/>\n");
    LATERAL_RANGE.set(77);
    read();
    EXPECT_EQ(LATERAL_RANGE.value(), 40);
    EXPECT_TRUE(fileElements().empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file().c_str()));
    EXPECT_TRUE(doc.child("other"));
    EXPECT_THAT(logLines(), Contains(fmt::format("from \"{}\"", g_parametersXmlPath)));
}

struct BoolCase {
    const char* name;
    const char* element;  // the value part of the element
    bool expected;
};

class BoolReading : public SettingsFile, public ::testing::WithParamInterface<BoolCase> {};

// Both a setting that defaults to false and one that defaults to true, so a default cannot pass for a read.
TEST_P(BoolReading, FirstCharacterDecides) {
    // The {0} is used twice, so both elements get the same value text.
    writeElements(
        fmt::format(R"(<parameter name="AEROWINX" {0}/><parameter name="LOG" {0}/>)", GetParam().element));
    test::ControlViewRecorder view;
    gf_setControlView(&view);
    test::setAllControlsExist(true);
    read();
    EXPECT_EQ(AEROWINX.value(), GetParam().expected);
    EXPECT_EQ(LOG.value(), GetParam().expected);
    // The controls must follow the settings: the recorder notes a check as "check", the control
    // number and 1 or 0.
    const int mark = GetParam().expected ? 1 : 0;
    EXPECT_THAT(view.calls(), Contains(fmt::format("check 32775 {}", mark)));
    EXPECT_THAT(view.calls(), Contains(fmt::format("check 32779 {}", mark)));
}

// "yes", "TRUE" and "1" are true; "no", "false", "0", an empty value and an absent attribute are
// false. An element without a value is therefore not the same as a missing element: LOG becomes
// false here, but would take its default, true, if the element were not there.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoolReading,
    ::testing::Values(BoolCase{"yes", R"(value="yes")", true}, BoolCase{"TRUE", R"(value="TRUE")", true},
                      BoolCase{"one", R"(value="1")", true}, BoolCase{"no", R"(value="no")", false},
                      BoolCase{"false", R"(value="false")", false}, BoolCase{"zero", R"(value="0")", false},
                      BoolCase{"empty", R"(value="")", false}, BoolCase{"noValueAttribute", "", false}),
    test::CaseName{});

struct IntCase {
    const char* name;
    const char* element;  // the value part of the element
    int expected;
};

class IntReading : public SettingsFile, public ::testing::WithParamInterface<IntCase> {};

// The setting and its control get the clamped number, while the element keeps the text the user
// wrote. With "500" the setting is 100 and the file still says 500 after the read.
TEST_P(IntReading, IsClampedInMemoryWhileTheFileKeepsItsText) {
    const std::string element = fmt::format(R"(<parameter name="LATERAL_RANGE" {}/>)", GetParam().element);
    writeElements(element);
    test::ControlViewRecorder view;
    gf_setControlView(&view);
    test::setAllControlsExist(true);
    read();
    EXPECT_EQ(LATERAL_RANGE.value(), GetParam().expected);
    EXPECT_THAT(view.calls(), Contains(fmt::format("text 32818 {}", GetParam().expected)));
    // The element is parsed on its own to get the text the file should still hold, with an absent
    // attribute again as an empty optional.
    pugi::xml_document written;
    ASSERT_TRUE(written.load_string(element.c_str()));
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // found.
    ASSERT_FALSE(fileElements().empty());
    EXPECT_EQ(fileElements().front().value,
              written.first_child().attribute("value")
                  ? std::optional<std::string>(written.first_child().attribute("value").as_string())
                  : std::nullopt);
}

// The range is 2 to 100: 500 and 99999999999 end at 100, -5 at 2. Text that is no number and an
// absent attribute also end at 2, not at the default 40, which is kept for a missing element.
// Hexadecimal is understood, so 0x20 gives 32, and a leading blank is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntReading,
    ::testing::Values(IntCase{"inRange", R"(value="25")", 25}, IntCase{"aboveMax", R"(value="500")", 100},
                      IntCase{"hex", R"(value="0x20")", 32}, IntCase{"letters", R"(value="abc")", 2},
                      IntCase{"belowMin", R"(value="-5")", 2}, IntCase{"leadingBlank", R"(value=" 30")", 30},
                      IntCase{"beyondInt32", R"(value="99999999999")", 100},
                      IntCase{"noValueAttribute", "", 2}),
    test::CaseName{});

TEST_F(SettingsFile, EmptyFolderElementIsRemovedOnce) {
    writeElements(R"(<parameter name="lfolder3" value=""/><parameter name="lfolder4" value="D:\liv"/>)"
                  R"(<parameter name="afolder0"/>)");
    read();
    EXPECT_EQ(lfolder3.value(), "");
    EXPECT_EQ(lfolder4.value(), "D:\\liv");
    // Of the three folder elements only the one with a value stays. An empty value and an absent
    // one are both removed, and the settings missing from the file are added behind it.
    std::vector<std::string> expected{"lfolder4"};
    expected.insert(expected.end(), kNewFileOrder.begin(), kNewFileOrder.end());
    EXPECT_EQ(fileNames(), expected);
    std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Parameter lfolder3 removed"), 1);
    EXPECT_THAT(lines, Contains("Parameter afolder0 removed"));
    EXPECT_THAT(lines, Contains("lfolder4=D:\\liv"));
    EXPECT_THAT(lines, Not(Contains("lfolder3=")));

    // logLines() has closed the log, so it is opened again. The first read took the empty elements
    // out of the file, so the second has none to remove and must not report any. The check also
    // relies on the new log not holding the lines of the old one.
    gf_startLog();  // the next start
    read();
    lines = logLines();
    EXPECT_THAT(lines, Not(Contains("Parameter lfolder3 removed")));
    EXPECT_EQ(fileValue("lfolder4"), "D:\\liv");
}

TEST_F(SettingsFile, FirstOfTwoElementsIsReadAndSaved) {
    writeElements(R"(<parameter name="MAX_LIVE" value="7"/><parameter name="MAX_LIVE" value="9"/>)");
    read();
    EXPECT_EQ(MAX_LIVE.value(), 7);
    MAX_LIVE.set(11);
    MAX_LIVE.save();
    const std::vector<Element> elements = fileElements();
    // Reading and saving agree on the first element of that name. If the save changed the second
    // one, the next start would read 7 again and the change would be lost. The duplicate is left
    // as it is.
    EXPECT_EQ(elements.at(0), (Element{"MAX_LIVE", "11"}));
    EXPECT_EQ(elements.at(1), (Element{"MAX_LIVE", "9"}));
}

// ---- Single saves ----

struct SaveCase {
    const char* name;
    std::optional<std::string> content;  // empty: no file
    std::vector<Element> expected;
};

class SingleSave : public SettingsFile, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SingleSave, ChangesOnlyItsOwnElement) {
    if (GetParam().content) {
        writeSettings(*GetParam().content);
    }
    MAX_LIVE.set(12);
    MAX_LIVE.save();
    // Compares number, order and values, so an element that was added, moved or changed by the way
    // fails the test as well.
    EXPECT_THAT(fileElements(), ElementsAreArray(GetParam().expected));
    EXPECT_THAT(logLines(), Contains("MAX_LIVE=12"));
}

// A single save adds no other settings: with a missing or malformed file the result holds MAX_LIVE
// alone, and the next full read has to add the rest. With no parameters element in the file the
// save creates one, whereas a full read adds nothing there.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleSave,
    ::testing::Values(
        SaveCase{"missingFile", std::nullopt, {{"MAX_LIVE", "12"}}},
        SaveCase{"malformedFile", "<parameters><parameter", {{"MAX_LIVE", "12"}}},
        SaveCase{"noParametersElement", "<other/>", {{"MAX_LIVE", "12"}}},
        SaveCase{"elementPresent",
                 R"(<parameters><parameter name="LOG" value="false"/><parameter name="MAX_LIVE" value="3"/>)"
                 R"(<parameter name="RANDOM" value="false"/></parameters>)",
                 {{"LOG", "false"}, {"MAX_LIVE", "12"}, {"RANDOM", "false"}}},
        SaveCase{"elementMissing",
                 R"(<parameters><parameter name="LOG" value="false"/></parameters>)",
                 {{"LOG", "false"}, {"MAX_LIVE", "12"}}},
        // Without a value attribute the change would be lost at the next start.
        SaveCase{"noValueAttribute",
                 R"(<parameters><parameter name="MAX_LIVE"/></parameters>)",
                 {{"MAX_LIVE", "12"}}}),
    test::CaseName{});

struct SaveKindCase {
    const char* name;
    // Changes a setting and saves it. A function, because the kinds are saved by different calls:
    // gf_saveBoolParameter, save() and setAndSave().
    std::function<void()> save;
    Element expected;
};

class SaveKind : public SettingsFile, public ::testing::WithParamInterface<SaveKindCase> {};

TEST_P(SaveKind, WritesTheValueText) {
    GetParam().save();
    // There is no file before the save, so the saved element must be the only one.
    EXPECT_THAT(fileElements(), ElementsAre(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveKind,
                         ::testing::Values(SaveKindCase{"bool",
                                                        [] {
                                                            SCAN_AIRPORTS.set(false);
                                                            gf_saveBoolParameter(SCAN_AIRPORTS);
                                                        },
                                                        {"SCAN_AIRPORTS", "false"}},
                                           SaveKindCase{"string",
                                                        [] {
                                                            // Characters that XML has to escape in an attribute.
                                                            // The file is parsed again for the check, so the
                                                            // text must come back unchanged.
                                                            BLOCK_CALLSIGN.set("A<B&\"C");
                                                            BLOCK_CALLSIGN.save();
                                                        },
                                                        {"BLOCK_CALLSIGN", "A<B&\"C"}},
                                           SaveKindCase{"setAndSave",
                                                        [] { SIM_INSTALL_PATH.setAndSave("D:\\P3D v5"); },
                                                        {"SIM_INSTALL_PATH", "D:\\P3D v5"}}),
                         test::CaseName{});

TEST_F(SettingsFile, ReadAfterASingleSaveOnMissingFileAddsTheRest) {
    PORT_NUMBER.setAndSave("4000");
    // Differs from the saved text, so the 4000 expected below can only come from the file.
    PORT_NUMBER.set("1");
    read();
    EXPECT_EQ(PORT_NUMBER.value(), "4000");
    std::vector<std::string> expected{"PORT_NUMBER"};
    std::copy_if(kNewFileOrder.begin(), kNewFileOrder.end(), std::back_inserter(expected),
                 [](const std::string& n) { return n != "PORT_NUMBER"; });
    EXPECT_EQ(fileNames(), expected);
}

TEST_F(SettingsFile, FailedSingleSaveIsLoggedAndTheValueStays) {
    // A file where the folder should be, so the save cannot create its file.
    test::writeFile(file().parent_path(), "");
    MAX_LIVE.set(12);
    MAX_LIVE.save();
    // The new value holds for this run even though it did not reach the disk.
    EXPECT_EQ(MAX_LIVE.value(), 12);
    EXPECT_THAT(logLines(), Contains("saving xml did not work?"));
}

// Saves from several threads are whole load-change-save steps: none overwrites another's change, and the
// file is complete at every moment.
TEST_F(SettingsFile, ConcurrentSavesKeepEveryValue) {
    // Puts a complete file in place first, so the threads change existing elements and the reader
    // has a file to load from its first round.
    read();
    constexpr int kRounds = 200;
    std::atomic<bool> saving{true};
    std::atomic<int> unreadable{0};
    // Loads the file over and over while the others save. A load that finds it missing or half
    // written is counted.
    std::thread reader([&] {
        while (saving.load()) {
            pugi::xml_document doc;
            if (!doc.load_file(file().c_str())) {
                ++unreadable;
            }
        }
    });
    // Each of the three saving threads changes a setting of its own, so the final values are known
    // however the saves interleave: 200, 20200 and false. A save that wrote back an older copy of
    // the file would put another thread's setting back to an earlier value.
    std::thread ints([] {
        for (int i = 1; i <= kRounds; ++i) {
            LAST_EPOCH_TIME.set(i);
            LAST_EPOCH_TIME.save();
        }
    });
    std::thread strings([] {
        for (int i = 1; i <= kRounds; ++i) {
            PORT_NUMBER.setAndSave(fmt::format("{}", 20000 + i));
        }
    });
    std::thread bools([] {
        for (int i = 1; i <= kRounds; ++i) {
            // True in odd rounds and false in even ones, so the last round, 200, leaves false.
            WEEK.set(i % 2 == 1);
            gf_saveBoolParameter(WEEK);
        }
    });
    ints.join();
    strings.join();
    bools.join();
    // The reader is stopped only after the saving threads have ended, so it runs alongside them to
    // their last save.
    saving.store(false);
    reader.join();

    // Under Wine a file replaced over another is missing for a moment (it is removed, then the new one
    // renamed); Windows and Linux replace it in one step.
    if (!test::underWine()) {
        EXPECT_EQ(unreadable.load(), 0);
    }
    EXPECT_EQ(fileValue("LAST_EPOCH_TIME"), fmt::format("{}", kRounds));
    EXPECT_EQ(fileValue("PORT_NUMBER"), fmt::format("{}", 20000 + kRounds));
    EXPECT_EQ(fileValue("WEEK"), "false");
    // No element was lost, doubled or moved by the 600 saves.
    EXPECT_EQ(fileNames(), kNewFileOrder);
}

}  // namespace
}  // namespace orv
