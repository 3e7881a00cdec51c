/*
 * Composes the program's folder and file names from one another during static initialisation. The
 * relative paths are constants, while the application-data folder and the settings path are
 * variables that gf_setAppDataRoot() moves together. Static objects of other translation units
 * cannot count on these names being built yet.
 */
#include "core/folders.h"

#include "platform/system/app_data.h"

namespace orv {

// One translation unit holds every name, so each composed path is built after its parts.
const Path g_docsFolder = "docs";
const Path g_inputFolder = "input";
const Path g_myRegcodesFolder = g_inputFolder / "my_regcodes";
const Path g_airportListName = "airports_p3d.xml";
const Path g_outputFolder = "output";
const Path g_outputInfoFolder = g_outputFolder / "info";
const Path g_outputErrorsFolder = g_outputFolder / "errors";
const Path g_liveriesScannedPath = g_outputFolder / "LiveriesScanned.xml";
const Path g_airportsScanLogPath = g_outputInfoFolder / "AirportsScanLog.txt";
const Path g_airportsFolder = "airports";
const Path g_learnedFolder = g_airportsFolder / "learned";
// Composes to airports/learned/stock, so both g_airportsFolder and g_learnedFolder must be defined
// above this line.
const Path g_learnedStockFolder = g_learnedFolder / "stock";
const Path g_learnedSimaddonFolder = g_learnedFolder / "simaddon";
const Path g_learnedThirdpartyFolder = g_learnedFolder / "thirdparty";
const Path g_myOrbxFolder = g_airportsFolder / "my_ORBX";
const Path g_myThirdpartyFolder = g_airportsFolder / "my_thirdparty";
const Path g_myParkAirportsPath = g_airportsFolder / "my_park_airports.txt";
const Path g_tbloFolder = "TBLO";

const Path g_noFltsimReportPath = g_outputInfoFolder / "AircraftCfgWithNoFltsimSection.txt";
const Path g_airlineModelReportPath = g_outputInfoFolder / "AirlineModelConversions.txt";
const Path g_skippedOnPriorityReportPath = g_outputInfoFolder / "LiveriesSkippedOnPriority.txt";
const Path g_inlineRegcodesReportPath = g_outputErrorsFolder / "InlineRegcodes.txt";
const Path g_invalidAirlineCodesReportPath = g_outputErrorsFolder / "InvalidAirlineCodes.txt";
const Path g_invalidAircraftCodesReportPath = g_outputErrorsFolder / "InvalidAircraftCodes.txt";
const Path g_fixesReportPath = g_outputErrorsFolder / "Fixes.txt";
const Path g_invalidAircraftCfgReportPath = g_outputErrorsFolder / "InvalidAircraftCfgFiles.txt";
const Path g_incompleteFltsimReportPath = g_outputErrorsFolder / "IncompleFltsimSections.txt";

const Path g_insideSystemsFolder = "InsideSystems";

Path g_appDataFolder = platform::appDataFolder() / "Velmora_P3D";
// A separate string that does not follow later changes of g_appDataFolder; whoever changes the
// folder must set this one too.
std::string g_parametersXmlPath = (g_appDataFolder / "parameters.xml").string();

// The folder is assigned first because the settings path is derived from it. "D:/test" gives
// "D:/test/Velmora_P3D" and the parameters.xml inside it. Nothing is locked here, and a copy of
// either value taken earlier keeps the old location.
void gf_setAppDataRoot(const Path& folder) {
    g_appDataFolder = folder / "Velmora_P3D";
    g_parametersXmlPath = (g_appDataFolder / "parameters.xml").string();
}

}  // namespace orv
