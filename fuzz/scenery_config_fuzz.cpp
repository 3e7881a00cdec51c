// The readers of the simulator's configuration files on arbitrary bytes: the scenery library scenery.cfg and
// the add-on list scenery_add-ons.xml of the airports scan, the add-on package list add-ons.cfg with a
// package's add-on.xml, and simobjects.cfg of the livery scan. The bytes are each file in turn, read from
// where the simulator keeps it (in whatever encoding they turn out to be), and each line goes through the
// line steps as well. No reader may crash, throw or hang, and what they append is never longer than the
// input and the folders it is joined below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "airports/scenery_config.h"
#include "core/installation.h"
#include "core/settings.h"
#include "core/sim_config_lines.h"
#include "core/windows_paths.h"
#include "liveries/addon_discovery.h"

namespace {

namespace fs = std::filesystem;

void lf_require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A stand-in installation: the simulator folder (drive C is the folder above it), the user's application
// data, and one add-on package that add-ons.cfg can name.
struct Setting {
    fs::path root;
    fs::path config;   // C:\ProgramData\Lockheed Martin\Prepar3D v5
    fs::path addOns;   // add-ons.cfg
    fs::path package;  // the package folder, which holds add-on.xml
    std::string packageLines;

    Setting() : root(fs::temp_directory_path() / ("vlmr_scenery_config_fuzz_" + std::to_string(::getpid()))) {
        config = root / "ProgramData" / "Lockheed Martin" / "Prepar3D v5";
        addOns = root / "appdata" / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg";
        package = root / "Package";
        for (const fs::path& folder : {config, addOns.parent_path(), package, root / "Prepar3D v5"}) {
            fs::create_directories(folder);
        }
        ::setenv("XDG_CONFIG_HOME", (root / "appdata").c_str(), 1);
        orv::gf_setDriveMapPathForTests(root /
                                        "drives.txt");  // none: drive C is the folder above the simulator
        orv::SIM_INSTALL_PATH.set((root / "Prepar3D v5").string());
        orv::g_stockSceneryPath = root / "Prepar3D v5" / "Scenery";
        packageLines = "[Package.0]\nPath=" + package.string() + "\nActive=true\n";
    }
};

void lf_write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What one reader appended: each folder no longer than the input and the longest folder it may be joined to.
void lf_checkAppended(const std::vector<std::string>& folders, std::size_t bound) {
    for (const std::string& folder : folders) {
        lf_require(folder.size() <= bound);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Setting setting;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Each UTF-16 unit may become up to three bytes of UTF-8; a relative path is joined below the simulator.
    const std::size_t bound = 3 * size + orv::SIM_INSTALL_PATH.value().size() + 1;

    std::vector<std::string> folders;
    lf_write(setting.config / "scenery.cfg", bytes);
    orv::lf_readSceneryCfg(folders);
    lf_write(setting.config / "scenery_add-ons.xml", bytes);
    orv::lf_readSceneryAddonsXml(folders);
    lf_checkAppended(folders, bound);

    folders.clear();
    lf_write(setting.addOns, bytes);
    lf_write(setting.package / "add-on.xml", "");
    orv::lf_readAddOnsCfg(folders);
    // The package of the stand-in installation with the bytes as its add-on.xml.
    lf_write(setting.addOns, setting.packageLines);
    lf_write(setting.package / "add-on.xml", bytes);
    orv::lf_readAddOnsCfg(folders);
    lf_write(setting.config / "simobjects.cfg", bytes);
    orv::lf_readSimObjectsCfg(folders);
    lf_checkAppended(folders, bound);

    // The line steps on the lines as they stand, without a file.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        lines.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    folders.clear();
    orv::AreaBlockState area;
    const std::string installFolder = orv::SIM_INSTALL_PATH.value();
    for (const std::string& line : lines) {
        orv::lf_collectAreaBlock(line, area, installFolder, folders);
        orv::lf_collectAddonPath(line, folders);
        bool active = false;
        orv::gf_isActiveLine(active, line);
    }
    lf_checkAppended(folders, bound);
    const std::vector<std::string> packages = orv::lf_packageFolders(lines);
    lf_require(packages.size() <= lines.size());
    folders.clear();
    orv::lf_addOnXmlFolders(lines, folders);
    orv::lf_simObjectsFolders(lines, folders);
    lf_checkAppended(folders, bound);
    return 0;
}
