// The setting controls: layout, creation, the window's side of the settings' controls, and the clicks.
#include "app/controls.h"

#include <algorithm>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/edit_fields.h"
#include "app/main_window.h"
#include "app/run_state.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/shell.h"
#include "core/traffic_radius.h"
#include "core/version.h"
#include "liveries/services.h"
#include "traffic/services.h"

namespace orv {

namespace {

// Lays out, creates and serves the window's setting controls. One table pairs each setting with
// the kind of its control; lf_createControls walks it to build the widgets, then hands the
// settings a view through which they change their own marks, texts and enabled state. A click
// arrives in lf_onCommand, which either raises a request flag for a button or flips, saves and
// follows up a check box. Follow-ups touch shared atomics directly and post traffic work to the
// owner thread. Changes to parking settings end in lf_announceParkingRenewal, which the edit
// fields call as well.
constexpr int kCheckBoxSize = 12;
constexpr int kEditHeight = 16;
constexpr int kButtonHeight = 20;

// The settings reach their controls through the window that received the latest event.
class WindowControlView final : public ControlView {
  public:
    void setChecked(std::uint16_t controlId, bool checked) override {
        // The pointer is loaded once and tested, so the call is skipped while no window is
        // recorded, and the test and the call use the same window.
        if (ui::Backend* window = g_lastWindowHandle.load()) {
            window->setChecked(controlId, checked);
        }
    }
    void showText(std::uint16_t controlId, const std::string& text) override {
        // A field holds UTF-16: a text that cannot become one is logged and the field keeps what it shows.
        try {
            // Only the exception matters here: the converted text is thrown away and the window
            // gets the UTF-8 original. The check comes before the window is looked up, so a bad
            // text is logged even without one.
            static_cast<void>(gf_utf8ToUtf16(text));
        } catch (const std::exception& e) {
            gf_writeLogString(e.what());
            return;
        }
        if (ui::Backend* window = g_lastWindowHandle.load()) {
            window->setText(controlId, text);
        }
    }
    void setEnabled(std::uint16_t controlId, bool enabled) override {
        if (ui::Backend* window = g_lastWindowHandle.load()) {
            window->setEnabled(controlId, enabled);
        }
    }
    void repaintControls() override { gf_repaintStrip(PanelStrip::controls); }
};

// Lives as long as the program, because lf_createControls gives the settings a bare pointer to it.
WindowControlView g_windowControlView;

// Returns null for an id that belongs to no check box; lf_onCommand relies on that to ignore
// unknown ids.
CheckBoxParameter* lf_checkBoxWithId(ui::ControlId id) {
    const auto& boxes = g_checkBoxParameters;
    const auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [id](const CheckBoxParameter* box) { return box->controlId() == id; });
    return found == boxes.end() ? nullptr : *found;
}

// A note when the box is switched to `noteWhen`, else the status line is cleared.
void lf_noteOrClear(bool value, bool noteWhen, const std::string& note) {
    // With noteWhen false the note is a warning about switching off: for COLLISION_USER_AIR, off
    // shows the text and on clears the line. With noteWhen true it is the other way round.
    if (value == noteWhen) {
        gf_showStatus(note, false);
    } else {
        gf_clearStatus();
    }
}

// The scan switches take effect at the next start: before RealTraffic has first connected the program
// restarts at once (keeping the switch), later the user is told.
void lf_scanSwitched(bool on, const char* now, const std::string& later, bool liveries) {
    if (!on) {
        gf_clearStatus();
        return;
    }
    // The flag picks between the two outcomes: a restart now, or only a note about the next start.
    if (g_beforeFirstRtConnection.load()) {
        if (liveries) {
            // Cleared before the exit is asked for, and only for the livery switch; the airport
            // switch leaves this flag alone.
            g_liveriesProcessed.store(false);
        }
        gf_showStatus(now, true);
        gf_exitProgram(ExitReason::RestartIpp, 2);
    } else {
        gf_showStatus(later, false);
    }
}

// Exactly one of the two range fields is open at a time: the fixed range while the automatic is
// off, the height limit while it is on. The range itself is changed in tasks posted to the owner
// thread.
void lf_autoRangeSwitched(bool on) {
    g_parkParametersChanged.store(true);
    LATERAL_RANGE.setEnabled(!on);
    AUTO_RANGE_ABOVE_HEIGHT.setEnabled(on);
    if (on) {
        // Read here and captured by value, so the task stores the range that was in force at the
        // click, even if the setting changes before the owner thread runs it.
        const std::int32_t kept = LATERAL_RANGE.value();
        gf_postToOwner([kept] {
            // Saved before gf_autoRange runs, because switching the automatic off later goes back
            // to this value.
            g_savedLateralRange.store(kept);
            gf_autoRange();
        });
        return;
    }
    // The way back: the automatic's flag is dropped first, then the saved range, clamped to the
    // limits of the setting, becomes the traffic radius, and the field is refreshed last.
    gf_postToOwner([] {
        g_autoRangeTen.store(false);
        gf_setTrafficRadius(LATERAL_RANGE.clamped(g_savedLateralRange.load()));
        LATERAL_RANGE.showValue();
    });
    gf_clearStatus();
}

// Boxes are told apart by address, since each setting is one global object. The box must already
// hold its new value, because every branch works from box.value().
void lf_checkBoxFollowUp(ui::Backend& window, CheckBoxParameter& box) {
    const bool on = box.value();
    if (&box == &NAV_LIGHTS_WHILE_PARKED) {
        gf_postToOwner([on] { gf_setNavLightsOfParked(on); });
    } else if (&box == &AUTO_RANGE) {
        lf_autoRangeSwitched(on);
    } else if (&box == &SCAN_LIVERIES) {
        lf_scanSwitched(
            on, "Your liveries will be scanned",
            fmt::format("Your liveries will be scanned at the next start of {}, recommended after you "
                        "have add/removed AI aircraft models/liveries",
                        kProductName),
            true);
    } else if (&box == &SCAN_AIRPORTS) {
        lf_scanSwitched(
            on, "Your airports will be scanned",
            fmt::format("Your airports will be scanned at the next start of {}, recommended after you "
                        "have add/removed airports",
                        kProductName),
            false);
    } else if (&box == &LIG_AUTOMATIC) {
        lf_noteOrClear(on, false, "The liveries defined by your lfolder parameters will be scanned");
    } else if (&box == &LIG_PRIORITIZE) {
        lf_noteOrClear(on, true, "Liveries in lower lfolders that are already available will be skipped");
    } else if (&box == &AFG_AUTOMATIC) {
        lf_noteOrClear(on, false, "The airports defined by your afolder parameters will be scanned");
    } else if (&box == &PARK_SOFT || &box == &PARK_FAKE || &box == &WEEK) {
        // These three share the renewal path of the parking edit fields, which also writes the
        // status line, so no note is shown here.
        lf_announceParkingRenewal();
    } else if (&box == &INITIAL_LOAD_ONLY) {
        lf_noteOrClear(
            on, true,
            "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
        gf_repaintStrip(PanelStrip::controls);
        // The change is marked only while a park airport is loaded, as for LEARN_SOFT below; no
        // renewal is asked for.
        if (g_parkAirportLoaded.load()) {
            g_parkParametersChanged.store(true);
        }
    } else if (&box == &COLLISION_LIVE_PARKED_GND) {
        lf_noteOrClear(on, false,
                       "Be aware, no collision avoidance with live aircraft vs parked static on the ground");
    } else if (&box == &COLLISION_USER_GND) {
        lf_noteOrClear(on, false, "Be aware, no collision avoidance with user aircraft on the ground");
    } else if (&box == &COLLISION_USER_AIR) {
        lf_noteOrClear(on, false, "Be aware, no collision avoidance with user aircraft in the air");
    } else if (&box == &SUPPRESS_STUB) {
        lf_noteOrClear(on, true, "Exclude FSLTL-liveries titles ending with _STUB from scan");
    } else if (&box == &ALWAYS_ON_TOP) {
        lf_noteOrClear(on, true, fmt::format("{}'s window will remain visible", kProductName));
        // Acts on the window that received the click, not on the one the control view looks up.
        window.setTopmost(on);
    } else if (&box == &AEROWINX) {
        lf_noteOrClear(
            on, true,
            fmt::format("Note: This mode is for Aerowinx PSX users only, please re-start {}", kProductName));
    } else if (&box == &LEARN_SOFT) {
        if (g_parkAirportLoaded.load()) {
            g_parkParametersChanged.store(true);
        }
    } else if (&box == &GUID_CHANGES) {
        lf_noteOrClear(
            on, false,
            "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..");
    }
    // LOG, LIGHT_AIRCRAFT, HELICOPTERS, HIGH_PERF_AIRCRAFT and STRAIGHT_PBS_ONLY: the saved value is all.
}

}  // namespace

const std::vector<ControlSlot>& gf_controlLayout() {
    using K = ControlKind;
    // Built on the first call and then shared by reference. The kind must match the real class of
    // the setting: the creation and the Enter handler cast by it with dynamic_cast to a reference,
    // which throws std::bad_cast on a mismatch.
    static const std::vector<ControlSlot> layout{
        {&ALL_INSTALL_PATH, K::textEdit},
        {&SCAN_LIVERIES, K::checkBox},
        {&LIG_AUTOMATIC, K::checkBox},
        {&LIG_PRIORITIZE, K::checkBox},
        {&SUPPRESS_STUB, K::checkBox},
        {&LOG, K::checkBox},
        {&ALWAYS_ON_TOP, K::checkBox},
        {&SCAN_AIRPORTS, K::checkBox},
        {&AFG_AUTOMATIC, K::checkBox},
        {&NAV_LIGHTS_WHILE_PARKED, K::checkBox},
        {&LEARN_SOFT, K::checkBox},
        {&MATCHING_DEPTH, K::intEdit},
        {&LIGHT_AIRCRAFT, K::checkBox},
        {&HELICOPTERS, K::checkBox},
        {&HIGH_PERF_AIRCRAFT, K::checkBox},
        {&AEROWINX, K::checkBox},
        {&GUID_CHANGES, K::checkBox},
        {&LATERAL_RANGE, K::intEdit},
        {&AUTO_RANGE, K::checkBox},
        {&AUTO_RANGE_ABOVE_HEIGHT, K::intEdit},
        {&COLLISION_USER_GND, K::checkBox},
        {&COLLISION_USER_AIR, K::checkBox},
        {&COLLISION_LIVE_PARKED_GND, K::checkBox},
        {&BLOCK_CALLSIGN, K::textEdit},
        {&UNBLOCK, K::button},
        {&CUSTOM_MAX_PARK, K::intEdit},
        {&MAX_LIVE, K::intEdit},
        {&DESTINATION, K::textEdit},
        {&AIRPORT_RANGE, K::intEdit},
        {&AIRPORT_HEIGHT, K::intEdit},
        {&STRAIGHT_PBS_ONLY, K::checkBox},
        {&PARK_FAKE, K::checkBox},
        {&WEEK, K::checkBox},
        {&PARK_SOFT, K::checkBox},
        {&parking_percentage, K::intEdit},
        {&INITIAL_LOAD_ONLY, K::checkBox},
        {&MAX_FIT_FL, K::floatEdit},
        {&RE_READ, K::button},
        {&FLUSH_STATIC, K::button},
    };
    return layout;
}

ui::Rect gf_controlRect(const ControlSlot& slot) {
    const ParameterControl& c = *slot.control;
    switch (slot.kind) {
        case ControlKind::checkBox:
            // With x 10 and row 100 the box spans 10 to 22 across and 102 to 114 down. Its width
            // is fixed, so the setting's own width is not used.
            return {c.x(), c.row() + 2, c.x() + kCheckBoxSize, c.row() + 2 + kCheckBoxSize};
        case ControlKind::button:
            return {c.x(), c.row(), c.x() + c.width(), c.row() + kButtonHeight};
        case ControlKind::intEdit:
        case ControlKind::floatEdit:
        case ControlKind::textEdit:
            // The three edit kinds share the rectangle after the switch. There is no default
            // label, so a kind added to the enum without a case would get the edit field size too.
            break;
    }
    return {c.x(), c.row(), c.x() + c.width(), c.row() + kEditHeight};
}

void lf_createControls(ui::Backend& window) {
    for (const ControlSlot& slot : gf_controlLayout()) {
        ParameterControl& control = *slot.control;
        const ui::Rect rect = gf_controlRect(slot);
        // The setting's record of the enabled state starts as the new control does.
        control.setControlExists(false);
        // True for check boxes alone; edit fields and buttons start closed and need a later
        // setEnabled(true) from their setting.
        control.setEnabled(slot.kind == ControlKind::checkBox);
        switch (slot.kind) {
            case ControlKind::checkBox:
                window.createCheckBox(control.controlId(), rect);
                // The new box takes its mark from the setting, so the value must be loaded before
                // the window's creation event.
                window.setChecked(control.controlId(), dynamic_cast<CheckBoxParameter&>(control).value());
                break;
            case ControlKind::button:
                window.createButton(control.controlId(), rect,
                                    dynamic_cast<ButtonParameter&>(control).name());
                break;
            case ControlKind::intEdit:
            case ControlKind::floatEdit:
            case ControlKind::textEdit:
                window.createEdit(control.controlId(), rect);
                break;
        }
        control.setControlExists(true);
    }
    // Handed over after the loop, when every control in the layout has been created.
    gf_setControlView(&g_windowControlView);
    gf_repaintStrip(PanelStrip::controls);
}

// The buttons are compared first and the check boxes searched last. An id that matches neither
// changes nothing but still causes the repaint at the end.
void lf_onCommand(ui::Backend& window, ui::ControlId id) {
    if (id == UNBLOCK.controlId()) {
        // Tests the stored setting, not the text being typed in the field.
        if (BLOCK_CALLSIGN.value().empty()) {
            gf_showStatus("Nothing to block or unblock...", false);
        } else {
            lf_unblockCallsign();
        }
    } else if (id == RE_READ.controlId()) {
        // The click only raises a flag, so further requests before it is taken merge into one. The
        // button and the destination field are closed at once.
        g_rereadRequest.exchange(true);
        RE_READ.setEnabled(false);
        DESTINATION.setEnabled(false);
    } else if (id == FLUSH_STATIC.controlId()) {
        gf_showStatus("All static parked aircraft will be removed ...", false);
        g_flushStaticRequest.exchange(true);
        FLUSH_STATIC.setEnabled(false);
    } else if (CheckBoxParameter* box = lf_checkBoxWithId(id)) {
        // A plain check box: the click only reports; the mark and the value change here.
        const bool on = !window.isChecked(id);
        window.setChecked(id, on);
        // Set and saved before the follow-up runs: the follow-up reads the new value, and for a
        // scan switch it may end the program, which would otherwise lose the change.
        box->set(on);
        gf_saveBoolParameter(*box);
        lf_checkBoxFollowUp(window, *box);
    }
    gf_repaintStrip(PanelStrip::controls);
}

// Without a loaded park airport this does nothing and leaves the status line as it was, so callers
// need no check of their own.
void lf_announceParkingRenewal() {
    if (!g_parkAirportLoaded.load()) {
        return;
    }
    // Marked before the INITIAL_LOAD_ONLY test, so the change is kept even when no renewal
    // follows.
    g_parkParametersChanged.store(true);
    if (INITIAL_LOAD_ONLY.value()) {
        gf_clearStatus();
        return;
    }
    const std::int32_t n = g_secondCount.load();
    // Seconds to the next multiple of 15: at count 37 this is 15 * 3 - 37 = 8. On a multiple it is
    // a full 15, as at 45, where 15 * 4 - 45 = 15; the result runs from 1 to 15 and is never 0.
    const std::int32_t s = 15 * (n / 15 + 1) - n;
    gf_showStatus(fmt::format("{} will respond in {} second{} ...", kProductName, s, s == 1 ? "" : "s"),
                  false);
    g_renewalRequest.exchange(true);
}

}  // namespace orv
