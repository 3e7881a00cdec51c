/*
 * Generates scenery files whose content depends only on the arguments, so repeated runs give the
 * same bytes. airportBgl and objectsBgl assemble images with the bgl builders, writeSceneryTree
 * spreads them over numbered folders, and folderFiles reads a tree back for comparison.
 */
#include "support/scenery_tree.h"

#include <fmt/format.h>

#include <vector>

#include "support/bgl_builder.h"
#include "support/temp_dir.h"

namespace orv::test {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kObjectsRecord = 0x65;
constexpr std::uint32_t kObjectsSection = 0x25;
constexpr std::size_t kFilesPerFolder = 50;

// One record of about that many bytes, its size a whole number of words as in real files.
std::string lf_fill(std::size_t bytes) {
    if (bytes == 0) {
        return {};
    }
    // Rounds payload plus the 6-byte record head up to a multiple of four: 100 asks for 106,
    // becomes 108 and leaves a payload of 102.
    const std::size_t payload = (bytes + 6 + 3) / 4 * 4 - 6;
    return bgl::record(kObjectsRecord, std::string(payload, 'o'));
}

}  // namespace

std::string airportBgl(const std::string& ident, int gates, int helipads, std::size_t fillBytes) {
    std::string subRecords = bgl::nameRecord(ident + " Airport");
    for (int i = 0; i < helipads; ++i) {
        subRecords += bgl::helipadRecord(47.0 - i * 0.001, 8.0, 20.0F + static_cast<float>(i), 30.0F);
    }
    std::vector<bgl::Parking> entries;
    for (int i = 0; i < gates; ++i) {
        // The remainders vary the gates while keeping values in range: radii run from 15 to 35 m
        // in steps of 5, and types from 1 to 11 fit their four bits.
        bgl::Parking p =
            bgl::parking(static_cast<std::uint16_t>(i + 1), 15.0F + static_cast<float>(i % 5) * 5.0F,
                         static_cast<std::uint8_t>(1 + i % 11));
        p.nameCode = static_cast<std::uint8_t>(i % 3 == 0 ? 10 : 12 + i % 26);
        p.lat = 47.0 + i * 0.0005;
        p.lon = 8.0 + (i % 7) * 0.0005;
        p.headingDeg = static_cast<float>((i * 37) % 360);
        if (i % 4 == 0) {
            p.airlines = {"SWR", "DLH"};
        }
        entries.push_back(p);
    }
    subRecords += bgl::parkingList(true, entries);
    return bgl::file({bgl::section(bgl::airportRecord(bgl::airport(subRecords, ident))),
                      bgl::section(lf_fill(fillBytes), kObjectsSection)});
}

std::string objectsBgl(std::size_t fillBytes) {
    return bgl::file({bgl::section(lf_fill(fillBytes), kObjectsSection)});
}

std::map<std::string, std::string> folderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // is_regular_file follows a link to its target, so links need the second test.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            // generic_string gives forward slashes on every platform, which keeps the keys
            // comparable.
            files[fs::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

void writeSceneryTree(const fs::path& root, int files, int airports, std::size_t totalBytes) {
    const std::size_t perFile = totalBytes / static_cast<std::size_t>(files > 0 ? files : 1);
    // Ten files with three airports give a spacing of 3: files 0, 3 and 6 hold airports, and the
    // count in written stops file 9 from becoming a fourth. airports must not exceed files, or the
    // spacing would be zero.
    const int every = airports > 0 ? files / airports : files + 1;
    int written = 0;
    for (int i = 0; i < files; ++i) {
        const fs::path folder =
            root / fmt::format("scenery{:03}", static_cast<std::size_t>(i) / kFilesPerFolder);
        if (airports > 0 && i % every == 0 && written < airports) {
            // The file name carries the file index, the airport code the running airport count.
            // perFile sizes only the filler, so the airport data comes on top.
            bgl::writeBgl(folder / fmt::format("AP_{:04}.bgl", i),
                          airportBgl(fmt::format("A{:03}", written), 120, 2, perFile));
            ++written;
        } else {
            bgl::writeBgl(folder / fmt::format("OBJ_{:04}.bgl", i), objectsBgl(perFile));
        }
    }
}

}  // namespace orv::test
