/*
 * Types into the program's edit fields through a test window and checks what each entry leaves
 * behind: the setting's value, the element in parameters.xml, the text in the field, the status
 * line and the log. EditFieldTest opens the window with the fields enabled, and two parameterized
 * fixtures send tables of integer and hour entries through one test body each. The remaining tests
 * cover effects beyond the field itself, seen in global flags that the entry raises. Settings and
 * flags are globals, so a test puts them in their starting state before the entry it wants to
 * observe.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/edit_fields.h"
#include "core/shell.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

class EditFieldTest : public WindowTest {
  protected:
    // Called by each test rather than from SetUp, so that a test can first set values, flags or
    // stored parameters that must be in place when the window is created.
    void openWindow() {
        createWindow();
        // Enabling the controls here makes the tests independent of the state in which
        // createWindow leaves them.
        for (ParameterControl* c : std::initializer_list<ParameterControl*>{
                 &MATCHING_DEPTH, &LATERAL_RANGE, &AUTO_RANGE_ABOVE_HEIGHT, &MAX_LIVE, &AIRPORT_RANGE,
                 &AIRPORT_HEIGHT, &CUSTOM_MAX_PARK, &parking_percentage, &MAX_FIT_FL, &ALL_INSTALL_PATH,
                 &BLOCK_CALLSIGN, &DESTINATION, &RE_READ}) {
            c->enable();
        }
    }
};

TEST_F(EditFieldTest, AValueThatIsNoUtf8IsLoggedAndTheFieldKeepsItsText) {
    openWindow();
    DESTINATION.set("EHAM");
    DESTINATION.showValue();
    ASSERT_EQ(fieldText(DESTINATION), "EHAM");
    // The byte FF occurs nowhere in valid UTF-8. The hex escape ends before the L because L is no
    // hex digit, so the literal is E, G, FF, L, L.
    DESTINATION.set("EG\xFFLL");
    const auto linesBefore = logLines().size();
    DESTINATION.showValue();
    EXPECT_EQ(fieldText(DESTINATION), "EHAM");
    // Exactly one more line, so the failed display is reported once, while the field goes on
    // showing the last text that could be displayed.
    EXPECT_EQ(logLines().size(), linesBefore + 1);
}

struct IntCase {
    std::string name;
    IntEditParameter* setting;
    std::int32_t before;
    std::string typed;
    std::int32_t after;
    // std::nullopt expects no element at all, which is not the same as an element whose value is
    // empty.
    std::optional<std::string> stored;  // the element in parameters.xml afterwards
    std::string status;
    std::string logged;  // a whole log line, or empty
};

class IntFieldTest : public EditFieldTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntFieldTest, EnterParsesChecksStoresAndShowsTheValueInForce) {
    const IntCase& c = GetParam();
    // The starting value goes in before the window opens, because the outcome depends on it: 20
    // typed over 20 is reported as the same value and stores nothing.
    c.setting->set(c.before);
    openWindow();
    ASSERT_TRUE(m_window.enterText(c.setting->controlId(), c.typed));
    EXPECT_EQ(c.setting->value(), c.after);
    EXPECT_EQ(stored(c.setting->name()), c.stored);
    EXPECT_EQ(statusText(), c.status);
    // Checked for refused input too: after "abc" the field must show 40 again, not the letters.
    EXPECT_EQ(fieldText(*c.setting), std::to_string(c.after));
    // An empty expectation skips the log check; it does not claim that nothing was logged.
    if (!c.logged.empty()) {
        EXPECT_THAT(logLines(), Contains(c.logged));
    }
}

// The comparison with the old value comes before the clamp: 12 typed over a MATCHING_DEPTH of 4
// counts as new and is stored, although the clamp brings it back to 4. An empty field gives a
// value of the setting's own, -1 for MAX_LIVE and 0 for parking_percentage. The latter is never
// expected in the file, even when 150 becomes 100. 99999999999 does not fit a 32-bit int, so
// std::stoi throws; that case is logged and leaves the status line empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntFieldTest,
    ::testing::Values(
        IntCase{"ClampedToTheRange", &MATCHING_DEPTH, 4, "12", 4, "4", "The new MATCHING_DEPTH is 4", ""},
        IntCase{"LeadingBlankAndTrailingWordIgnored", &MATCHING_DEPTH, 2, " 3 words", 3, "3",
                "The new MATCHING_DEPTH is 3", ""},
        IntCase{"Letters", &LATERAL_RANGE, 40, "abc", 40, std::nullopt, "invalid input: abc",
                "invalid input: abc"},
        IntCase{"NotANumber", &MAX_LIVE, 50, "nan", 50, std::nullopt, "invalid input: nan",
                "invalid input: nan"},
        IntCase{"Infinity", &AIRPORT_HEIGHT, 18000, "inf", 18000, std::nullopt, "invalid input: inf", ""},
        IntCase{"BeyondTheIntRange", &AIRPORT_HEIGHT, 18000, "99999999999", 18000, std::nullopt, "",
                "===> procesTbInt exception stoi, h=99999999999 "},
        IntCase{"SameValue", &AIRPORT_RANGE, 20, "20", 20, std::nullopt,
                "Same AIRPORT_RANGE value 20, no changes made",
                "Same AIRPORT_RANGE value 20, no changes made"},
        IntCase{"EmptyGivesTheDefault", &MAX_LIVE, 50, "", -1, "-1", "The new MAX_LIVE is -1", ""},
        IntCase{"EmptyParkingPercentageIsZeroAndNotSaved", &parking_percentage, 30, "", 0, std::nullopt,
                "The new parking_percentage is 0", ""},
        IntCase{"ParkingPercentageClampedNotSaved", &parking_percentage, 30, "150", 100, std::nullopt,
                "The new parking_percentage is 100", ""},
        IntCase{"Negative", &CUSTOM_MAX_PARK, 10, "-7", -1, "-1", "The new CUSTOM_MAX_PARK is -1", ""}),
    CaseName{});

TEST_F(EditFieldTest, RaisingTheMatchingDepthAsksToForgetTheUnmatched) {
    MATCHING_DEPTH.set(2);
    openWindow();
    ASSERT_TRUE(m_window.enterText(MATCHING_DEPTH.controlId(), "3"));
    // exchange reads the flag and clears it in one step. Without the reset, the check after
    // lowering the depth from 3 to 1 would still see the request made by raising it from 2 to 3.
    EXPECT_TRUE(g_clearUnmatchedRequest.exchange(false));
    ASSERT_TRUE(m_window.enterText(MATCHING_DEPTH.controlId(), "1"));
    EXPECT_FALSE(g_clearUnmatchedRequest.load());
}

TEST_F(EditFieldTest, TypingAloneChangesNothingUntilEnter) {
    openWindow();
    // Text and Enter are sent separately here, so the value can be checked between them: still 20
    // after the typing, 12 after Enter.
    ASSERT_TRUE(m_window.typeText(AIRPORT_RANGE.controlId(), "12"));
    EXPECT_EQ(AIRPORT_RANGE.value(), 20);
    ASSERT_TRUE(m_window.pressEnter(AIRPORT_RANGE.controlId()));
    EXPECT_EQ(AIRPORT_RANGE.value(), 12);
    EXPECT_EQ(stored("AIRPORT_RANGE"), "12");
}

TEST_F(EditFieldTest, LateralRangeSetsTheTrafficRadius) {
    openWindow();
    ASSERT_TRUE(m_window.enterText(LATERAL_RANGE.controlId(), "150"));
    EXPECT_EQ(LATERAL_RANGE.value(), 100);
    // The radius follows the clamped value, not the typed 150: 100 nautical miles of 1852 m each
    // are 185200 m.
    EXPECT_EQ(g_trafficRadiusNm.load(), 100.0);
    EXPECT_EQ(g_trafficRadiusM.load(), 185200);
    EXPECT_TRUE(g_parkParametersChanged.load());
}

TEST_F(EditFieldTest, MaxLiveIsTheUsersOwnWithoutAParkAirport) {
    openWindow();
    ASSERT_TRUE(m_window.enterText(MAX_LIVE.controlId(), "80"));
    EXPECT_EQ(g_userMaxLive.load(), 80);
    // This also secures the start of the second half: the flag is still down, so the check at the
    // end can only see what the entry of 60 did.
    EXPECT_FALSE(g_parkParametersChanged.load());

    // With a park airport loaded the same field acts differently: 60 leaves the user's own maximum
    // at 80 and marks the park parameters as changed instead.
    g_parkAirportLoaded = true;
    ASSERT_TRUE(m_window.enterText(MAX_LIVE.controlId(), "60"));
    EXPECT_EQ(g_userMaxLive.load(), 80);
    EXPECT_TRUE(g_parkParametersChanged.load());
}

TEST_F(EditFieldTest, ParkingPercentageAnnouncesTheRenewalAtAParkAirport) {
    g_parkAirportLoaded = true;
    openWindow();
    ASSERT_TRUE(m_window.enterText(parking_percentage.controlId(), "50"));
    // The announcement takes the place of "The new parking_percentage is 50", the kind of message
    // the integer table expects when no park airport is loaded.
    EXPECT_EQ(statusText(), "Velmora_P3D will respond in 15 seconds ...");
    EXPECT_TRUE(g_renewalRequest.load());
}

struct HoursCase {
    std::string name;
    std::string typed;
    // Half-hour steps counted from zero: step n stands for (n + 1) / 2 hours, so 0 is half an hour
    // and 47 is 24 hours.
    std::int32_t maxFit;
    // Serves two checks: the result expected from procesTbFloat, and whether MAX_FIT must be in
    // the file.
    bool saved;
    std::string field;
    std::string status;
    std::string logged;  // a whole log line, or empty
};

class HoursFieldTest : public EditFieldTest, public ::testing::WithParamInterface<HoursCase> {};

TEST_P(HoursFieldTest, HoursAreStoredAsHalfHourSteps) {
    const HoursCase& c = GetParam();
    openWindow();
    ASSERT_TRUE(m_window.typeText(MAX_FIT_FL.controlId(), c.typed));
    // Called directly instead of pressing Enter, because Enter without a park airport leaves the
    // typed hours unprocessed, as HoursWithoutAParkAirportStayTypedAndStoreNothing shows.
    EXPECT_EQ(procesTbFloat(MAX_FIT_FL), c.saved);
    EXPECT_EQ(MAX_FIT.value(), c.maxFit);
    // Multiples of a half are exact in a float, so plain equality is enough here.
    EXPECT_EQ(MAX_FIT_FL.value(), static_cast<float>(c.maxFit) * 0.5F + 0.5F);
    EXPECT_EQ(fieldText(MAX_FIT_FL), c.field);
    EXPECT_EQ(statusText(), c.status);
    EXPECT_EQ(stored("MAX_FIT"), c.saved ? std::optional(std::to_string(c.maxFit)) : std::nullopt);
    // Only the step count goes to the file; the hours are derived from it and must not appear as a
    // second element.
    EXPECT_EQ(stored("MAX_FIT_FL"), std::nullopt);
    if (!c.logged.empty()) {
        EXPECT_THAT(logLines(), Contains(c.logged));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoursFieldTest,
    ::testing::Values(
        HoursCase{"OneAndAQuarter", "1.25", 2, true, "1.5", "The new MAX_FIT_FL is 1.5", ""},
        HoursCase{"ZeroIsHalfAnHour", "0", 0, true, "0.5", "The new MAX_FIT_FL is 0.5", ""},
        HoursCase{"ThirtyIsTheWholeDay", "30", 47, true, "24", "The new MAX_FIT_FL is 24.0", ""},
        HoursCase{"OnePointTwo", "1.2", 1, true, "1", "The new MAX_FIT_FL is 1.0", ""},
        HoursCase{"EmptyIsTheDefault", "", 47, true, "24", "The new MAX_FIT_FL is 24.0", ""},
        HoursCase{"Letters", "abc", 47, false, "24", "", "procesTbFloat exception stof, h=abc "},
        HoursCase{"NotANumber", "nan", 47, false, "24", "", "procesTbFloat exception stof, h=nan "},
        HoursCase{"Infinity", "-inf", 47, false, "24", "", "procesTbFloat exception stof, h=-inf "},
        HoursCase{"BeyondTheFloatRange", "1e50", 47, false, "24", "",
                  "procesTbFloat exception stof, h=1e50 "},
        HoursCase{"SameValue", "24", 47, false, "24", "Same MAX_FIT_FL value 24, no changes made",
                  "Same MAX_FIT_FL value 24, no changes made"}),
    CaseName{});

TEST_F(EditFieldTest, HoursEnteredAtAParkAirportAnnounceTheRenewal) {
    g_parkAirportLoaded = true;
    openWindow();
    ASSERT_TRUE(m_window.enterText(MAX_FIT_FL.controlId(), "2"));
    // Two hours are four halves, and counting from zero makes that step 3.
    EXPECT_EQ(MAX_FIT.value(), 3);
    EXPECT_EQ(statusText(), "Velmora_P3D will respond in 15 seconds ...");
    EXPECT_TRUE(g_renewalRequest.load());
}

TEST_F(EditFieldTest, HoursWithoutAParkAirportStayTypedAndStoreNothing) {
    openWindow();
    ASSERT_TRUE(m_window.enterText(MAX_FIT_FL.controlId(), "3"));
    EXPECT_EQ(MAX_FIT.value(), 47);
    EXPECT_EQ(fieldText(MAX_FIT_FL), "3");
    EXPECT_EQ(stored("MAX_FIT"), std::nullopt);
}

TEST_F(EditFieldTest, BlockedCallsignIsCheckedStoredAndReleased) {
    openWindow();
    ASSERT_TRUE(m_window.enterText(BLOCK_CALLSIGN.controlId(), " klm1234 "));
    EXPECT_EQ(BLOCK_CALLSIGN.value(), "KLM1234");
    EXPECT_EQ(stored("BLOCK_CALLSIGN"), "KLM1234");
    EXPECT_EQ(fieldText(BLOCK_CALLSIGN), "KLM1234");
    // UNBLOCK is usable just while a callsign is blocked; the empty entry at the end of this test
    // disables it again.
    EXPECT_TRUE(m_window.isEnabled(UNBLOCK.controlId()));
    EXPECT_EQ(statusText(), "live aircraft with callsign \"KLM1234\" will be blocked");
    // Taken and cleared, so that the check after the loop proves that no refused entry asked for a
    // block.
    EXPECT_TRUE(g_blockRequest.exchange(false));

    struct Refused {
        std::string typed;
        std::string status;
    };
    // Two letters are too few and nine too many; those messages quote the text as typed. The third
    // passes the form check and is put in capitals before the comparison, so its message says
    // KLM1234.
    for (const Refused& r : {Refused{"ab", "callsign \"ab\" is not valid"},
                             Refused{"abcdefghi", "callsign \"abcdefghi\" is not valid"},
                             Refused{"klm1234", "callsign \"KLM1234\" was already set ..."}}) {
        ASSERT_TRUE(m_window.enterText(BLOCK_CALLSIGN.controlId(), r.typed));
        EXPECT_EQ(statusText(), r.status);
        EXPECT_THAT(logLines(), Contains(r.status));
        EXPECT_EQ(fieldText(BLOCK_CALLSIGN), "KLM1234");
        EXPECT_EQ(BLOCK_CALLSIGN.value(), "KLM1234");
    }
    EXPECT_FALSE(g_blockRequest.load());

    ASSERT_TRUE(m_window.enterText(BLOCK_CALLSIGN.controlId(), ""));
    EXPECT_EQ(BLOCK_CALLSIGN.value(), "");
    // Releasing writes an empty value and raises the request again, so the flag stands for a
    // change in either direction.
    EXPECT_EQ(stored("BLOCK_CALLSIGN"), "");
    EXPECT_FALSE(m_window.isEnabled(UNBLOCK.controlId()));
    EXPECT_EQ(statusText(), "no more blocking of live aircraft \"KLM1234\"");
    EXPECT_TRUE(g_blockRequest.load());
}

TEST_F(EditFieldTest, DestinationIsCheckedAgainstTheAirportList) {
    DESTINATION.set("EDDF");
    // The file gets the same airport as the setting, so that the end of the test can tell clearing
    // the setting from clearing the file.
    storeParameters(R"(<parameter name="DESTINATION" value="EDDF"/>)");
    openWindow();
    struct Refused {
        std::string typed;
        std::string status;
    };
    for (const Refused& r : {Refused{"eha", "destination \"eha\" is not valid"},
                             Refused{"eddf", "destination \"EDDF\" was already set ..."},
                             Refused{"zzzz", "destination \"ZZZZ\" is unknown ..."}}) {
        ASSERT_TRUE(m_window.enterText(DESTINATION.controlId(), r.typed));
        EXPECT_EQ(statusText(), r.status);
        EXPECT_THAT(logLines(), Contains(r.status));
        EXPECT_EQ(fieldText(DESTINATION), "EDDF");
    }
    EXPECT_EQ(DESTINATION.value(), "EDDF");

    // openWindow enabled this button; switching it off first makes the later check depend on the
    // empty entry alone.
    RE_READ.setEnabled(false);
    ASSERT_TRUE(m_window.enterText(DESTINATION.controlId(), ""));
    EXPECT_EQ(DESTINATION.value(), "");
    EXPECT_EQ(stored("DESTINATION"), "EDDF");  // kept in the file until it is saved again
    EXPECT_TRUE(m_window.isEnabled(RE_READ.controlId()));
    EXPECT_EQ(statusText(), "destination set to empty");
}

TEST_F(EditFieldTest, NewDestinationIsSavedShownAndDisablesReRead) {
    openWindow();
    lf_setDestination("EHAM", {52.3, 4.76});
    EXPECT_EQ(DESTINATION.value(), "EHAM");
    EXPECT_EQ(stored("DESTINATION"), "EHAM");
    EXPECT_EQ(fieldText(DESTINATION), "EHAM");
    EXPECT_EQ(statusText(), "New destination: EHAM");
    EXPECT_THAT(logLines(), Contains("New destination: EHAM"));
    EXPECT_FALSE(m_window.isEnabled(RE_READ.controlId()));
}

TEST_F(EditFieldTest, MissingInstallPathIsReported) {
    openWindow();
    const std::string missing = (m_dir.path() / "no such folder").string();
    ASSERT_TRUE(m_window.enterText(ALL_INSTALL_PATH.controlId(), missing));
    EXPECT_EQ(statusText(), "This install path does not exist: " + missing);
    EXPECT_THAT(logLines(), Contains("This install path does not exist: " + missing));
    EXPECT_FALSE(g_exiting.load());
    // The path is typed into ALL_INSTALL_PATH but kept under SIM_INSTALL_PATH, so that is the
    // element to look for.
    EXPECT_EQ(stored("SIM_INSTALL_PATH"), std::nullopt);
}

TEST_F(EditFieldTest, EmptyInstallPathClearsTheStoredOne) {
    SIM_INSTALL_PATH.set("/old/P3D v5");
    openWindow();
    // Blanks alone count as empty once trimmed, and the old path is overwritten with an empty
    // value.
    ASSERT_TRUE(m_window.enterText(ALL_INSTALL_PATH.controlId(), "  "));
    EXPECT_EQ(SIM_INSTALL_PATH.value(), "");
    EXPECT_EQ(stored("SIM_INSTALL_PATH"), "");
}

TEST_F(EditFieldTest, ExistingInstallPathClearsTheErrorAndRestarts) {
    openWindow();
    const std::filesystem::path folder = m_dir.path() / "Prepar3D v5";
    std::filesystem::create_directory(folder);
    gf_showError("151: P3D not found");
    // The trailing tab must be trimmed: the value and the file are compared with the bare folder
    // name below.
    ASSERT_TRUE(m_window.enterText(ALL_INSTALL_PATH.controlId(), folder.string() + "\t"));
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(SIM_INSTALL_PATH.value(), folder.string());
    EXPECT_EQ(stored("SIM_INSTALL_PATH"), folder.string());
    // The restart runs on a thread of its own, so its log lines are complete only after this wait.
    ASSERT_TRUE(gf_waitForExitThreads(std::chrono::seconds(10)));
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("Install path exists, Velmora_P3D will restart"));
    EXPECT_THAT(log, Contains("Exiting: RESTART_IPP"));
    EXPECT_THAT(log, Contains("Restarting after 3 seconds"));
}

TEST_F(EditFieldTest, LongTextIsCutAtTheFieldsBuffer) {
    openWindow();
    // The text is set without Enter and read back directly, so the callsign's length check plays
    // no part and only the cut is measured.
    m_window.setText(BLOCK_CALLSIGN.controlId(), std::string(3000, 'x'));
    EXPECT_EQ(lf_editText(BLOCK_CALLSIGN.controlId()).size(), 2046U);
}

}  // namespace
}  // namespace orv::test
