// The three text fields: the simulator's install path, the blocked callsign and the destination.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "airports/services.h"
#include "app/edit_fields.h"
#include "app/run_state.h"
#include "core/owner_queue.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/version.h"

namespace orv {

namespace {

// Both limits are inclusive and count bytes, so 4 and 8 are accepted while 3 and 9 are refused.
constexpr std::size_t kMinCallsignBytes = 4;
constexpr std::size_t kMaxCallsignBytes = 8;
constexpr std::size_t kAirportCodeBytes = 4;

// Changes only a to z, whatever the locale; digits and the bytes of non-ASCII characters pass
// through, so the length stays the same.
std::string lf_upperCaseAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

}  // namespace

void lf_installPathEntered(const std::string& text) {
    // The error must go first: while one is shown, gf_showStatus ignores its text and the messages
    // below would be lost.
    gf_clearError();
    gf_clearStatus();
    if (text.empty()) {
        // An emptied field forgets the stored path without a restart; the test avoids a needless
        // save when none was stored.
        if (!SIM_INSTALL_PATH.value().empty()) {
            SIM_INSTALL_PATH.setAndSave({});
        }
        return;
    }
    std::error_code error;
    // Any kind of entry counts, a dangling link too.
    const std::filesystem::file_status entry = std::filesystem::symlink_status(text, error);
    // Tested before the error code, which may be set for a missing path as well.
    if (entry.type() == std::filesystem::file_type::not_found) {
        gf_showStatus(fmt::format("This install path does not exist: {}", text), true);
    } else if (error) {
        gf_showStatus(fmt::format("This install path cannot be checked: {} ({})", text, error.message()),
                      true);
    } else {
        // Saved before the exit is requested, because the restarted start-up reads the path from
        // the settings. The countdown is 3 seconds.
        SIM_INSTALL_PATH.setAndSave(text);
        gf_showStatus(fmt::format("Install path exists, {} will restart", kProductName), true);
        gf_exitProgram(ExitReason::RestartIpp, 3);
    }
}

void lf_blockCallsign() {
    gf_clearStatus();
    std::string typed = lf_editText(BLOCK_CALLSIGN.controlId());
    if (typed.empty()) {
        // Emptying the field works like the unblock control; with nothing blocked it does nothing
        // more.
        if (!BLOCK_CALLSIGN.value().empty()) {
            lf_unblockCallsign();
        }
        return;
    }
    if (typed.size() < kMinCallsignBytes || typed.size() > kMaxCallsignBytes) {
        gf_showStatus(fmt::format("callsign \"{}\" is not valid", typed), true);
        // Puts the callsign still in force back in place of the refused text.
        BLOCK_CALLSIGN.showValue();
        return;
    }
    // Before the comparison, so that "abc123" is recognised as the stored "ABC123" and causes no
    // second save or request.
    typed = lf_upperCaseAscii(std::move(typed));
    if (typed == BLOCK_CALLSIGN.value()) {
        gf_showStatus(fmt::format("callsign \"{}\" was already set ...", typed), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    BLOCK_CALLSIGN.set(typed);
    BLOCK_CALLSIGN.save();
    BLOCK_CALLSIGN.showValue();
    UNBLOCK.enable();
    gf_showStatus(fmt::format("live aircraft with callsign \"{}\" will be blocked", typed), true);
    // Raised last, so that the main loop finds the new callsign in place when it takes the
    // request.
    g_blockRequest.exchange(true);
}

void lf_unblockCallsign() {
    // The callsign is kept for the message below, which is written after the stored value has been
    // emptied.
    const std::string old = BLOCK_CALLSIGN.value();
    if (old.empty()) {
        return;
    }
    BLOCK_CALLSIGN.set({});
    BLOCK_CALLSIGN.save();
    BLOCK_CALLSIGN.showValue();
    UNBLOCK.setEnabled(false);
    gf_showStatus(fmt::format("no more blocking of live aircraft \"{}\"", old), true);
    g_blockRequest.exchange(true);
}

void lf_destinationEntered() {
    gf_clearStatus();
    std::string typed = lf_editText(DESTINATION.controlId());
    if (typed.empty()) {
        // Not saved: the file keeps the previous destination until it is saved again or cleared at the end.
        DESTINATION.set({});
        RE_READ.enable();
        gf_showStatus("destination set to empty", true);
        return;
    }
    if (typed.size() != kAirportCodeBytes) {
        gf_showStatus(fmt::format("destination \"{}\" is not valid", typed), true);
        DESTINATION.showValue();
        return;
    }
    typed = lf_upperCaseAscii(std::move(typed));
    // Compared in upper case: "eham" typed over a stored "EHAM" ends here, without a lookup or a
    // reordering of the park-airport list.
    if (typed == DESTINATION.value()) {
        gf_showStatus(fmt::format("destination \"{}\" was already set ...", typed), true);
        DESTINATION.showValue();
        return;
    }
    // The airport list and the park-airport list belong to the owner of the run's state.
    gf_postParkWork([code = std::move(typed)] {
        // Only a code found in the airport list replaces the stored destination; an unknown one
        // changes nothing, and the field shows the old value again.
        if (const std::optional<Airport> airport = gf_findAirport(code)) {
            lf_setDestination(code, GeoPosition{airport->lat, airport->lon});
        } else {
            gf_showStatus(fmt::format("destination \"{}\" is unknown ...", code), true);
            DESTINATION.showValue();
        }
    });
}

// Expects a code already found in the airport list, and a caller entitled to change the
// park-airport list: lf_startUp holds the park lock, lf_destinationEntered goes through
// gf_postParkWork.
void lf_setDestination(const std::string& code, const GeoPosition& position) {
    DESTINATION.set(code);
    DESTINATION.save();
    DESTINATION.showValue();
    gf_showStatus(fmt::format("New destination: {}", code), true);
    gf_moveParkAirportToFront(code, position);
    // Stays disabled while a destination is set; lf_destinationEntered enables it again once the
    // field is emptied.
    RE_READ.setEnabled(false);
}

}  // namespace orv
