#pragma once
// The update check at program start (the version file of the download site, the installer of a newer
// version) and the data packages of the download site (aircraft data base, registration codes).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/folders.h"
#include "core/version.h"

namespace orv {

// Files of the working folder, which is the program's folder (the version file and the installer are
// named in folders.h).
inline constexpr const char* kDbasePackageName = "dbase.zip";
inline constexpr const char* kAigRegcodesPackageName = "AIG-regcodes.zip";
// Relative to the download base address.
inline constexpr const char* kVersionFileAddress = "release/version_P3D.json";
inline constexpr const char* kReleaseFolder = "release/";

// Largest unpacked entry accepted from a package.
inline constexpr std::uint64_t kMaxInstallerBytes = 512ULL * 1024 * 1024;
inline constexpr std::uint64_t kMaxDataEntryBytes = 256ULL * 1024 * 1024;
// Tests only: one limit for every package entry; 0 restores the limits above.
void gf_setZipEntryLimitForTests(std::uint64_t bytes);

// "setup_Velmora_P3D_d_v<major.minor.patch>.zip"
std::string gf_installerPackageName(const Version& v);

// The first line of the version file: the version offered, and the SHA-256 digest of its installer package
// (the JSON member "sha256", 64 hexadecimal digits, kept in lower case; "" when the line names none).
struct SiteVersion {
    Version version;
    std::string installerSha256;
};
SiteVersion gf_parseVersionFile(std::string_view firstLine);

// SHA-256 of the file's content in lower-case hexadecimal; "" when the file cannot be read.
std::string gf_fileSha256(const std::filesystem::path& path);

// Once per program start. When the site offers a newer version whose package matches its digest, the
// installer is unpacked to "install_new_version.exe" and UserErrorException 99 ends the start-up with the
// text that tells the user to run it. Any failure shows a status line and the start-up goes on.
void gf_checkForNewVersion();

// Download the package, write the text of its last file entry to the target (replaced) and remove the
// package. False, with the target removed after a failed unpacking, when the package cannot be downloaded
// or holds no readable file entry within the size limit.
bool gf_downloadAigRegcodes(const std::filesystem::path& target);
bool gf_downloadDbase(const std::filesystem::path& target);

}  // namespace orv
