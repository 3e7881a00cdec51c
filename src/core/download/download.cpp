#include "core/download/download.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/log.h"
#include "core/shell.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUserAgent = "VLMR";
constexpr std::string_view kLoopbackHttp = "http://127.0.0.1";
constexpr std::string_view kFileScheme = "file://";

std::mutex g_siteMutex;  // guards g_site; taken alone
DownloadSite g_site;

DownloadSite lf_site() {
    std::lock_guard lock(g_siteMutex);
    return g_site;
}

// "http://127.0.0.1" followed by a port or the path, so that no other host can pass for it.
bool lf_isLoopbackHttp(std::string_view address) {
    if (!address.starts_with(kLoopbackHttp)) {
        return false;
    }
    const std::string_view rest = address.substr(kLoopbackHttp.size());
    return !rest.empty() && (rest.front() == ':' || rest.front() == '/');
}

// libcurl asks about once a second, also while nothing arrives; a non-zero answer ends the transfer.
int lf_stopOnExit(void* /*data*/, curl_off_t /*downloadTotal*/, curl_off_t /*downloaded*/,
                  curl_off_t /*uploadTotal*/, curl_off_t /*uploaded*/) {
    return g_exiting.load() ? 1 : 0;
}

// The protocol an address may use: https, plain http only for a test's own server on this machine, and a
// file only below a site folder chosen with gf_useDownloadSiteFolder.
const char* lf_allowedProtocol(const std::string& base, const std::string& address) {
    if (lf_isLoopbackHttp(base) && lf_isLoopbackHttp(address)) {
        return "http";
    }
    if (base.starts_with(kFileScheme) && address.starts_with(base)) {
        return "file";
    }
    return "https";
}

}  // namespace

bool gf_useDownloadSiteFolder(const fs::path& folder) {
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(folder, error);
    if (error || !fs::is_directory(absolute, error)) {
        return false;
    }
    DownloadSite site;
    site.baseAddress = std::string(kFileScheme) + (absolute / "").generic_string();
    std::lock_guard lock(g_siteMutex);
    g_site = site;
    return true;
}

void gf_setDownloadSiteForTests(const DownloadSite& site) {
    std::lock_guard lock(g_siteMutex);
    g_site = site;
}

void gf_resetDownloadSiteForTests() {
    gf_setDownloadSiteForTests(DownloadSite{});
}

std::string gf_downloadBaseAddress() {
    return lf_site().baseAddress;
}

std::string gf_p3dDownloadUrl() {
    return gf_downloadBaseAddress() + "P3D/";
}

void gf_curlCleanup(CURL* handle) {
    if (handle != nullptr) {
        curl_easy_cleanup(handle);
    }
}

CurlHandle gf_newCurlHandle() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

std::size_t lf_curlWrite(char* data, std::size_t size, std::size_t count, void* sink) {
    auto* to = static_cast<DownloadSink*>(sink);
    const std::size_t bytes = size * count;
    if (to->maxBytes > 0 &&
        static_cast<std::uint64_t>(to->written) + bytes > static_cast<std::uint64_t>(to->maxBytes)) {
        return 0;
    }
    const std::size_t put = std::fwrite(data, 1, bytes, to->file);
    to->written += static_cast<std::int64_t>(put);
    return put;
}

bool gf_downloadFile(CURL* handle, const std::string& address, const fs::path& path, bool binary,
                     std::int64_t maxBytes) {
    if (handle == nullptr || g_exiting.load()) {
        return false;
    }
    // The same bytes either way on this system: text and binary mode differ only on Windows.
    static_cast<void>(binary);
    try {
        AtomicFile file(path, ".part");
        if (!file.open()) {
            gf_writeLogString(fmt::format("could not open output file: {}", path.string()));
            return false;
        }
        const DownloadSite site = lf_site();
        // The real site is reached over https with the certificate and host name checked.
        const char* protocol = lf_allowedProtocol(site.baseAddress, address);
        curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
        curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
        // Counted as the bytes arrive: a reply need not announce its size (a chunked one does not).
        DownloadSink sink{file.file(), maxBytes, 0};
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, lf_curlWrite);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
        if (maxBytes > 0) {
            // A reply that announces more is refused before its body.
            curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
        }
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocol);
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, site.connectTimeoutS);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, site.stallTimeoutS);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, lf_stopOnExit);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
        // Time-outs by signal are not safe with several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        const CURLcode result = curl_easy_perform(handle);
        // A failed transfer leaves the file as it was: the temporary file goes with `file`.
        return result == CURLE_OK && file.commit();
    } catch (const std::exception& e) {
        gf_writeLogString(
            fmt::format("downloader exception: \"{}\", {} => {}", e.what(), address, path.string()));
        return false;
    }
}

}  // namespace orv
