/*
 * Fetches packages from the download site, unpacks them and, for the program itself, decides
 * whether a newer version should be announced. gf_checkForNewVersion reads the version file first,
 * compares it with the running version, and goes on to the installer only if the file also names a
 * digest. The installer package must match that digest before it is opened, and success is
 * reported by throwing UserErrorException. The data packages share one path without a digest, and
 * write the last file entry to the caller's target. Packages and the version file are downloaded
 * under relative names and removed after use.
 */
#include "core/download/update_check.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/download/download.h"
#include "core/download/zip_archive.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text_file.h"
#include "platform/system/sha256.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Writes straight to the target with no temporary file, so a failure can leave a partial file
// there; lf_downloadDataPackage removes it.
bool lf_writeBytes(const std::string& bytes, const fs::path& target) {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so an error such as a full disk may show only now. The state is
    // therefore tested after the close.
    out.close();
    return !out.fail();
}

constexpr const char* kUpdateFailedStatus =
    "The downloading/unzipping of the new version failed? Try manually via Quillbrook website";

// 0 means no override, so lf_entryLimit then returns the normal limit.
std::atomic<std::uint64_t> g_entryLimitForTests{0};

std::uint64_t lf_entryLimit(std::uint64_t normal) {
    const std::uint64_t forTests = g_entryLimitForTests.load();
    return forTests != 0 ? forTests : normal;
}

bool lf_isSha256Text(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        // The cast matters because a negative char passed to std::isxdigit is undefined behaviour.
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// The installer as the user is told to run it: in the program's folder.
std::string lf_installerPath() {
    return (fs::path(PROGRAM_INSTALL_PATH.value()) / kInstallerFileName).string();
}

// Downloads the version file and reads its first line; 0.0.0 on any failure.
SiteVersion lf_downloadVersion(CURL* handle, const std::string& address) {
    // A failed download or an unreadable file gives a default SiteVersion, on which
    // gf_checkForNewVersion stops. An empty file takes the normal route, with an empty string
    // handed to the parser.
    if (!gf_downloadFile(handle, address, kVersionFileName, false)) {
        gf_writeLogWarning(fmt::format("downloading \"{}\" failed", address));
        return {};
    }
    TextFileReader reader;
    if (!reader.open(kVersionFileName)) {
        return {};
    }
    std::vector<std::string> lines;
    reader.lf_readStreamLines(lines);
    // Closed before the removal, since Windows generally refuses to delete a file that is still
    // open.
    reader.close();
    gf_removeFileIfExists(kVersionFileName);
    return gf_parseVersionFile(lines.empty() ? std::string() : lines.front());
}

void lf_logEntryTooLarge(const std::string& packageName, std::uint64_t limit) {
    gf_writeLogWarning(fmt::format("an entry of {} is larger than {} bytes", packageName, limit));
}

// Unpacks the package's one file entry to a temporary file that replaces "install_new_version.exe" only
// when the entry was completely written. The entry's name plays no part in where it goes.
bool lf_unzipInstallerEntry(const ZipArchive& archive, const ZipEntry& entry,
                            const std::string& packageName) {
    // An installer left from an earlier run goes first, so that a failure below cannot leave an
    // older program under the name the user is told to run.
    gf_removeFileIfExists(kInstallerFileName);
    AtomicFile file(kInstallerFileName, ".part");
    if (!file.open()) {
        gf_writeLogWarning(fmt::format("could not write {}", file.temporaryPath().string()));
        return false;
    }
    const std::uint64_t limit = lf_entryLimit(kMaxInstallerBytes);
    // The entry is passed on in chunks and not held in memory as a whole. A short write makes the
    // callback return false, which ends the streaming with kSinkRefused.
    const int result = archive.stream(entry, limit, [&file](std::string_view chunk) {
        return std::fwrite(chunk.data(), 1, chunk.size(), file.file()) == chunk.size();
    });
    if (result == ZipArchive::kTooLarge) {
        lf_logEntryTooLarge(packageName, limit);
    } else if (result == ZipArchive::kSinkRefused) {
        gf_writeLogWarning(fmt::format("could not write {}", file.temporaryPath().string()));
    } else if (result != 0) {
        // Only a result of 0 gets as far as the commit. On the other branches the temporary file
        // is dropped together with `file`, and no installer appears.
        gf_writeLogWarning(fmt::format("unzipping error code : {}", result));
    } else if (file.commit()) {
        gf_writeLogString(fmt::format("{} unzipped to {}", packageName, lf_installerPath()));
        return true;
    } else {
        gf_writeLogWarning(fmt::format("could not write {}", kInstallerFileName));
    }
    return false;
}

// True when the package matched its digest and its one file entry became "install_new_version.exe".
bool lf_downloadInstaller(const Version& v, const std::string& sha256) {
    // The name serves both as the last part of the address and as the local file name of the
    // package.
    const std::string name = gf_installerPackageName(v);
    bool unpacked = false;
    {
        const CurlHandle handle = gf_newCurlHandle();
        if (gf_downloadFile(handle.get(), gf_downloadBaseAddress() + kReleaseFolder + name, name, true)) {
            gf_writeLogString(fmt::format("downloaded {}", name));
            ZipArchive archive;
            // A plain string comparison is enough because both sides are lower-case hex:
            // gf_parseVersionFile lowers the expected digest and gf_fileSha256 writes small
            // letters. A file that cannot be read hashes to "", which never equals the 64 digits
            // required here. The check stands before the open, so no unzip code sees a package
            // that does not match.
            if (gf_fileSha256(name) != sha256) {
                gf_writeLogWarning(fmt::format("{} does not match the digest of the version file", name));
            } else if (!archive.open(name)) {
                gf_writeLogWarning(fmt::format("could not open {}", name));
            } else {
                std::vector<ZipEntry> files;
                for (ZipEntry& entry : archive.entries()) {
                    // Directory entries do not count: a package with "setup/" and "setup/a.exe"
                    // still holds one file.
                    if (!entry.isDirectory()) {
                        files.push_back(std::move(entry));
                    }
                }
                // Which of several files would be the installer cannot be told: none is run.
                if (files.size() == 1) {
                    unpacked = lf_unzipInstallerEntry(archive, files.front(), name);
                } else {
                    gf_writeLogWarning(fmt::format("{} holds {} files instead of one", name, files.size()));
                }
                archive.close();
            }
        } else {
            gf_showStatus(fmt::format("Downloading program installer file version {} failed", v.toString()),
                          true);
        }
    }
    // Runs whether or not the unpacking worked, after the inner scope has destroyed the archive
    // and the curl handle.
    gf_removeFileIfExists(name);
    return unpacked;
}

// The steps shared by the data packages; `word` names the package in the messages.
bool lf_downloadDataPackage(const char* package, const char* word, const fs::path& target) {
    // Stays false unless an entry was both read and written, so a package that does not open or
    // holds only directories counts as a failed unzip.
    bool result = false;
    {
        const CurlHandle handle = gf_newCurlHandle();
        if (!gf_downloadFile(handle.get(), gf_downloadBaseAddress() + package, package, true)) {
            gf_writeLogWarning(fmt::format("downloading {} failed?", word));
        } else {
            ZipArchive archive;
            if (archive.open(package)) {
                // The last file entry is the one that counts.
                std::optional<ZipEntry> last;
                for (ZipEntry& entry : archive.entries()) {
                    if (!entry.isDirectory()) {
                        last = std::move(entry);
                    }
                }
                if (last) {
                    const std::uint64_t limit = lf_entryLimit(kMaxDataEntryBytes);
                    std::string text;
                    // The whole entry is in memory and within the limit before the target is
                    // touched; lf_writeBytes runs only when the read returned 0.
                    const int read = archive.readWhole(*last, limit, text);
                    if (read == ZipArchive::kTooLarge) {
                        lf_logEntryTooLarge(package, limit);
                    }
                    // The entry's bytes as they are: a text-mode write would double the CR of every
                    // CR LF on Windows.
                    result = read == 0 && lf_writeBytes(text, target);
                }
                archive.close();
            }
            if (!result) {
                // Reached only after a successful download: a file cut short by a failed write
                // must not be taken for data. When the download itself fails, an existing target
                // stays as it was.
                gf_removeFileIfExists(target);
                gf_writeLogWarning(fmt::format("unzipping {} failed?", word));
            }
        }
    }
    gf_removeFileIfExists(package);
    return result;
}

}  // namespace

void gf_setZipEntryLimitForTests(std::uint64_t bytes) {
    g_entryLimitForTests.store(bytes);
}

std::string gf_installerPackageName(const Version& v) {
    return fmt::format("setup_{}_d_v{}.zip", kProductName, v.toString());
}

SiteVersion gf_parseVersionFile(std::string_view firstLine) {
    SiteVersion site;
    // The version is read from the line in either form, independently of the JSON step below, so a
    // plain version text still yields a version, only without a digest.
    site.version = gf_parseVersion(firstLine);
    // Only the JSON form carries a digest.
    const nlohmann::json object = nlohmann::json::parse(firstLine, nullptr, false);
    // With exceptions turned off, text that is not JSON parses to a discarded value, which is not
    // an object, and the digest stays empty.
    if (object.is_object()) {
        const auto member = object.find("sha256");
        if (member != object.end() && member->is_string()) {
            std::string digest = member->get<std::string>();
            // A digest of the wrong length or with other characters is treated like a missing one,
            // and gf_checkForNewVersion then does not download the installer.
            if (lf_isSha256Text(digest)) {
                for (char& c : digest) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                site.installerSha256 = std::move(digest);
            }
        }
    }
    return site;
}

// Returns the digest as 64 lower-case hex digits, or "" when the file cannot be opened, read or
// hashed.
std::string gf_fileSha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return {};
    }
    platform::Sha256 sha256;
    std::vector<char> buffer(65536);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        // A file of 70000 bytes arrives as 65536 and then 4464, after which the loop ends.
        if (got > 0 &&
            !sha256.update(std::as_bytes(std::span(buffer.data(), static_cast<std::size_t>(got))))) {
            return {};
        }
    }
    // Reaching the end sets only eof and fail; bad means a real read error, and a digest of part
    // of the file would be misleading.
    if (in.bad()) {
        return {};
    }
    const std::optional<platform::Sha256Digest> digest = sha256.finish();
    if (!digest) {
        return {};
    }
    std::string text;
    text.reserve(2 * digest->size());
    for (const std::byte b : *digest) {
        // Padding to two digits keeps the length fixed: byte 10 becomes "0a", not "a".
        text += fmt::format("{:02x}", std::to_integer<unsigned>(b));
    }
    return text;
}

bool gf_downloadAigRegcodes(const fs::path& target) {
    return lf_downloadDataPackage(kAigRegcodesPackageName, "AIG-regcodes", target);
}

bool gf_downloadDbase(const fs::path& target) {
    return lf_downloadDataPackage(kDbasePackageName, "dbase", target);
}

// Returns normally when there is nothing to install or the attempt failed. When a new installer is
// ready it throws instead, so the caller has to let UserErrorException through to whatever ends
// the program.
void gf_checkForNewVersion() {
    SiteVersion site;
    {
        const CurlHandle handle = gf_newCurlHandle();
        site = lf_downloadVersion(handle.get(), gf_downloadBaseAddress() + kVersionFileAddress);
    }
    const Version& v = site.version;
    if (!v.isSet()) {
        gf_writeLogWarning("Program Version file not found?");
        return;
    }
    // An equal or older version on the site ends the check without a message.
    if (v <= g_programVersion) {
        return;
    }
    if (site.installerSha256.empty()) {
        // Code that cannot be checked is not offered.
        gf_writeLogWarning(fmt::format("the version file names no digest of {}", gf_installerPackageName(v)));
    } else if (lf_downloadInstaller(v, site.installerSha256)) {
        throw UserErrorException(
            99, fmt::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                            v.toString(), lf_installerPath()));
    }
    // Shared by both failures, a missing digest and an installer that could not be fetched or
    // unpacked; the log tells them apart.
    gf_showStatus(kUpdateFailedStatus, true);
}

}  // namespace orv
