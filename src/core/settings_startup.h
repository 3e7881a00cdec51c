#pragma once
// The settings at every start and restart: "parameters.xml" read, the version that ran last compared with
// the running one, and the traffic radius taken from LATERAL_RANGE.
namespace orv {

// Runs first in the start-up thread's initialisation.
void lf_initParameters();

// Records the running version in PROGRAM_VERSION when it differs from the stored one. A newer running
// version is an update: it is logged, the installer left by the update check is removed and both scans are
// switched on (saved and shown). A first start (PROGRAM_VERSION empty) is no update. Throws
// std::filesystem::filesystem_error when the installer exists but cannot be removed.
void lf_checkVersionUpdate();

}  // namespace orv
