/*
 * Reports each aircraft the simulator refuses and stops with a user error when refusals pile up;
 * it also lists the aircraft without a livery in the log.
 */
#include "traffic/creation_failures.h"

#include <string>

#include <fmt/format.h>

#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "liveries/services.h"
#include "traffic/engine/engine.h"

namespace orv {

namespace {
constexpr std::size_t kTooManyRefusals = 20;
constexpr const char* kSimulatorName = "P3D";
}  // namespace

void gf_reportCreationFailure(const AircraftSpec& aircraft) {
    // Shown before the count is tested, so the refusal that leads to the throw still gets its
    // status line.
    gf_showStatus(
        fmt::format("{} \"{}\" could not be created by your Sim!", aircraft.callsign, aircraft.liveryTitle),
        true);
    const std::size_t refusals =
        gf_noteRefusedCreation(aircraft.liveryTitle, aircraft.type + " " + aircraft.airline);
    if (refusals >= kTooManyRefusals) {
        const std::string text =
            fmt::format("there are too many liveries that could not be created by {}!", kSimulatorName);
        // Written first, because the throw leaves the function.
        gf_writeLogLine(fmt::format("\n{}Error 81, {}\n", kWarningPrefix, text));
        throw UserErrorException(81, text + ", see Log.txt");
    }
}

void gf_logUnmatched() {
    // Tested before the heading, which would otherwise stand in the log without entries.
    if (g_unmatchedAircraft.empty() || !LOG.value()) {
        return;
    }
    gf_writeLogLine("\nNo match found for: ");
    for (const std::string& entry : g_unmatchedAircraft) {
        gf_writeLogLine(entry);
    }
    gf_writeLogLine("");
}

}  // namespace orv
