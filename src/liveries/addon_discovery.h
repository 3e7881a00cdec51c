#pragma once
// The livery folders of the automatic mode (LIG_AUTOMATIC): the SimObjects folders of the active packages
// of the user's add-on package list add-ons.cfg (through each package's add-on.xml) and the active entries of
// the machine-wide simobjects.cfg. The files are read as lines of text in any supported encoding; every
// keyword test is a case-sensitive substring test on the whole line. Start-up thread only.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Appends the SimObjects folders of the active packages of
// <application-data folder>/Lockheed Martin/Prepar3D v<5|6>/add-ons.cfg. A missing file is logged as not
// found and gives none; so, with its reason, does a file (or a package's add-on.xml) that cannot be checked.
// Throws UserErrorException 77 when the simulator's version is unknown.
void lf_readAddOnsCfg(std::vector<std::string>& folders);
// Appends the folders of the active entries of C:\ProgramData\Lockheed Martin\Prepar3D v<5|6>\simobjects.cfg;
// a missing file is passed over without a log line, one that cannot be checked with one. Throws as
// lf_readAddOnsCfg does.
void lf_readSimObjectsCfg(std::vector<std::string>& folders);

// The rules on the lines of a file already read (each logs as the readers do).
// add-ons.cfg: the folders of the active [Package] sections, trimmed, in file order.
std::vector<std::string> lf_packageFolders(const std::vector<std::string>& lines);
// add-on.xml: the <Path> of each line that follows a SimObjects line, appended unchanged.
void lf_addOnXmlFolders(const std::vector<std::string>& lines, std::vector<std::string>& folders);
// simobjects.cfg: the paths of the active [Entry] sections, those with a SimObjects part below the simulator
// folder (SIM_INSTALL_PATH); the simulator's own object folders are left out.
void lf_simObjectsFolders(const std::vector<std::string>& lines, std::vector<std::string>& folders);

// The steps of those rules, one line each. The section rule of both .cfg files: a header line closes the
// section before it and opens one (the header is not kept); the other lines of a section are kept unless
// they hold a dropped word; a closed section with an active line hands every kept line to the path rule.
struct CfgSectionState {
    bool inSection = false;
    std::vector<std::string> kept;
};
// add-ons.cfg: headers "Package", "PACKAGE"; dropped "Required", "REQUIRED"; path rule lf_addPackagePath.
void lf_addOnsCfgLine(CfgSectionState& state, std::string_view line, std::vector<std::string>& packages);
// A line with "Path" (any of three spellings) and "=": the trimmed text after the first "=".
void lf_addPackagePath(std::string_view line, std::vector<std::string>& packages);
// add-on.xml: the line after a SimObjects line is the component's path line.
void lf_addOnXmlLine(bool& pending, std::string_view line, std::vector<std::string>& folders);
// simobjects.cfg: headers "Entry", "ENTRY"; dropped "Title", "Required"; path rule lf_addSimObjectsPath.
void lf_simObjectsCfgLine(CfgSectionState& state, std::string_view line, std::vector<std::string>& folders);
// A path line: as it stands without "SimObjects", below SIM_INSTALL_PATH with it, none for the simulator's
// own object folders.
void lf_addSimObjectsPath(std::string_view line, std::vector<std::string>& folders);

// The two fixed files (not yet looked up on disk).
std::filesystem::path lf_addOnsCfgPath();
std::filesystem::path lf_simObjectsCfgPath();

}  // namespace orv
