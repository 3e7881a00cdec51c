// The aircraft.cfg readers on arbitrary bytes, as the ordinary file of an aircraft folder and as the file of
// an IVAO package: every way out takes the task out of the worker count, no exception but the file system's
// leaves a task, and every livery has a title of its own that it was the first to take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "core/random.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/aircraft_dbase.h"
#include "liveries/cfg_keys.h"
#include "liveries/scan_reports.h"

namespace {

namespace fs = std::filesystem;

void lf_require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// An aircraft folder with the files a plain section names, and a small data base.
struct Setting {
    fs::path regular;
    fs::path ivao;

    Setting() {
        const fs::path root =
            fs::temp_directory_path() / ("vlmr_aircraft_cfg_fuzz_" + std::to_string(::getpid()));
        const fs::path ivaoFolder = root / "IVAO_MTL" / "IVAO_A320";
        for (const fs::path& folder : {root / "Plain", ivaoFolder}) {
            fs::create_directories(folder / "model");
            fs::create_directories(folder / "texture.1");
            std::ofstream(folder / "plane.air") << "air";
        }
        regular = root / "Plain" / "aircraft.cfg";
        ivao = ivaoFolder / "aircraft.cfg";
        for (const char* type : {"A320", "B738", "C172"}) {
            orv::g_knownTypes.insert(type);
        }
        orv::g_largeTypes.insert("A320");
        for (const char* airline : {"DLH", "BAW", "ZZZ", "PVT"}) {
            orv::g_icaoAirlines.insert(airline);
        }
        orv::g_modelFixes.emplace("A32N", "A320");
    }
};

void lf_checkLiveries(const std::list<orv::LiveryData>& liveries) {
    std::set<std::string> titles;
    for (const orv::LiveryData& d : liveries) {
        lf_require(!d.title.empty() && titles.insert(d.title).second);
        lf_require(!d.type.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Setting setting;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const fs::path& path : {setting.regular, setting.ivao}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        orv::lf_releaseScanLists();
        orv::g_runningWorkers = 1;
        try {
            lf_checkLiveries(path == setting.regular ? orv::lf_searchLiveriesinFile(1, path)
                                                     : orv::lf_searchIvaoLiveriesInFile(1, path));
        } catch (const fs::filesystem_error&) {
            // A name in the file may lead the checks through the system's own limits (a name too long).
        }
        lf_require(orv::g_runningWorkers.load() == 0);
    }
    // The single-line readers on every line of the input.
    std::string value;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const std::string_view line(bytes.data() + start, end - start);
        if (orv::lf_readTitleKey(line, value)) {
            lf_require(!value.empty());
        }
        const std::string number = orv::lf_fltsimHeaderNumber(line);
        lf_require(number.find_first_not_of("0123456789") == std::string::npos);
        start = end + 1;
    }
    return 0;
}
