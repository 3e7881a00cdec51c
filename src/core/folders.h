#pragma once
// Folder and file names. Data, report and airport folders are relative to the working folder (the program's
// folder); the settings file and the flight-plan folder lie in the user's application-data folder.
#include <filesystem>
#include <string>

namespace orv {

using Path = std::filesystem::path;

extern const Path g_docsFolder;
extern const Path g_inputFolder;
extern const Path g_myRegcodesFolder;
extern const Path g_airportListName;
extern const Path g_outputFolder;
extern const Path g_outputInfoFolder;
extern const Path g_outputErrorsFolder;
extern const Path g_liveriesScannedPath;
extern const Path g_airportsScanLogPath;
extern const Path g_airportsFolder;
extern const Path g_learnedFolder;
extern const Path g_learnedStockFolder;
extern const Path g_learnedSimaddonFolder;
extern const Path g_learnedThirdpartyFolder;
extern const Path g_myOrbxFolder;
extern const Path g_myThirdpartyFolder;
extern const Path g_myParkAirportsPath;
extern const Path g_tbloFolder;

extern const Path g_noFltsimReportPath;
extern const Path g_airlineModelReportPath;
extern const Path g_skippedOnPriorityReportPath;
extern const Path g_inlineRegcodesReportPath;
extern const Path g_invalidAirlineCodesReportPath;
extern const Path g_invalidAircraftCodesReportPath;
extern const Path g_fixesReportPath;
extern const Path g_invalidAircraftCfgReportPath;
extern const Path g_incompleteFltsimReportPath;

// Files of the working folder.
inline constexpr const char* kVersionFileName = "version.json";
inline constexpr const char* kInstallerFileName = "install_new_version.exe";

extern const Path g_insideSystemsFolder;  // "InsideSystems", below the user's application-data folder

// <application-data folder>/Velmora_P3D, and the settings file in it. Built during static initialisation
// from the platform's application-data folder; a test may point both at another folder before it uses them.
extern Path g_appDataFolder;
extern std::string g_parametersXmlPath;

// Points g_appDataFolder at <folder>/Velmora_P3D and the settings path into it (tests and start-up only,
// before other threads exist).
void gf_setAppDataRoot(const Path& folder);

}  // namespace orv
