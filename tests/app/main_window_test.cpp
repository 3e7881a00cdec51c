/*
 * Checks the main window from its creation to the end of its message loop, on a headless window
 * that the tests move, close and post messages to. Settings are written to the parameter file
 * before the window is made, since the creation reads them, and are read back from the file
 * afterwards. Most tests run the message loop on their own thread after posting what will end it.
 * Where initInstance blocks in the loop, a second thread acts as the user and posts the final
 * message.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/controls.h"
#include "app/entry.h"
#include "app/run.h"
#include "support/case_name.h"
#include "support/wait.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

using MainWindowTest = WindowTest;

// The rectangles are left, top, right, bottom: 400 to 1280 is 880 wide and 20 to 496 is 476 high,
// which is where the status strip ends. The first, second and last controls are compared by
// position in the list, so a change in the order of creation fails here.
TEST_F(MainWindowTest, MakesTheWindowAndItsControlsInLayoutOrder) {
    createWindow();
    EXPECT_EQ(m_window.title(), "Velmora_P3D");
    // The client area is the five strips, no more: the frame is the window manager's.
    EXPECT_EQ(m_window.windowRect(), (ui::Rect{400, 20, 1280, 496}));
    EXPECT_EQ(m_window.windowRect().height(), gf_stripRect(PanelStrip::status).bottom);

    const std::vector<ui::ControlState> controls = m_window.controls();
    // Stops the test if the number is wrong, because the list is indexed below. The counts by kind
    // must add up to it: 24 + 12 + 3 = 39.
    ASSERT_EQ(controls.size(), 39U);
    int checkBoxes = 0;
    int edits = 0;
    int buttons = 0;
    for (const ui::ControlState& c : controls) {
        checkBoxes += c.kind == ui::ControlKind::checkBox ? 1 : 0;
        edits += c.kind == ui::ControlKind::edit ? 1 : 0;
        buttons += c.kind == ui::ControlKind::button ? 1 : 0;
        // Check boxes come enabled, edit fields and buttons disabled.
        EXPECT_EQ(c.enabled, c.kind == ui::ControlKind::checkBox) << c.id;
    }
    EXPECT_EQ(checkBoxes, 24);
    EXPECT_EQ(edits, 12);
    EXPECT_EQ(buttons, 3);

    // Compares the complete state, so a changed default of a field also shows, not just a moved
    // rectangle.
    EXPECT_EQ(controls.front(), (ui::ControlState{.id = 32788,
                                                  .kind = ui::ControlKind::edit,
                                                  .rect = {111, 119, 1311, 135},
                                                  .enabled = false,
                                                  .checked = false,
                                                  .text = {}}));
    EXPECT_EQ(controls[1], (ui::ControlState{.id = 32797,
                                             .kind = ui::ControlKind::checkBox,
                                             .rect = {5, 149, 17, 161},
                                             .enabled = true,
                                             .checked = true,
                                             .text = {}}));
    EXPECT_EQ(m_window.control(32829)->rect, (ui::Rect{323, 257, 393, 277}));
    EXPECT_EQ(m_window.control(32829)->text, "Unblock");
    EXPECT_EQ(controls.back().text, "Flush static");
    EXPECT_EQ(m_window.control(32855)->rect, (ui::Rect{566, 371, 590, 387}));  // MAX_FIT_FL
    EXPECT_FALSE(m_window.hasControl(MAX_FIT.controlId()));                    // shown through MAX_FIT_FL
    EXPECT_FALSE(m_window.control(COLLISION_LIVE_PARKED_GND.controlId())->checked);
}

// One stored position and what becomes of it on the screen and in the file. An xAfter or yAfter
// without a value means that the parameter is not in the file at all.
struct PositionCase {
    std::string name;
    std::string storedX;  // empty: no file at all
    std::string storedY;
    ui::Point windowAt;
    std::optional<std::string> xAfter;
    std::optional<std::string> yAfter;
};

// Adds the case to the window fixture, whose set-up and file helpers the test uses.
class WindowPositionTest : public WindowTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(WindowPositionTest, StoredPositionAtABoundFallsBackToTheDefault) {
    const PositionCase& c = GetParam();
    // storedX alone decides whether a file is written, so a case cannot leave out just one of the
    // two values.
    if (!c.storedX.empty()) {
        storeParameters(R"(<parameter name="MAIN_WINDOW_X" value=")" + c.storedX +
                        R"("/><parameter name="MAIN_WINDOW_Y" value=")" + c.storedY + R"("/>)");
    }
    createWindow();
    EXPECT_EQ(m_window.windowRect().left, c.windowAt.x);
    EXPECT_EQ(m_window.windowRect().top, c.windowAt.y);
    EXPECT_EQ(stored("MAIN_WINDOW_X"), c.xAfter);
    EXPECT_EQ(stored("MAIN_WINDOW_Y"), c.yAfter);
}

// The limits themselves do not count as inside: -30000 and 30000 both give the default, 400 for x
// and 20 for y. 99999 is read as 30000 and so falls back too. Each axis is judged alone, so -500
// stays while a y of 30000 becomes 20. A replaced value is written back to the file; without a
// file none is created.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPositionTest,
    ::testing::Values(PositionCase{"LowerBoundOfX", "-30000", "50", {400, 50}, "400", "50"},
                      PositionCase{"UpperBoundOfX", "30000", "50", {400, 50}, "400", "50"},
                      PositionCase{
                          "BeyondTheRangeReadsAsTheBound", "99999", "-99999", {400, 20}, "400", "20"},
                      PositionCase{"InsideTheRangeStays", "-500", "30000", {-500, 20}, "-500", "20"},
                      PositionCase{"NoFileGivesTheDefaultsAndWritesNothing", "", "", {400, 20}, {}, {}}),
    CaseName{});

// The text breaks off inside an element. The byte-for-byte comparison at the end shows that the
// defaults in use do not overwrite a file that could not be read.
TEST_F(MainWindowTest, UnreadableSettingsFileGivesTheDefaultsAndIsLeftAlone) {
    std::filesystem::create_directories(g_appDataFolder);
    writeFile(g_parametersXmlPath, "<parameters><parameter name=");
    createWindow();
    EXPECT_EQ(m_window.windowRect().left, 400);
    EXPECT_EQ(m_window.windowRect().top, 20);
    EXPECT_EQ(readFile(g_parametersXmlPath), "<parameters><parameter name=");
}

struct EndPositionCase {
    std::string name;
    ui::Point movedTo;
    std::string xAfter;
    std::string yAfter;
};

class WindowEndPositionTest : public WindowTest, public ::testing::WithParamInterface<EndPositionCase> {};

// The final message is posted before the loop starts, so the loop finds it at once and no second
// thread is needed. The position is stored beforehand, which gives a rejected coordinate a
// previous value to keep.
TEST_P(WindowEndPositionTest, FinalMessageSavesThePositionClosesTheLogAndEndsTheLoop) {
    const EndPositionCase& c = GetParam();
    storeParameters(
        R"(<parameter name="MAIN_WINDOW_X" value="300"/><parameter name="MAIN_WINDOW_Y" value="40"/>)");
    createWindow();
    m_window.moveWindow(c.movedTo.x, c.movedTo.y);
    m_window.postAppMessage(ui::kFinalQuitMessage);
    EXPECT_EQ(m_window.runMessageLoop(), 0);
    EXPECT_EQ(stored("MAIN_WINDOW_X"), c.xAfter);
    EXPECT_EQ(stored("MAIN_WINDOW_Y"), c.yAfter);
    EXPECT_FALSE(g_logger.isOpen());
    // back() on an empty list would be undefined, so the test stops here if there is no log.
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back().size(), 24U);  // the UTC time of the end
}

// A coordinate out of range leaves only its own axis unchanged: -31000 keeps the stored 300 while
// y becomes 60, and 40000 keeps the stored 40 while x becomes 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowEndPositionTest,
    ::testing::Values(EndPositionCase{"MovedLeftOffTheScreen", {-500, 60}, "-500", "60"},
                      EndPositionCase{"BeyondTheRangeKeepsThePreviousX", {-31000, 60}, "300", "60"},
                      EndPositionCase{"BeyondTheRangeKeepsThePreviousY", {10, 40000}, "10", "40"}),
    CaseName{});

// Pressing close only asks for the exit. The window still exists afterwards, and it takes the
// message loop to bring the exit to its end. The closing text goes to the status line but must not
// appear in the log, which has its own lines for this exit.
TEST_F(MainWindowTest, CloseButtonAsksForTheExitThatEndsTheProgram) {
    createWindow();
    ASSERT_TRUE(m_window.pressClose());
    EXPECT_EQ(statusText(), "Close window button clicked, closing Velmora_P3D ...");
    EXPECT_TRUE(m_window.windowExists());
    EXPECT_EQ(m_window.runMessageLoop(), 0);  // ends on the final message of the exit
    EXPECT_TRUE(g_finalExit.load());
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("Exiting: USER CLOSED SIM"));
    EXPECT_THAT(log, Contains("User closed Velmora_P3D"));
    EXPECT_THAT(log, Not(Contains("Close window button clicked, closing Velmora_P3D ...")));
}

TEST_F(MainWindowTest, InitInstanceCreatesTheSettingsFolderAndStartsTheStartUp) {
    ASSERT_FALSE(std::filesystem::exists(g_appDataFolder));
    const std::string wrongFolder = "41: Velmora_P3D must be run from the Velmora_P3D folder!";
    // initInstance does not return before the message loop ends, so everything that happens in
    // between has to be done from another thread.
    std::thread user([&] {
        ASSERT_TRUE(m_window.waitUntilLoopRunning());
        // The test's working folder has no "docs": the start-up stops at once, the window stays.
        EXPECT_TRUE(eventually([&] { return errorText() == wrongFolder; }));
        // The start-up has to be over before the final message goes out, so that it no longer runs
        // while the window is being ended.
        EXPECT_TRUE(gf_waitForRunEnd(kPatience));
        EXPECT_TRUE(std::filesystem::is_directory(g_appDataFolder));
        m_window.postAppMessage(ui::kFinalQuitMessage);
    });
    EXPECT_EQ(initInstance(m_window), 0);
    // Joined before the log is read, so the checks below see all that the user thread waited for.
    // The failed start-up is logged as an error but is not an exit.
    user.join();
    EXPECT_THAT(logLines(), Contains("Error " + wrongFolder));
    EXPECT_THAT(logLines(), Not(Contains("Exiting: SYSTEM ERROR")));
}

// The result is 0 here as well as after a normal end, so the log line is what tells the two apart.
// The missing settings folder and the null handle show that the function gave up before doing
// anything else.
TEST_F(MainWindowTest, InitInstanceWithoutAWindowLogsAndEndsWithZero) {
    m_window.failNextWindowCreation();
    EXPECT_EQ(initInstance(m_window), 0);
    EXPECT_THAT(logLines(), Contains("initInstance failed"));
    EXPECT_FALSE(std::filesystem::exists(g_appDataFolder));
    EXPECT_EQ(g_mainWindowHandle.load(), nullptr);
}

// Works on a string alone and therefore needs no window fixture.
TEST(WrongFolderMessage, FillsBothFieldsWithTheProduct) {
    EXPECT_EQ(lf_wrongFolderMessage("{} must be run from the {} folder!"),
              "Velmora_P3D must be run from the Velmora_P3D folder!");
}

}  // namespace
}  // namespace orv::test
