/*
 * Checks what the main window's panel paints for a given program state. Each case makes the
 * window, sets the shared panel values or settings, paints once and compares the drawing
 * operations as text, each with its place, colour and wording. The panel reads its state from
 * globals, so the functions that arrange a state simply write to them and can build on each other.
 * Two further tests cover text that cannot be drawn and the areas that a change marks for
 * repainting.
 */
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/panel.h"
#include "core/shell.h"
#include "core/version.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Paints at once and turns each operation into a line of text. An expectation can then be written
// as a plain string, and a failure shows readable lines.
std::vector<std::string> paintedLines(ui::HeadlessBackend& window) {
    std::vector<std::string> lines;
    for (const ui::DrawOp& op : window.paintNow()) {
        lines.push_back(ui::describe(op));
    }
    return lines;
}

// A state and its effect on the picture. The lines in notDrawn are compared in full, so such a
// line counts as absent even if the same text is painted in another colour.
struct PanelCase {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> drawn;
    std::vector<std::string> notDrawn;
};

// Adds the case to the window fixture, which supplies the headless window.
class PanelTest : public WindowTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelTest, DrawsTheStateWithItsTextsColoursAndPlaces) {
    const PanelCase& c = GetParam();
    createWindow();
    c.arrange();
    const std::vector<std::string> lines = paintedLines(m_window);
    // Other lines may be painted too, and the order is not checked. A case therefore lists only
    // what its state decides, and a new label does not break the existing cases.
    EXPECT_THAT(lines, IsSupersetOf(c.drawn));
    for (const std::string& absent : c.notDrawn) {
        EXPECT_THAT(lines, Not(Contains(absent)));
    }
}

// Leaves everything as the fixture set it up, for the case that looks at the panel without a
// connection.
void nothing() {}

// A running flight with active RealTraffic. The numbers all differ, so a value painted under the
// wrong label is noticed, and the Ü in the title shows that text beyond ASCII gets through.
void connected() {
    MainWindow& w = g_mainWindow;
    w.simConnected = true;
    w.flightRunning = true;
    w.userAircraftTitle.set("Boeing 737-800 Ünited");
    // With the flight running, it is the unknown model that makes the title yellow.
    w.userModelKnown = false;
    w.simulatorText.set("Prepar3D v5.4");
    w.userStandText.set("B12");
    w.rtIdle = false;
    w.rtConnected = true;
    w.rtEditionText.set("RealTraffic Professional");
    // The two states differ on purpose: 1 paints the traffic label green, 2 paints the weather
    // label yellow.
    w.trafficState = 1;
    w.weatherState = 2;
    w.qnhValue = 1013;
    w.liveInSim = 7;
    w.liveryCount = 1234;
    w.simaddonFileCount = 5;
    // An unfinished scan keeps the count of 5 yellow, although a number is already known.
    w.simaddonScanComplete = false;
    w.thirdpartyFileCount = 3;
}

// Leaves standsLoaded alone, so the airport's code is painted yellow and the details of its stands
// are left out.
void parkAirportWithoutStands() {
    g_parkAirport.set({.icao = "EHAM", .iata = "AMS", .position = {52.3, 4.76}, .elevationFt = -11.0});
    g_mainWindow.parkAirportName.set("Schiphol");
}

// Builds on the state without stands and adds the values that appear once they are loaded. Both
// averages are floats but are painted without needless decimals: 2.5F as 2.5 and 3.0F as 3.
void parkAirportLoaded() {
    parkAirportWithoutStands();
    MainWindow& w = g_mainWindow;
    w.standsLoaded = true;
    w.parkAirportPublisher.set("Maker");
    // Adds the "(h)" after the publisher's name.
    w.handmadeFile = true;
    g_parkAirportTrafficWeek = 12;
    w.parkAirportQuality.set("80/45");
    g_reservedStand.set("D7");
    w.standUpdates = 5;
    w.standCount = 120;
    w.parkedLive = 3;
    w.liveAverageFit = 2.5F;
    w.maxPark = 40;
    w.maxParkPercent = 30;
    w.parkedStatic = 38;
    w.staticAverageFit = 3.0F;
}

// Built from the program's own version, so a new version number needs no change in the
// expectations.
const std::string kVersionLine =
    fmt::format("text (3,7) #32CD32 \"Version {}\"", g_programVersion.toString());

// The five fills of the first case are the strips from top to bottom, each starting where the
// previous one ends: 0, 28, 112, 392, 448 and finally 476. The bar beside the simulator's lines is
// red without a connection, yellow when connected without a flight and green with one. The bar for
// RealTraffic is black unless it is connected and not idle.
INSTANTIATE_TEST_SUITE_P(
    States, PanelTest,
    ::testing::Values(
        PanelCase{"NothingConnected",
                  nothing,
                  {"fill (0,0)-(880,28) #000000",
                   "fill (0,28)-(880,112) #000000",
                   "fill (0,112)-(880,392) #99CCFF",
                   "fill (0,392)-(880,448) #000000",
                   "fill (0,448)-(880,476) #32CD32",
                   "line (0,28) (880,28) #FFFFFF",
                   "line (0,392) (880,392) #FFFFFF",
                   "line (0,168) (642,168) #000000",
                   "line (642,140) (642,308) #000000",
                   "line (425,29) (425,112) #000000",
                   kVersionLine,
                   "text (390,7) #32CD32 \"Velmora_P3D\"",
                   "fill (397,30)-(425,112) #FF0000",
                   "text (398,63) #000000 \"Sim\"",
                   "fill (425,30)-(453,112) #000000",
                   "text (430,63) #000000 \"RT\"",
                   "text (5,91) #FF0000 \"# liveries: ...\"",
                   "text (141,91) #FFFF00 \"# simaddon: ...\"",
                   "text (278,91) #FFFF00 \"# thirdp: ...\"",
                   "text (25,147) #FFFF00 \"Scan for liveries\"",
                   "text (672,147) #000000 \"Log\"",
                   "text (768,203) #000000 \"GUID changes\"",
                   "text (5,315) #000000 \"Airport parking\"",
                   "text (217,315) #A0A0A0 \"generic max park:\"",
                   "text (430,231) #000000 \"ah:\"",
                   "text (672,315) #A0A0A0 \"Straight push backs only\"",
                   "text (343,203) #000000 \"Light aircraft\""},
                  {"fill (0,448)-(880,476) #FF0000", "text (458,63) #32CD32 \"Weather\""}},
        PanelCase{"Connected",
                  connected,
                  {"fill (397,30)-(425,112) #32CD32", "text (5,35) #32CD32 \"Prepar3D v5.4, user stand B12\"",
                   "text (5,63) #FFFF00 \"Boeing 737-800 Ünited\"", "fill (425,30)-(453,112) #32CD32",
                   "text (458,35) #32CD32 \"RealTraffic Professional\"", "text (458,63) #FFFF00 \"Weather\"",
                   "text (458,91) #32CD32 \"Traffic\"", "text (642,63) #32CD32 \"qnh: 1013\"",
                   "text (642,91) #32CD32 \"live:   7\"", "text (5,91) #32CD32 \"# liveries: 1234\"",
                   "text (141,91) #FFFF00 \"# simaddon: 5\"", "text (278,91) #32CD32 \"# thirdp: 3\""},
                  {}},
        PanelCase{"SimWithoutFlightAndIdleRealTraffic",
                  [] {
                      // Starts from the connected state and changes just four values, so the
                      // differences from the previous case come from these alone.
                      connected();
                      g_mainWindow.flightRunning = false;
                      // The model is known now, yet the title is still expected in yellow: the
                      // flight that is not running is enough for that.
                      g_mainWindow.userModelKnown = true;
                      // Idling turns only the bar black; the name of the edition stays green.
                      g_mainWindow.rtIdle = true;
                      g_mainWindow.trafficState = 3;
                  },
                  {"fill (397,30)-(425,112) #FFFF00", "text (5,63) #FFFF00 \"Boeing 737-800 Ünited\"",
                   "fill (425,30)-(453,112) #000000", "text (458,35) #32CD32 \"RealTraffic Professional\""},
                  {"text (458,91) #32CD32 \"Traffic\"", "text (642,91) #32CD32 \"live:   7\""}},
        PanelCase{
            "ErrorLine",
            [] {
                // The status comes first and the error second. Only the error is painted, on a red
                // strip, which shows that it takes the place of the status.
                gf_showStatus("a status", false);
                gf_showError("81: too many refused liveries");
            },
            {"fill (0,448)-(880,476) #FF0000", "text (3,455) #FFFF00 \"81: too many refused liveries\""},
            {"text (3,455) #FFFF00 \"a status\""}},
        PanelCase{"StatusLine",
                  [] { gf_showStatus("Wait for RealTraffic", false); },
                  {"text (3,455) #FFFF00 \"Wait for RealTraffic\""},
                  {}},
        PanelCase{"ExpiredStatus",
                  [] {
                      gf_showStatus("Wait for RealTraffic", false);
                      // After 26 calls the text must be gone and the strip plain green again. The
                      // case does not pin down at which call it disappears.
                      for (int i = 0; i < 26; ++i) {
                          lf_expireStatus();
                      }
                  },
                  {"fill (0,448)-(880,476) #32CD32"},
                  {"text (3,455) #FFFF00 \"Wait for RealTraffic\""}},
        PanelCase{
            "ParkAirportWithoutStands",
            parkAirportWithoutStands,
            {"text (5,399) #FFFF00 \"EHAM (AMS)\""},
            {"text (85,399) #32CD32 \" Schiphol, , wk=0\"", "text (708,427) #32CD32 \"no max park live\""}},
        PanelCase{
            "ParkAirportLoaded",
            parkAirportLoaded,
            {"text (5,399) #32CD32 \"EHAM (AMS)\"", "text (85,399) #32CD32 \" Schiphol, Maker (h), wk=12\"",
             "text (430,399) #32CD32 \"qf: 80/45\"", "text (571,399) #FF0000 \"reserved stand: D7\"",
             "text (748,399) #32CD32 \"# updates:    5\"", "text (5,427) #32CD32 \"# stands: 120\"",
             "text (111,427) #32CD32 \"parked live:   3\"", "text (249,427) #32CD32 \"average fit: 2.5\"",
             "text (430,427) #32CD32 \"parked static:  38\"", "text (571,427) #32CD32 \"average fit: 3\"",
             "text (708,427) #32CD32 \"max park:  40 (=30 %)\""},
            {"text (370,399) #32CD32 \"*S*\""}},
        PanelCase{
            "SettingsThatColourTheirLabels",
            [] {
                // Each setting moves one label away from its colour in the unconnected case. "Scan
                // for liveries" goes from yellow to black when switched off, "GUID changes" from
                // black to yellow, and "ah:" from black to grey once AUTO_RANGE is off.
                AEROWINX.set(true);
                GUID_CHANGES.set(false);
                SCAN_LIVERIES.set(false);
                MAX_LIVE.set(50);
                AUTO_RANGE.set(false);
                // Disables the setting instead of changing its value, and that is what greys its
                // label.
                HELICOPTERS.setEnabled(false);
                // One airport, so that the singular form of the text is covered.
                g_tbloCount = 1;
                // Locking the controls also changes the wording of the label, from "Airport
                // parking" to "Airport parking active".
                gf_lockParkingControls();
            },
            {"text (672,203) #FFFF00 \"Aerowinx\"", "text (768,203) #FFFF00 \"GUID changes\"",
             "text (25,147) #000000 \"Scan for liveries\"", "text (536,315) #FFFF00 \"max live:\"",
             "text (430,231) #A0A0A0 \"ah:\"", "text (510,231) #A0A0A0 \"ft\"",
             "text (450,203) #A0A0A0 \"Helicopters\"", "text (5,315) #FFFF00 \"Airport parking active\"",
             "text (323,175) #FFFF00 \"1 airport in TBLO folder\""},
            {}},
        PanelCase{"RenewalMinutes",
                  [] {
                      g_parkAirportLoaded = true;
                      // Set by hand, because no main loop runs here to work out the minutes.
                      g_mainWindow.minutesToRenewal = 7;
                  },
                  {"text (5,343) #000000 \"(next in 7 min)\""},
                  {}}),
    CaseName{});

// The byte 0xff cannot occur in UTF-8, so the title cannot be converted. The painting must get
// through this without a line at the title's place, and the log must name the text that was left
// out.
TEST_F(WindowTest, TextThatIsNoUtf8IsNotDrawnButLogged) {
    createWindow();
    g_mainWindow.simConnected = true;
    g_mainWindow.userAircraftTitle.set("bad \xff title");
    const std::vector<std::string> lines = paintedLines(m_window);
    for (const std::string& line : lines) {
        EXPECT_THAT(line, Not(::testing::StartsWith("text (5,63)")));
    }
    bool logged = false;
    for (const std::string& line : logLines()) {
        // Only the beginning is compared, because the rest of the line is the wording of the
        // exception.
        logged = logged || line.starts_with("bad \xff title conversion exception ");
    }
    EXPECT_TRUE(logged);
}

TEST_F(WindowTest, PanelValuesAskForARepaintOfTheirStrip) {
    createWindow();
    // Making the window may already have marked areas for repainting. They are cleared so that the
    // list holds only what the next two calls add.
    m_window.clearInvalidatedAreas();
    gf_showStatus("x", false);
    gf_repaintStrip(PanelStrip::park);
    // Exactly two rectangles in the order of the calls, the status strip and then the park strip.
    // Showing a status marks its own strip without a separate call, and neither call marks more
    // than one strip.
    EXPECT_EQ(m_window.invalidatedAreas(), (std::vector<ui::Rect>{{0, 448, 880, 476}, {0, 392, 880, 448}}));
}

}  // namespace
}  // namespace orv::test
