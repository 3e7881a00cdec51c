#pragma once
// The simulator's scenery configuration as the automatic airports scan reads it: the scenery library
// scenery.cfg (active areas with a local path) and the add-on list scenery_add-ons.xml (every <Path>), both
// in the simulator's machine-wide configuration folder; the tests that keep the stock scenery out of the
// scan. The line tests are those of core/sim_config_lines.h, shared with the livery scan.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The configuration file of that name in the simulator's machine-wide configuration folder,
// "C:\ProgramData\Lockheed Martin\Prepar3D v<major>", as a path of this machine (core/windows_paths.h).
// UserErrorException 77 when the major version is unknown.
std::filesystem::path lf_sceneryConfigFile(std::string_view name);

// Appends the local paths of the active areas of scenery.cfg (relative ones below SIM_INSTALL_PATH) that
// are no stock scenery.
void lf_readSceneryCfg(std::vector<std::string>& folders);
// Appends every <Path> of scenery_add-ons.xml as it stands.
void lf_readSceneryAddonsXml(std::vector<std::string>& folders);

// The steps of the scenery.cfg reader. An area block is the trimmed lines after a line holding "Area",
// "AREA" or "area", without lines holding "Required", "Title" or "Layer" (each also in capitals).
struct AreaBlockState {
    bool inBlock = false;
    std::vector<std::string> block;
};
void lf_collectAreaBlock(const std::string& line, AreaBlockState& state, const std::string& installFolder,
                         std::vector<std::string>& folders);
// A block with an active line gives the local path of each of its lines.
void lf_takeActiveAreaPaths(const std::vector<std::string>& block, const std::string& installFolder,
                            std::vector<std::string>& folders);
// A "Local" line (any of Local, LOCAL, local) without a stock region marker: its value after the first "=",
// joined below the install folder as Windows joins paths unless it holds a drive (":\"), unless it lies in
// the stock scenery.
void lf_takeLocalPath(const std::string& line, const std::string& installFolder,
                      std::vector<std::string>& folders);
// The <Path> of a scenery_add-ons.xml line, as it stands.
void lf_collectAddonPath(const std::string& line, std::vector<std::string>& folders);

// The line holds one of the 45 markers of the stock region folders ("\Cities", "\World", "\0106", ...).
bool lf_isStockSceneryFolder(std::string_view line);
// The path contains the stock scenery folder (g_stockSceneryPath), as it stands or as the path of this
// machine that it names (a Windows path through the drive map); false while that folder is not set.
bool lf_isInStockScenery(std::string_view path);

}  // namespace orv
