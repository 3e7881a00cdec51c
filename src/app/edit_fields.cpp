// The numeric edit fields and the entries of every field.
#include "app/edit_fields.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "app/run_state.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/shell.h"
#include "core/text.h"
#include "core/traffic_radius.h"
#include "traffic/services.h"

namespace orv {

namespace {

// The fields are read as into buffers of this many UTF-16 characters, the terminating zero included: a
// longer text is cut there.
constexpr std::size_t kNumberBufferChars = 511;
constexpr std::size_t kTextBufferChars = 2047;

// An empty optional means that the text could not be converted, which the numeric fields must tell
// apart from an emptied field: the first keeps the setting, the second resets it.
std::optional<std::string> lf_fieldText(ui::ControlId id, std::size_t bufferChars) {
    ui::Backend* window = g_lastWindowHandle.load();
    std::string text = window != nullptr ? window->text(id) : std::string();
    try {
        std::u16string wide = gf_utf8ToUtf16(text);
        if (wide.size() < bufferChars) {
            return text;
        }
        // The length counts UTF-16 units with room for the terminating zero: of a 511 buffer, 510
        // units fit, and a text of 511 or more is cut to 510.
        wide.resize(bufferChars - 1);
        // A character outside the basic plane takes two units, and the cut can fall between them.
        // A first half left alone at the end is not valid UTF-16. The text is never empty here, so
        // back() is allowed.
        if (const char16_t last = wide.back(); last >= 0xD800 && last <= 0xDBFF) {
            wide.pop_back();  // half of a pair that was cut
        }
        return gf_utf16ToUtf8(wide);
    } catch (const std::exception& e) {
        gf_writeLogString(e.what());
        return std::nullopt;
    }
}

// The hours of MAX_FIT_FL in the manner of the standard string-to-float conversion (leading white space
// skipped, trailing characters ignored); "nan" and the infinities are no hours and are refused as text
// that is no number is.
float lf_parseHours(const std::string& text) {
    // Throws invalid_argument without a number and out_of_range when it does not fit a float;
    // procesTbFloat catches both. "2.5h" reads as 2.5.
    const float hours = std::stof(text);
    // std::stof accepts "nan" and "inf". A NaN would pass through std::clamp unchanged and have no
    // meaningful half-hour step.
    if (!std::isfinite(hours)) {
        throw std::invalid_argument("stof");
    }
    return hours;
}

}  // namespace

// Returns true only when a value was stored, which the callers use to decide on follow-up work. An
// unchanged, unreadable or refused entry returns false and leaves the setting as it was.
bool procesTbInt(IntEditParameter& setting) {
    bool set = false;
    const bool neverSaved = &setting == &parking_percentage;
    if (const std::optional<std::string> text = lf_fieldText(setting.controlId(), kNumberBufferChars)) {
        if (text->empty()) {
            if (neverSaved) {
                // An emptied percentage field means 0 and is not saved; other fields go back to
                // their default, which is clamped and saved.
                setting.set(0);
            } else {
                setting.set(setting.clamped(setting.defaultValue()));
                setting.save();
            }
            set = true;
        } else {
            try {
                // Reads leading digits and ignores the rest, so "12abc" gives 12 and "7.9" gives
                // 7.
                const int parsed = std::stoi(*text);
                if (parsed == setting.value()) {
                    gf_showStatus(fmt::format("Same {} value {}, no changes made", setting.name(), parsed),
                                  true);
                } else {
                    // The comparison above uses the number as typed and the clamp comes after it,
                    // so an entry beyond the limits is stored and reported as new even when the
                    // limit was already in force.
                    setting.set(setting.clamped(parsed));
                    if (!neverSaved) {
                        setting.save();
                    }
                    set = true;
                }
            } catch (const std::invalid_argument&) {
                gf_showStatus(fmt::format("invalid input: {}", *text), true);
            } catch (const std::exception& e) {
                // Reached by a number too large for an int, which is only logged; text without a
                // number is reported on the status line instead.
                gf_writeLogWarning(fmt::format("procesTbInt exception {}, h={} ", e.what(), *text));
            }
        }
    }
    if (set) {
        gf_showStatus(fmt::format("The new {} is {}", setting.name(), setting.value()), false);
    }
    // Runs on every path, so a refused or clamped entry is replaced in the field by the value in
    // force.
    setting.showValue();
    return set;
}

// Two settings move together: MAX_FIT holds the half-hour step and is the one saved, while the
// field's own setting holds the hours shown. Whatever changes one must change the other.
bool procesTbFloat(FloatEditParameter& setting) {
    bool set = false;
    if (const std::optional<std::string> text = lf_fieldText(setting.controlId(), kNumberBufferChars)) {
        if (text->empty()) {
            setting.set(std::clamp(setting.defaultValue(), setting.min(), setting.max()));
            MAX_FIT.set(MAX_FIT.clamped(MAX_FIT.defaultValue()));
            MAX_FIT.save();
            set = true;
        } else {
            try {
                const float parsed = lf_parseHours(*text);
                // An exact comparison works for half-hour values, because a float holds them
                // without rounding.
                if (parsed == setting.value()) {
                    gf_showStatus(fmt::format("Same {} value {}, no changes made", setting.name(), parsed),
                                  true);
                } else {
                    const float hours = std::clamp(parsed, setting.min(), setting.max());
                    // Half-hour steps: 0.5 h is step 0, 24 h step 47.
                    const long steps = std::lround(2.0 * static_cast<double>(hours)) - 1;
                    // Typing 3.3 gives 6.6, rounded to 7, so step 6 is stored. A tie rounds up:
                    // 2.25 gives 4.5, then 5, so step 4.
                    MAX_FIT.set(MAX_FIT.clamped(steps));
                    MAX_FIT.save();
                    // The hours are computed back from the stored step, not taken from the typed
                    // text: step 6 becomes 3.5, so 3.3 shows as 3.5 and agrees with what was
                    // saved.
                    setting.set(std::clamp(static_cast<float>(MAX_FIT.value()) * 0.5F + 0.5F, setting.min(),
                                           setting.max()));
                    set = true;
                }
            } catch (const std::exception& e) {
                // Any failed conversion ends here and goes to the log only; the field then returns
                // to the old hours.
                gf_writeLogString(fmt::format("procesTbFloat exception {}, h={} ", e.what(), *text));
            }
        }
    }
    if (set) {
        gf_showStatus(fmt::format("The new {} is {:.1F}", setting.name(), setting.value()), false);
    }
    setting.showValue();
    return set;
}

// The status line is cleared first, so that what remains afterwards belongs to this entry.
// Follow-ups run only when procesTbInt stored a value.
void lf_intEditProc(IntEditParameter& setting) {
    gf_clearStatus();
    if (&setting == &parking_percentage || &setting == &CUSTOM_MAX_PARK) {
        if (procesTbInt(setting)) {
            lf_announceParkingRenewal();
        }
    } else if (&setting == &LATERAL_RANGE) {
        if (procesTbInt(setting)) {
            g_parkParametersChanged.store(true);
            const std::int32_t nm = LATERAL_RANGE.value();
            // The range is copied into the task, so a later entry cannot change what this one
            // applies.
            gf_postToOwner([nm] { gf_setTrafficRadius(nm); });
        }
    } else if (&setting == &MAX_LIVE) {
        if (procesTbInt(setting)) {
            if (g_parkAirportLoaded.load()) {
                g_parkParametersChanged.store(true);
            } else {
                // Without a park airport the entry also becomes the user's own limit; with one it
                // is marked as a change to the parking parameters instead.
                g_userMaxLive.store(MAX_LIVE.value());
            }
            gf_postToOwner(gf_applyMaxLive);
        }
    } else if (&setting == &MATCHING_DEPTH) {
        // Kept before the call because procesTbInt overwrites it. Only a greater depth raises the
        // request: 2 to 3 does, 3 to 2 does not.
        const std::int32_t before = MATCHING_DEPTH.value();
        if (procesTbInt(setting) && MATCHING_DEPTH.value() > before) {
            g_clearUnmatchedRequest.exchange(true);
        }
    } else {
        procesTbInt(setting);
    }
}

void lf_maxFitEditProc() {
    gf_clearStatus();
    // Without a park airport the typed text stays in the field and nothing is stored.
    if (g_parkAirportLoaded.load() && procesTbFloat(MAX_FIT_FL)) {
        lf_announceParkingRenewal();
    }
}

// Nothing is parsed here. Only the install path is read and passed on; the other two actions are
// called without the text.
void lf_textEditProc(TextParameter& setting) {
    gf_clearStatus();
    if (&setting == &BLOCK_CALLSIGN) {
        lf_blockCallsign();
    } else if (&setting == &DESTINATION) {
        lf_destinationEntered();
    } else if (&setting == &ALL_INSTALL_PATH) {
        lf_installPathEntered(lf_editText(ALL_INSTALL_PATH.controlId()));
    }
}

// The layout's kind picks the handler, so a new edit field in the table is reached without a
// change here, though a second float field would still land on MAX_FIT_FL.
void lf_onEditEnter(ui::ControlId id) {
    for (const ControlSlot& slot : gf_controlLayout()) {
        if (slot.control->controlId() != id) {
            continue;
        }
        switch (slot.kind) {
            case ControlKind::intEdit:
                lf_intEditProc(dynamic_cast<IntEditParameter&>(*slot.control));
                return;
            case ControlKind::floatEdit:
                lf_maxFitEditProc();
                return;
            case ControlKind::textEdit:
                lf_textEditProc(dynamic_cast<TextParameter&>(*slot.control));
                return;
            case ControlKind::checkBox:
            case ControlKind::button:
                return;
        }
    }
}

std::string lf_editText(ui::ControlId id) {
    // A text that could not be converted becomes an empty one, so callers cannot tell it from an
    // emptied field; the log has the reason.
    return gf_trim(lf_fieldText(id, kTextBufferChars).value_or(std::string()));
}

void lf_clearEdit(ui::ControlId id) {
    if (ui::Backend* window = g_lastWindowHandle.load()) {
        window->setText(id, {});
    }
}

}  // namespace orv
