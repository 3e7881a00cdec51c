#pragma once
// The AI flight plans of live aircraft whose origin and destination are known: one small file per
// simulator object in a folder of the application-data folder, created at every start-up and removed at
// every exit. A file-system error while writing or deleting a plan is logged and the aircraft goes on
// without one; it never ends the program. Main-loop thread, except the folder's creation (start-up) and
// removal (exit).
#include <cstdint>
#include <filesystem>

#include "fleet/aircraft_records.h"

namespace orv {

// <application-data folder>/orig_dest; set by gf_createFlightPlanFolder.
extern std::filesystem::path g_flightPlanFolder;

// Sets g_flightPlanFolder and creates it (and the application-data folder) when missing; plans an earlier
// run left there ("<object id>.pln" and their temporary files) are removed, anything else stays. True when
// the folder exists afterwards. A file-system failure throws std::filesystem::filesystem_error (the
// start-up's reporter shows it).
bool gf_createFlightPlanFolder();
// Removes the folder with everything in it. A failure while looking or removing is logged; true when the
// folder is gone, as a last look finds (an error of that look throws).
bool gf_removeFlightPlanFolder();

// "<object id>.pln".
std::filesystem::path gf_flightPlanFileName(std::uint32_t objectId);
// g_flightPlanFolder joined with the file name of the object.
std::filesystem::path gf_flightPlanPath(std::uint32_t objectId);

// Writes the eight-line plan of the aircraft (flight rules by category, origin and destination, the codes
// XML-escaped) to the path, through a temporary file renamed over it. True only when the whole file was
// written and closed; a failure is logged and gives false. Never throws.
bool gf_writeFlightPlan(const std::filesystem::path& path, const AircraftSpec& aircraft);
// Deletes the plan when it exists. False, with the failure logged, when it could not be deleted. Never
// throws.
bool gf_deleteFlightPlan(const std::filesystem::path& path);

}  // namespace orv
