#pragma once
// Zip archives built at run time for the package tests.
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct ZipItem {
    std::string name;  // stored as given; a folder entry gets a trailing "/"
    std::string content;
    bool folder = false;
};

// Writes an archive with the items in order (deflated). Throws std::runtime_error when libzip fails.
void writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items);
// The bytes of such an archive.
std::string zipBytes(const std::vector<ZipItem>& items);

}  // namespace orv::test
