/*
 * Clicks the check boxes and buttons of the settings window and checks what follows: the setting's
 * value, the stored parameter, the status text and the flags that ask other code for work. Each
 * test first puts the global settings and flags in place, creates the window and then clicks,
 * because the result depends on state such as a loaded park airport or a first connection. Slow
 * work is not done in the click itself; a request flag is raised for the main loop, and a restart
 * runs on separate threads that the test has to wait for.
 */
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/controls.h"
#include "fleet/services.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;

using ControlsTest = WindowTest;

// The box is held by pointer because the settings are global objects that the click changes in
// place.
struct CheckBoxCase {
    std::string name;
    CheckBoxParameter* box;
    std::string statusAfter;  // the box changes from its default
};

class CheckBoxTest : public WindowTest, public ::testing::WithParamInterface<CheckBoxCase> {};

TEST_P(CheckBoxTest, ClickFlipsTheSettingSavesItAtOnceAndShowsItsNote) {
    const CheckBoxCase& c = GetParam();
    // Before the first connection, switching a scan on restarts the program, so the flag is
    // cleared to keep the click to the setting and its note.
    g_beforeFirstRtConnection = false;
    createWindow();
    // An earlier note makes two outcomes distinguishable: a box that leaves the status alone keeps
    // it, one that clears the status leaves an empty text.
    gf_showStatus("an earlier note", false);
    // The defaults differ from box to box, so the expected value is the opposite of what was there
    // and not a fixed true or false.
    const bool before = c.box->value();
    ASSERT_TRUE(m_window.click(c.box->controlId()));
    EXPECT_EQ(c.box->value(), !before);
    EXPECT_EQ(m_window.isChecked(c.box->controlId()), !before);
    EXPECT_EQ(stored(c.box->name()), before ? "false" : "true");
    EXPECT_EQ(statusText(), c.statusAfter);
}

// Three kinds of result occur: a note of its own, an empty status where the new position has
// nothing to warn about, and the earlier note where the click does not touch the status. PARK_SOFT
// is of the last kind here because no park airport is loaded.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CheckBoxTest,
    ::testing::Values(
        CheckBoxCase{"LogHasNoNote", &LOG, "an earlier note"},
        CheckBoxCase{"LiveriesFromFolders", &LIG_AUTOMATIC,
                     "The liveries defined by your lfolder parameters will be scanned"},
        CheckBoxCase{"Prioritize", &LIG_PRIORITIZE,
                     "Liveries in lower lfolders that are already available will be skipped"},
        CheckBoxCase{"AirportsFromFolders", &AFG_AUTOMATIC,
                     "The airports defined by your afolder parameters will be scanned"},
        CheckBoxCase{"StubOffClears", &SUPPRESS_STUB, ""},
        CheckBoxCase{"LiveParkedOnClears", &COLLISION_LIVE_PARKED_GND, ""},
        CheckBoxCase{"UserGround", &COLLISION_USER_GND,
                     "Be aware, no collision avoidance with user aircraft on the ground"},
        CheckBoxCase{"UserAir", &COLLISION_USER_AIR,
                     "Be aware, no collision avoidance with user aircraft in the air"},
        CheckBoxCase{"Aerowinx", &AEROWINX,
                     "Note: This mode is for Aerowinx PSX users only, please re-start Velmora_P3D"},
        CheckBoxCase{
            "GuidChanges", &GUID_CHANGES,
            "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc.."},
        CheckBoxCase{
            "InitialLoadOnly", &INITIAL_LOAD_ONLY,
            "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes"},
        CheckBoxCase{"ScanLiveriesOffClears", &SCAN_LIVERIES, ""},
        CheckBoxCase{"ParkSoftWithoutParkAirport", &PARK_SOFT, "an earlier note"},
        CheckBoxCase{"LightAircraft", &LIGHT_AIRCRAFT, "an earlier note"}),
    CaseName{});

// Each of the last two aircraft fails one condition: 902 is parked but not yet in the simulator,
// 903 is in the simulator but taxiing. Just 901 may get the event.
TEST_F(ControlsTest, NavLightsReachOnlyTheParkedLiveAircraftInTheSimulator) {
    createWindow();
    for (const auto& [objectId, state, phase] : {std::tuple{901U, StaticState::InSim, kPhaseParked},
                                                 std::tuple{902U, StaticState::CreationQueued, kPhaseParked},
                                                 std::tuple{903U, StaticState::InSim, kPhaseTaxi}}) {
        LiveAircraft& a = g_liveAircraft.emplace_back();
        a.objectId = objectId;
        a.state = static_cast<std::int32_t>(state);
        a.phase = phase;
    }
    const bool before = NAV_LIGHTS_WHILE_PARKED.value();
    ASSERT_TRUE(m_window.click(NAV_LIGHTS_WHILE_PARKED.controlId()));
    std::vector<std::tuple<std::uint32_t, std::int32_t, std::uint32_t>> sent;
    {
        // The event queue is guarded by this mutex, so it is copied and emptied under one lock,
        // and the comparison is made on the copy.
        const std::lock_guard lock(g_simConnectMutex);
        for (const EventCommand& e : g_simEvents) {
            sent.emplace_back(e.objectId, e.eventId, e.data);
        }
        g_simEvents.clear();
    }
    // The data carries the new position of the switch: 0 if the lights were on before the click, 1
    // if they were off.
    EXPECT_THAT(sent, ::testing::ElementsAre(std::tuple{901U, kNavLightsSet, before ? 0U : 1U}));
}

// The setting starts as true, so the clicks store false and then true. One log line for each value
// shows that both changes were written, including the one that switches LOG off.
TEST_F(ControlsTest, ClickingTwiceRestoresTheSettingAndWritesTheFileTwice) {
    createWindow();
    ASSERT_TRUE(m_window.click(LOG.controlId()));
    ASSERT_TRUE(m_window.click(LOG.controlId()));
    EXPECT_TRUE(LOG.value());
    EXPECT_EQ(stored("LOG"), "true");
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "LOG=false"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "LOG=true"), 1);
}

// The first click shows a note and the second has to clear it again, or it would go on claiming
// that the window stays visible.
TEST_F(ControlsTest, StayOnTopPutsTheWindowAboveOthersAndReleasesIt) {
    createWindow();
    ASSERT_TRUE(m_window.click(ALWAYS_ON_TOP.controlId()));
    EXPECT_TRUE(m_window.isTopmost());
    EXPECT_EQ(statusText(), "Velmora_P3D's window will remain visible");
    ASSERT_TRUE(m_window.click(ALWAYS_ON_TOP.controlId()));
    EXPECT_FALSE(m_window.isTopmost());
    EXPECT_EQ(statusText(), "");
}

TEST_F(ControlsTest, ScanSwitchAfterTheFirstConnectionOnlyTellsTheUser) {
    g_beforeFirstRtConnection = false;
    // Switched off beforehand so that the click turns the scan on, which is the direction that has
    // a note.
    SCAN_AIRPORTS.set(false);
    createWindow();
    ASSERT_TRUE(m_window.click(SCAN_AIRPORTS.controlId()));
    EXPECT_EQ(statusText(),
              "Your airports will be scanned at the next start of Velmora_P3D, recommended after you have "
              "add/removed airports");
    EXPECT_FALSE(g_exiting.load());
}

TEST_F(ControlsTest, ScanSwitchBeforeTheFirstConnectionRestartsWithTheSwitchOn) {
    SCAN_LIVERIES.set(false);
    // Set to true so that the reset by the click can be seen: the liveries have to be processed
    // again after the restart.
    g_liveriesProcessed = true;
    createWindow();
    ASSERT_TRUE(m_window.click(SCAN_LIVERIES.controlId()));
    EXPECT_FALSE(g_liveriesProcessed.load());
    // The restart runs on other threads and includes a pause of 2 seconds, so the log and the exit
    // flag can be checked only after these have ended. The 10 seconds are the longest the test
    // waits.
    ASSERT_TRUE(gf_waitForExitThreads(std::chrono::seconds(10)));
    EXPECT_TRUE(SCAN_LIVERIES.value());
    EXPECT_EQ(stored("SCAN_LIVERIES"), "true");
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("Your liveries will be scanned"));
    EXPECT_THAT(log, Contains("Exiting: RESTART_IPP"));
    EXPECT_THAT(log, Contains("Restarting after 2 seconds"));
    EXPECT_FALSE(g_exiting.load());
}

struct RenewalCase {
    std::string name;
    std::int32_t secondCount;
    std::string status;
};

class ParkingRenewalTest : public WindowTest, public ::testing::WithParamInterface<RenewalCase> {};

TEST_P(ParkingRenewalTest, ParkingCheckBoxAnnouncesTheNextFifteenSecondStep) {
    // A parking box asks for a renewal only when a park airport is loaded, so the flag has to be
    // set before the click.
    g_parkAirportLoaded = true;
    g_secondCount = GetParam().secondCount;
    createWindow();
    ASSERT_TRUE(m_window.click(WEEK.controlId()));
    EXPECT_EQ(statusText(), GetParam().status);
    EXPECT_TRUE(g_renewalRequest.load());
    EXPECT_TRUE(g_parkParametersChanged.load());
    EXPECT_EQ(stored("WEEK"), "true");
}

// The wait is 15 minus the remainder of the second count divided by 15. At 37 the remainder is 7,
// which leaves 8 seconds; at 0 and 30 a full 15 seconds remain, not 0. At 14 and 29 a single
// second is left and the text changes to the singular.
INSTANTIATE_TEST_SUITE_P(
    Counts, ParkingRenewalTest,
    ::testing::Values(RenewalCase{"AtZero", 0, "Velmora_P3D will respond in 15 seconds ..."},
                      RenewalCase{"At14", 14, "Velmora_P3D will respond in 1 second ..."},
                      RenewalCase{"At29", 29, "Velmora_P3D will respond in 1 second ..."},
                      RenewalCase{"At30", 30, "Velmora_P3D will respond in 15 seconds ..."},
                      RenewalCase{"At37", 37, "Velmora_P3D will respond in 8 seconds ..."}),
    CaseName{});

// With initial load only no renewal follows, so none is requested or announced and the old note is
// cleared. The change of parameters is still flagged.
TEST_F(ControlsTest, ParkingCheckBoxWithInitialLoadOnlyAsksForNoRenewal) {
    g_parkAirportLoaded = true;
    INITIAL_LOAD_ONLY.set(true);
    createWindow();
    gf_showStatus("an earlier note", false);
    ASSERT_TRUE(m_window.click(PARK_FAKE.controlId()));
    EXPECT_EQ(statusText(), "");
    EXPECT_FALSE(g_renewalRequest.load());
    EXPECT_TRUE(g_parkParametersChanged.load());
}

TEST_F(ControlsTest, ParkingCheckBoxWithoutParkAirportOnlyStoresTheSetting) {
    createWindow();
    ASSERT_TRUE(m_window.click(PARK_SOFT.controlId()));
    // The setting is on by default, so the click stores false. It is saved even though there is no
    // airport to apply it to.
    EXPECT_EQ(stored("PARK_SOFT"), "false");
    EXPECT_FALSE(g_renewalRequest.load());
    EXPECT_FALSE(g_parkParametersChanged.load());
}

TEST_F(ControlsTest, ButtonsAskTheMainLoopForWork) {
    createWindow();
    for (ParameterControl* c :
         std::initializer_list<ParameterControl*>{&UNBLOCK, &RE_READ, &FLUSH_STATIC, &DESTINATION}) {
        // The buttons are enabled by hand because the click is meant to test their action, not the
        // conditions that enable them.
        c->enable();
    }
    ASSERT_TRUE(m_window.click(UNBLOCK.controlId()));
    // No callsign is blocked here, so the button answers with a note and raises no request.
    EXPECT_EQ(statusText(), "Nothing to block or unblock...");
    EXPECT_FALSE(g_blockRequest.load());

    ASSERT_TRUE(m_window.click(RE_READ.controlId()));
    EXPECT_TRUE(g_rereadRequest.load());
    // Reading again disables its own button and the destination as well, while the flush button
    // stays usable for the next step.
    EXPECT_FALSE(m_window.isEnabled(RE_READ.controlId()));
    EXPECT_FALSE(m_window.isEnabled(DESTINATION.controlId()));

    ASSERT_TRUE(m_window.click(FLUSH_STATIC.controlId()));
    EXPECT_EQ(statusText(), "All static parked aircraft will be removed ...");
    EXPECT_TRUE(g_flushStaticRequest.load());
    EXPECT_FALSE(m_window.isEnabled(FLUSH_STATIC.controlId()));
}

// Releasing empties the callsign in memory and in the store, so the block does not come back at
// the next start. The note still names KLM1234, so the old value has to be read before it is
// cleared.
TEST_F(ControlsTest, UnblockButtonReleasesTheBlockedCallsign) {
    BLOCK_CALLSIGN.set("KLM1234");
    createWindow();
    UNBLOCK.enable();
    ASSERT_TRUE(m_window.click(UNBLOCK.controlId()));
    EXPECT_EQ(BLOCK_CALLSIGN.value(), "");
    EXPECT_EQ(stored("BLOCK_CALLSIGN"), "");
    EXPECT_EQ(statusText(), "no more blocking of live aircraft \"KLM1234\"");
    EXPECT_TRUE(g_blockRequest.load());
    EXPECT_FALSE(m_window.isEnabled(UNBLOCK.controlId()));
}

TEST_F(ControlsTest, AutoRangeOffGivesBackTheRadiusKeptWhenItWasSwitchedOn) {
    AUTO_RANGE.set(false);
    LATERAL_RANGE.set(25);
    createWindow();
    ASSERT_TRUE(m_window.click(AUTO_RANGE.controlId()));
    EXPECT_FALSE(m_window.isEnabled(LATERAL_RANGE.controlId()));
    EXPECT_TRUE(m_window.isEnabled(AUTO_RANGE_ABOVE_HEIGHT.controlId()));
    // The user's radius is put aside at the moment of switching on, before the automatic one can
    // overwrite it.
    EXPECT_EQ(g_savedLateralRange.load(), 25);
    EXPECT_TRUE(g_parkParametersChanged.load());

    // The automatic radius moves it meanwhile.
    LATERAL_RANGE.set(10);
    // These globals go with the radius and are set by hand as the automatic would leave them: 10
    // nm are 18520 m, with the ten-mile mark on.
    g_trafficRadiusNm = 10.0;
    g_trafficRadiusM = 18520;
    g_autoRangeTen = true;

    ASSERT_TRUE(m_window.click(AUTO_RANGE.controlId()));
    // The kept 25 must return everywhere: in the setting, in the field, and in both radius
    // globals, where it is 46300 m. The ten-mile mark is cleared too, since it belongs to the
    // automatic radius.
    EXPECT_EQ(LATERAL_RANGE.value(), 25);
    EXPECT_EQ(fieldText(LATERAL_RANGE), "25");
    EXPECT_EQ(g_trafficRadiusNm.load(), 25.0);
    EXPECT_EQ(g_trafficRadiusM.load(), 25 * 1852);
    EXPECT_FALSE(g_autoRangeTen.load());
    // The two fields are enabled in turn: the radius when the user sets it, the height limit when
    // the automatic does.
    EXPECT_TRUE(m_window.isEnabled(LATERAL_RANGE.controlId()));
    EXPECT_FALSE(m_window.isEnabled(AUTO_RANGE_ABOVE_HEIGHT.controlId()));
    EXPECT_EQ(stored("AUTO_RANGE"), "false");
}

// The lock is a flag and not a count, so one unlock undoes two locks. A renewal may therefore lock
// controls that are already locked without leaving them stuck.
TEST_F(ControlsTest, LockingTwiceAndUnlockingOnceLeavesTheParkingControlsEnabled) {
    createWindow();
    gf_showStatus("note", false);
    gf_lockParkingControls();
    gf_lockParkingControls();
    EXPECT_TRUE(g_parkingControlsLocked.load());
    EXPECT_FALSE(m_window.isEnabled(WEEK.controlId()));
    EXPECT_FALSE(m_window.isEnabled(INITIAL_LOAD_ONLY.controlId()));
    EXPECT_EQ(statusText(), "");
    gf_unlockParkingControls();
    EXPECT_FALSE(g_parkingControlsLocked.load());
    for (const ParameterControl* c : std::initializer_list<const ParameterControl*>{
             &parking_percentage, &INITIAL_LOAD_ONLY, &PARK_FAKE, &PARK_SOFT, &CUSTOM_MAX_PARK, &MAX_FIT_FL,
             &WEEK, &FLUSH_STATIC, &RE_READ}) {
        // The control's id is added to the message because the loop would otherwise not tell which
        // of them stayed disabled.
        EXPECT_TRUE(m_window.isEnabled(c->controlId())) << c->controlId();
    }
    // Unlocking also restarts the countdown to the next renewal, at 19 minutes.
    EXPECT_EQ(g_mainWindow.minutesToRenewal.load(), 19);
}

// set() and showValue() are separate steps here: the first changes the value, the second brings it
// into the control. The float has to appear as 2.5, without further zeros.
TEST_F(ControlsTest, SettingsShowTheirValuesInTheirControls) {
    createWindow();
    MATCHING_DEPTH.set(3);
    MATCHING_DEPTH.showValue();
    MAX_FIT_FL.set(2.5F);
    MAX_FIT_FL.showValue();
    AEROWINX.set(true);
    AEROWINX.showValue();
    LIGHT_AIRCRAFT.setEnabled(false);
    EXPECT_EQ(fieldText(MATCHING_DEPTH), "3");
    EXPECT_EQ(fieldText(MAX_FIT_FL), "2.5");
    EXPECT_TRUE(m_window.isChecked(AEROWINX.controlId()));
    EXPECT_FALSE(m_window.isEnabled(LIGHT_AIRCRAFT.controlId()));
}

}  // namespace
}  // namespace orv::test
