/*
 * Maps an airport code to the place of its file: the two local add-on folders are searched first,
 * and the download site is asked only when neither of them decides. gf_airportFileExists walks the
 * same places but does not read a redirect, so the two can differ for a redirect that leads
 * nowhere. Transfers go through an AirportDownload, which applies the time and size limits held in
 * two atomics. The look-ups check a code before it becomes part of a file name or an address, and
 * a refused code gives the same result as an airport without a file.
 */
#include "airports/airport_location.h"

#include <array>
#include <atomic>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/safe_names.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/xml_file.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxRedirectLine = 4096;
constexpr const char* kStockArchive = "archive/stock/";

std::atomic<std::int64_t> g_maxAirportFileBytes{kMaxAirportFileBytes};
std::atomic<long> g_airportDownloadSeconds{kAirportDownloadSeconds};

// A directory entry of any kind, a dangling link included.
bool lf_entryExists(const fs::path& path) {
    return fs::symlink_status(path).type() != fs::file_type::not_found;
}

std::string lf_localPath(const fs::path& folder, const std::string& name) {
    // generic_string gives forward slashes on Windows too, so local results have the same form as
    // the archive paths.
    return (folder / name).generic_string();
}

bool lf_safeIcao(const std::string& icao) {
    if (gf_isSafeIcao(icao)) {
        return true;
    }
    lf_logUnsafe("airport code", icao);
    return false;
}

std::string lf_stockArchivePath(const std::string& icao) {
    return kStockArchive + lf_icaoXmlPath(icao);
}

}  // namespace

std::string lf_icaoXmlPath(const std::string& icao) {
    return icao + ".xml";
}

std::string lf_icaoTxtPath(const std::string& icao) {
    return icao + ".txt";
}

std::string gf_findApf(const std::string& icao) {
    if (!lf_safeIcao(icao)) {
        return {};
    }
    for (const fs::path* folder : {&g_myThirdpartyFolder, &g_myOrbxFolder}) {
        const std::string redirect = lf_localPath(*folder, lf_icaoTxtPath(icao));
        std::string location;
        // A redirect that cannot be opened or has no bytes decides nothing: the .xml file of the
        // same folder is tried next, then the other folder.
        if (lf_entryExists(redirect) && lf_readRedirect(redirect, location)) {
            // An empty location skips the check and is returned as it is, which ends the search
            // without asking the archive.
            if (!location.empty() && !lf_isSafeArchivePath(location)) {
                lf_logUnsafe("redirect path", location);
                return {};
            }
            return location;
        }
        const std::string local = lf_localPath(*folder, lf_icaoXmlPath(icao));
        if (lf_entryExists(local)) {
            return local;
        }
    }
    if (lf_inOnlineArchive(icao)) {
        return lf_stockArchivePath(icao);
    }
    return {};
}

bool gf_airportFileExists(const std::string& icao) {
    if (!lf_safeIcao(icao)) {
        return false;
    }
    for (const fs::path* folder : {&g_myThirdpartyFolder, &g_myOrbxFolder}) {
        if (lf_entryExists(lf_localPath(*folder, lf_icaoXmlPath(icao))) ||
            lf_entryExists(lf_localPath(*folder, lf_icaoTxtPath(icao)))) {
            return true;
        }
    }
    return lf_inOnlineArchive(icao);
}

bool lf_inOnlineArchive(const std::string& icao) {
    if (!lf_safeIcao(icao)) {
        return false;
    }
    const fs::path copy = lf_icaoXmlPath(icao);
    AirportDownload download;
    // The probe is a complete download: the airport counts as archived only when its file arrived.
    // The relative name puts the copy into the working folder.
    if (!download.fetch(gf_p3dDownloadUrl() + lf_stockArchivePath(icao), copy)) {
        return false;
    }
    fs::remove(copy);
    return true;
}

bool lf_readRedirect(const fs::path& path, std::string& location) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Only the first line counts; a redirect is one short line, so a long file is not read further.
    std::array<char, kMaxRedirectLine> buffer{};
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A file shorter than the buffer sets the stream's fail bit, so the byte count is used and not
    // the stream state.
    const std::string_view read(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (read.empty()) {
        return false;
    }
    const std::string_view line = read.substr(0, read.find('\n'));
    // Cutting after the last "l" drops what follows the extension, such as the carriage return of
    // a Windows line end: "archive/stock/EDDF.xml\r" becomes "archive/stock/EDDF.xml".
    const std::size_t lastL = line.rfind('l');
    location = lastL == std::string_view::npos ? std::string() : std::string(line.substr(0, lastL + 1));
    return true;
}

std::string lf_downloadFromSite(const std::string& relativePath, const fs::path& localPath) {
    const std::string address = gf_p3dDownloadUrl() + relativePath;
    bool fetched = false;
    // A refused path is never requested, but ends in the same message as a failed transfer, so
    // callers have one failure to handle.
    if (lf_isSafeArchivePath(relativePath)) {
        AirportDownload download;
        fetched = download.fetch(address, localPath);
    } else {
        lf_logUnsafe("archive path", relativePath);
    }
    if (fetched) {
        return {};
    }
    std::string message = fmt::format("failed to download: \"{}\"", address);
    gf_writeLogString(message);
    return message;
}

bool gf_suitableForOfflineLearning(const std::string& icao) {
    if (!lf_safeIcao(icao)) {
        return false;
    }
    const fs::path copy = lf_icaoXmlPath(icao);
    AirportDownload download;
    pugi::xml_document doc;
    const bool loaded =
        download.fetch(gf_p3dDownloadUrl() + lf_stockArchivePath(icao), copy) && gf_loadXmlFile(doc, copy);
    std::error_code ignored;
    // The values are read from the parsed document, so the copy can go now. The error code keeps a
    // missing copy, as after a failed fetch, from throwing.
    fs::remove(copy, ignored);
    if (!loaded) {
        gf_writeLogWarning(fmt::format("{} Not suitable for offline learning", icao));
        return false;
    }
    // A missing factor becomes -1, the mark for "none". One factor of 0 or more is enough to go on
    // to the week.
    const std::int32_t real = lf_readIntParameter(doc, "Qf_real").value_or(-1);
    const std::int32_t soft = lf_readIntParameter(doc, "Qf_soft").value_or(-1);
    if (real < 0 && soft < 0) {
        return false;
    }
    const std::optional<std::int32_t> week = lf_readIntParameter(doc, "WEEK");
    return week && *week >= 16;
}

std::string lf_qualityFactorText(const QualityPair& quality) {
    if (quality.Qf_real < 0 && quality.Qf_soft < 0) {
        return "  ";
    }
    // Both numbers are padded to two places: 5 and 12 give " 5/12", while a real factor of 45
    // gives "45" alone.
    if (quality.Qf_real < 45) {
        return fmt::format("{:2}/{:2}", quality.Qf_real, quality.Qf_soft);
    }
    return fmt::format("{:2}", quality.Qf_real);
}

AirportDownload::AirportDownload() : m_handle(gf_newCurlHandle()) {
    if (m_handle) {
        // The time limit is fixed when the object is made, the size limit is read at each fetch.
        // Without a handle, fetch returns false.
        curl_easy_setopt(m_handle.get(), CURLOPT_TIMEOUT, g_airportDownloadSeconds.load());
    }
}

bool AirportDownload::fetch(const std::string& address, const fs::path& path) {
    return m_handle && gf_downloadFile(m_handle.get(), address, path, false, g_maxAirportFileBytes.load());
}

void gf_setAirportDownloadLimitsForTests(std::int64_t maxBytes, long seconds) {
    g_maxAirportFileBytes = maxBytes > 0 ? maxBytes : kMaxAirportFileBytes;
    g_airportDownloadSeconds = seconds > 0 ? seconds : kAirportDownloadSeconds;
}

}  // namespace orv
