#pragma once
// The livery folders of the automatic mode (LIG_AUTOMATIC): the SimObjects folders of the active packages
// of the user's add-on package list add-ons.cfg (through each package's add-on.xml) and the active entries of
// the machine-wide simobjects.cfg. The files are read as lines of text in any supported encoding; every
// keyword test is a case-sensitive substring test on the whole line. Start-up thread only.
#include <filesystem>
#include <string>
#include <vector>

namespace orv {

// Appends the SimObjects folders of the active packages of
// <application-data folder>/Lockheed Martin/Prepar3D v<5|6>/add-ons.cfg. A missing file is logged as not
// found and gives none. Throws UserErrorException 77 when the simulator's version is unknown, and the file
// system's error when a look-up fails for another reason than a missing file.
void lf_readAddOnsCfg(std::vector<std::string>& folders);
// Appends the folders of the active entries of C:\ProgramData\Lockheed Martin\Prepar3D v<5|6>\simobjects.cfg;
// a missing file is passed over without a log line. Throws as lf_readAddOnsCfg does.
void lf_readSimObjectsCfg(std::vector<std::string>& folders);

// The rules on the lines of a file already read (each logs as the readers do).
// add-ons.cfg: the folders of the active [Package] sections, trimmed, in file order.
std::vector<std::string> lf_packageFolders(const std::vector<std::string>& lines);
// add-on.xml: the <Path> of each line that follows a SimObjects line, appended unchanged.
void lf_addOnXmlFolders(const std::vector<std::string>& lines, std::vector<std::string>& folders);
// simobjects.cfg: the paths of the active [Entry] sections, those with a SimObjects part below the simulator
// folder (SIM_INSTALL_PATH); the simulator's own object folders are left out.
void lf_simObjectsFolders(const std::vector<std::string>& lines, std::vector<std::string>& folders);

// The two fixed files (not yet looked up on disk).
std::filesystem::path lf_addOnsCfgPath();
std::filesystem::path lf_simObjectsCfgPath();

}  // namespace orv
