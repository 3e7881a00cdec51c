#pragma once
// Scenery folders for the airports scan built at run time: scenery files of one airport or of none, large
// trees of them, and a look at every file below a folder.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace orv::test {

// A scenery file of one airport (long form) with `gates` parking positions and `helipads` helipads near
// 47 N 8 E, and a second section of `fillBytes` scenery objects that the scan passes over.
std::string airportBgl(const std::string& ident, int gates, int helipads, std::size_t fillBytes = 0);
// A scenery file of `fillBytes` scenery objects and no airport.
std::string objectsBgl(std::size_t fillBytes);

// Every regular file below the folder, links not followed: path relative to it -> content.
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder);

// `files` scenery files below `root`, 50 to a folder, of `totalBytes` bytes together; `airports` of them,
// spread evenly, hold one airport each (codes A000, A001, ...) of 120 positions and 2 helipads.
void writeSceneryTree(const std::filesystem::path& root, int files, int airports, std::size_t totalBytes);

}  // namespace orv::test
