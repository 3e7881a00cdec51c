/*
 * Checks the table of settings as a whole, then the way single settings write to their window
 * controls. The table tests walk the lists of all and of stored settings and look for double
 * names, double control ids, defaults out of range and rows off the grid. The control tests put a
 * recorder in place of the window and compare its calls, in order, with the expected texts. A call
 * is recorded when both a view is set and the control exists.
 */
#include "core/settings.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/control_view_recorder.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const std::vector<Parameter*>& storedSettings() {
    return gf_storedParameters();
}

TEST(SettingsTable, StoredKeysAreUniqueAndTheOthersStayOutOfTheFile) {
    std::set<std::string> storedNames;
    for (const Parameter* p : storedSettings()) {
        EXPECT_TRUE(storedNames.insert(p->name()).second) << "twice in the lists: " << p->name();
    }
    std::vector<std::string> notStored;
    for (const Parameter* p : gf_allParameters()) {
        if (storedNames.count(p->name()) == 0) {
            notStored.push_back(p->name());
        }
    }
    // A new setting changes this number, and one that is not stored also has to join the names
    // below.
    EXPECT_EQ(gf_allParameters().size(), 76U);
    EXPECT_THAT(notStored,
                UnorderedElementsAre("parking_percentage", "MAX_FIT_FL", "ALL_INSTALL_PATH", "Flush static",
                                     "Unblock", "Re-read", "author", "date", "version", "copyright"));
}

// The bounds are inclusive, so a default may equal its minimum or maximum. Settings that are
// neither integer nor float have no range and are passed over.
TEST(SettingsTable, DefaultsLieInTheirRanges) {
    for (const Parameter* p : gf_allParameters()) {
        if (const auto* i = dynamic_cast<const IntParameter*>(p)) {
            EXPECT_LE(i->min(), i->defaultValue()) << p->name();
            EXPECT_LE(i->defaultValue(), i->max()) << p->name();
        } else if (const auto* f = dynamic_cast<const FloatParameter*>(p)) {
            EXPECT_LE(f->min(), f->defaultValue()) << p->name();
            EXPECT_LE(f->defaultValue(), f->max()) << p->name();
        }
    }
}

TEST(SettingsTable, ControlIdsAreUniqueAndControlsSitInTheWindowRows) {
    std::set<std::uint16_t> ids;
    // Ten rows at 119 + 28 k; buttons sit 2 px above the row of the edit beside them.
    std::set<std::int32_t> rows{257, 341, 369};
    // The last row is 119 + 28 * 9 = 371. The three extra rows are 259, 343 and 371 (k = 5, 8, 9),
    // each less 2.
    for (int k = 0; k < 10; ++k) {
        rows.insert(119 + 28 * k);
    }
    int controls = 0;
    for (const Parameter* p : gf_allParameters()) {
        if (const auto* c = dynamic_cast<const ParameterControl*>(p)) {
            // Ids and rows are checked even where the setting owns no control; the count below
            // leaves those out.
            EXPECT_TRUE(ids.insert(c->controlId()).second) << p->name();
            EXPECT_EQ(rows.count(c->row()), 1U) << p->name() << " row " << c->row();
            controls += c->ownsControl() ? 1 : 0;
        }
    }
    EXPECT_EQ(controls, 39);  // 24 check boxes, 12 edit fields, 3 buttons; MAX_FIT has none
    EXPECT_FALSE(MAX_FIT.ownsControl());
}

class SettingControls : public ::testing::Test {
  protected:
    // The settings outlive the fixture, so they must not keep a pointer to m_view, which is
    // destroyed after this.
    void TearDown() override {
        test::setAllControlsExist(false);
        gf_setControlView(nullptr);
        gf_resetAllParametersToDefaults();
    }
    test::ControlViewRecorder m_view;
};

TEST_F(SettingControls, NothingReachesTheWindowWithoutViewOrControl) {
    gf_setControlView(&m_view);
    LOG.showValue();  // the control has not been created
    LATERAL_RANGE.enable();
    EXPECT_TRUE(LATERAL_RANGE.isEnabled());  // the state is kept for the control's creation
    // Set back by hand, because another test expects this setting to start disabled.
    LATERAL_RANGE.setEnabled(false);
    gf_setControlView(nullptr);
    test::setAllControlsExist(true);
    LOG.showValue();
    BLOCK_CALLSIGN.showValue();
    EXPECT_THAT(m_view.calls(), IsEmpty());
}

// A check box gets one call with 0 or 1, an edit field its text and then a repaint. Floats lose
// needless decimals: 24.0 becomes "24", while 1.5 stays.
TEST_F(SettingControls, ShowValueWritesEachKindInItsForm) {
    gf_setControlView(&m_view);
    test::setAllControlsExist(true);
    LOG.set(false);
    LOG.showValue();
    MAX_LIVE.set(-1);
    MAX_LIVE.showValue();
    MAX_FIT_FL.set(1.5F);
    MAX_FIT_FL.showValue();
    MAX_FIT_FL.set(24.0F);
    MAX_FIT_FL.showValue();
    BLOCK_CALLSIGN.set("KLM1234");
    BLOCK_CALLSIGN.refreshControl();
    MAX_FIT.showValue();  // never has a control, even when told it exists
    EXPECT_THAT(m_view.calls(),
                ElementsAre("check 32779 0", "text 32821 -1", "repaint", "text 32855 1.5", "repaint",
                            "text 32855 24", "repaint", "text 32828 KLM1234", "repaint"));
}

TEST_F(SettingControls, EnabledStateStartsAsAtCreationAndIsForwarded) {
    EXPECT_TRUE(LOG.isEnabled());
    EXPECT_FALSE(LATERAL_RANGE.isEnabled());
    EXPECT_FALSE(DESTINATION.isEnabled());
    EXPECT_FALSE(FLUSH_STATIC.isEnabled());
    gf_setControlView(&m_view);
    test::setAllControlsExist(true);
    FLUSH_STATIC.enable();
    LOG.setEnabled(false);
    EXPECT_THAT(m_view.calls(), ElementsAre("enable 32858 1", "enable 32779 0"));
    // Restored after the comparison, so these two calls do not disturb the expected list.
    FLUSH_STATIC.setEnabled(false);
    LOG.setEnabled(true);
}

}  // namespace
}  // namespace orv
