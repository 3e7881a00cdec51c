/*
 * Collects the add-on scenery folders the airports scan is to walk, from two configuration files
 * read line by line. For scenery.cfg the lines gather in a block until the next area header, and
 * only then is the block judged as a whole and its local paths taken; for the add-on list each
 * line is judged alone. Both readers append to the caller's list and log how many folders they
 * added. An unreadable file adds nothing and does not end the scan. The stock scenery tests here
 * also serve the folder walk.
 */
#include "airports/scenery_config.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <fmt/format.h>

#include "core/installation.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/settings.h"
#include "core/sim_config_lines.h"
#include "core/text.h"
#include "core/text_file.h"
#include "core/windows_paths.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kExtraLines = 256;

// Matched as plain text anywhere in a line and with letter case, hence the three spellings of
// Cities. The count in the type must follow the list: a count too high would leave empty markers
// at the end, and an empty marker is found in every line, so that no local path would be taken.
constexpr std::array<std::string_view, 45> kStockMarkers = {
    "\\Cities", "\\CITIES", "\\cities", "\\World", "\\BASE", "\\0006", "\\0007", "\\0103",   "\\0106",
    "\\0107",   "\\0206",   "\\0207",   "\\0307",  "\\0407", "\\0505", "\\0506", "\\0507",   "\\0606",
    "\\0607",   "\\0706",   "\\0707",   "\\0805",  "\\0806", "\\0807", "\\0900", "\\0906",   "\\0907",
    "\\1000",   "\\1006",   "\\1007",   "\\1100",  "\\1102", "\\1107", "\\AFRI", "\\ASIA",   "\\AUST",
    "\\EURE",   "\\EURW",   "\\NAMC",   "\\NAME",  "\\NAMW", "\\OCEN", "\\SAME", "\\Global", "\\Bathymetry"};

bool lf_isAreaHeader(std::string_view line) {
    return gf_containsAnyOf(line, {"Area", "AREA", "area"});
}

// Free text such as "Title=Local airfield" would otherwise pass the test for a "Local" line and be
// taken as a folder.
bool lf_isDroppedFromBlock(std::string_view line) {
    return gf_containsAnyOf(line, {"Required", "REQUIRED", "Title", "TITLE", "Layer", "LAYER"});
}

// The lines of a configuration file, or none (and the " not found!" line) when it cannot be read.
bool lf_readConfigLines(const fs::path& path, std::vector<std::string>& lines) {
    std::error_code error;
    // The form with an error code does not throw, so a missing file still reaches the read below
    // and its log line. On failure the returned size is a huge number, which is why the error is
    // asked before it is used. A file of 3,000 bytes reserves 3,256 lines; the cap is 1,048,576
    // plus the extra.
    const std::uintmax_t bytes = fs::file_size(path, error);
    // Room for a line per byte, as the files are short; a size that cannot be read reserves only the extra.
    lines.reserve((error ? 0 : std::min<std::uintmax_t>(bytes, 1U << 20U)) + kExtraLines);
    if (!gf_readExtTextFileToStringVector(path, lines)) {
        gf_writeLogString(path.string() + " not found!");
        return false;
    }
    return true;
}

void lf_logFound(std::size_t found) {
    gf_writeLogString(fmt::format("{} scenery add-on paths found\n", found));
}

}  // namespace

fs::path lf_sceneryConfigFile(std::string_view name) {
    const fs::path path = gf_localPath("C:\\ProgramData\\Lockheed Martin\\Prepar3D v" + gf_p3dMajorVersion() +
                                       "\\" + std::string(name));
    // Windows finds the file whatever the letter case of its names.
    std::error_code ec;
    const fs::path found = gf_findEntry(path, ec);
    // Without a match the path as built is returned, so the caller can still name it in its "not
    // found!" line.
    return found.empty() ? path : found;
}

void lf_readSceneryCfg(std::vector<std::string>& folders) {
    const fs::path path = lf_sceneryConfigFile("scenery.cfg");
    gf_writeLogString(fmt::format("\nReading: {} for airport add-ons ...", path.string()));
    // The list may already hold folders from the other reader; only the difference is logged.
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readConfigLines(path, lines)) {
        const std::string installFolder = SIM_INSTALL_PATH.value();
        AreaBlockState state;
        for (const std::string& line : lines) {
            lf_collectAreaBlock(line, state, installFolder, folders);
        }
        // A block is handed on by the header that follows it, and the last one has none.
        if (state.inBlock && !state.block.empty()) {
            lf_takeActiveAreaPaths(state.block, installFolder, folders);
        }
    }
    lf_logFound(folders.size() - before);
}

// Lines before the first header are ignored, as inBlock is still false. The state must be kept by
// the caller from line to line, and the caller must hand on the block left at the end.
void lf_collectAreaBlock(const std::string& line, AreaBlockState& state, const std::string& installFolder,
                         std::vector<std::string>& folders) {
    if (lf_isAreaHeader(line)) {
        state.inBlock = true;
        if (!state.block.empty()) {
            lf_takeActiveAreaPaths(state.block, installFolder, folders);
            state.block.clear();
        }
        return;
    }
    if (state.inBlock && !lf_isDroppedFromBlock(line)) {
        state.block.push_back(gf_trim(line));
    }
}

void lf_takeActiveAreaPaths(const std::vector<std::string>& block, const std::string& installFolder,
                            std::vector<std::string>& folders) {
    bool active = false;
    // All lines are looked at before any path is taken, since the active line may come after the
    // local one.
    for (const std::string& line : block) {
        gf_isActiveLine(active, line);
    }
    if (!active) {
        return;
    }
    for (const std::string& line : block) {
        lf_takeLocalPath(line, installFolder, folders);
    }
}

void lf_takeLocalPath(const std::string& line, const std::string& installFolder,
                      std::vector<std::string>& folders) {
    if (!gf_containsAnyOf(line, {"Local", "LOCAL", "local"}) || lf_isStockSceneryFolder(line)) {
        return;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return;
    }
    // Only the first "=" divides the line, so a folder name that holds a further "=" stays whole.
    std::string value = gf_trim(std::string_view(line).substr(equals + 1));
    if (value.find(":\\") == std::string::npos) {
        value = gf_joinWindowsPath(installFolder, value);
    }
    // The marker test above saw only the line as written. A relative value can be compared with
    // the stock folder only now that it is a full path.
    if (lf_isInStockScenery(value)) {
        return;
    }
    gf_writeLogString(fmt::format("      found:{}", gf_logFileText(value)));
    // Moved only after the log line has used it.
    folders.push_back(std::move(value));
}

void lf_readSceneryAddonsXml(std::vector<std::string>& folders) {
    const fs::path path = lf_sceneryConfigFile("scenery_add-ons.xml");
    gf_writeLogString(fmt::format("\nReading {} for add-on airport ...", path.string()));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readConfigLines(path, lines)) {
        for (const std::string& line : lines) {
            lf_collectAddonPath(line, folders);
        }
    }
    lf_logFound(folders.size() - before);
}

// A line without a path gives an empty text and is passed over. No stock test is made here; the
// walk makes its own.
void lf_collectAddonPath(const std::string& line, std::vector<std::string>& folders) {
    std::string path = gf_pathFromXmlLine(line);
    if (path.empty()) {
        return;
    }
    gf_writeLogString(fmt::format("found path:{}", gf_logFileText(path)));
    folders.push_back(std::move(path));
}

bool lf_isStockSceneryFolder(std::string_view line) {
    return std::any_of(kStockMarkers.begin(), kStockMarkers.end(), [line](std::string_view marker) {
        return line.find(marker) != std::string_view::npos;
    });
}

bool lf_isInStockScenery(std::string_view path) {
    const std::string stock = g_stockSceneryPath.string();
    // An empty text is found in every path, so without this every folder would count as stock
    // scenery.
    if (stock.empty()) {
        return false;
    }
    // The conversion to a path of this machine is made only when the plain comparison fails.
    return path.find(stock) != std::string_view::npos ||
           gf_localPath(path).string().find(stock) != std::string::npos;
}

}  // namespace orv
