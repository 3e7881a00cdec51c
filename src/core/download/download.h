#pragma once
// Downloads from the program's download site through libcurl's easy interface: one address into one file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace orv {

// The site's download folder; every download address is this followed by a relative path.
inline constexpr const char* kDownloadBaseAddress = "https://www.velmora-p3d.org/downloads/";

// Where downloads go and how long a transfer may hang. The program keeps the defaults.
struct DownloadSite {
    std::string baseAddress = kDownloadBaseAddress;
    long connectTimeoutS = 20;  // to set up the connection
    long stallTimeoutS = 30;    // without a single byte arriving
};

// Tests only: points the downloads at another base address and changes the time-outs. While the base is a
// plain http address on 127.0.0.1, plain http is accepted for addresses on 127.0.0.1 (a test's own server);
// every other address must be https with certificate checks.
void gf_setDownloadSiteForTests(const DownloadSite& site);
// Back to the program's site.
void gf_resetDownloadSiteForTests();

// A folder of this machine in place of the download site (the Linux stand-in runs without the real site):
// every download is then read from that folder, "dbase.zip" from <folder>/dbase.zip and the version file
// from <folder>/release/version_P3D.json. The folder must exist; false (nothing changed) when it does not.
bool gf_useDownloadSiteFolder(const std::filesystem::path& folder);

// The base address in force.
std::string gf_downloadBaseAddress();
// The base address followed by "P3D/".
std::string gf_p3dDownloadUrl();

void gf_curlCleanup(CURL* handle);
struct CurlCleanup {
    void operator()(CURL* handle) const { gf_curlCleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;
// A new easy handle (null when libcurl cannot make one).
CurlHandle gf_newCurlHandle();

// Where libcurl's write callback puts a transfer: the open file, and the bytes it may take (0: no bound).
struct DownloadSink {
    std::FILE* file = nullptr;
    std::int64_t maxBytes = 0;
    std::int64_t written = 0;
};
// libcurl's write callback: writes the block to the sink's file and returns the number of bytes written; 0,
// which ends the transfer, for a block that would take the sink past its bound.
std::size_t lf_curlWrite(char* data, std::size_t size, std::size_t count, void* sink);

// Fetches the address into the file (binary or text mode) with the user agent "VLMR", failing on HTTP error
// statuses, on the time-outs and when an exit is under way. The transfer goes to "<path>.part", which
// replaces the file only when everything arrived, so a failed transfer leaves the file as it was.
// Logs "could not open output file: <path>" when the file cannot be written, and
// "downloader exception: ..." for an exception on the way; both give false. With `maxBytes` above 0 the
// transfer fails once more bytes arrive, whether or not the reply announced its size.
bool gf_downloadFile(CURL* handle, const std::string& address, const std::filesystem::path& path, bool binary,
                     std::int64_t maxBytes = 0);

}  // namespace orv
