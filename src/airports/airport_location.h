#pragma once
// Where an airport's file is: a local file of an add-on scenery (airports/my_thirdparty, airports/my_ORBX),
// a one-line redirect there to a file of the download site's archive, or the archive's stock folder. The
// probe of the archive, the download of an archived file, the test whether an archived file is good enough
// for offline learning, and the short text of the quality factors.
#include <cstdint>
#include <filesystem>
#include <string>

#include "airports/park_airport_state.h"
#include "core/download/download.h"

namespace orv {

// A downloaded airport file may be at most this large, and its transfer may last at most this long.
inline constexpr std::int64_t kMaxAirportFileBytes = 32LL * 1024 * 1024;
inline constexpr long kAirportDownloadSeconds = 120;

// <ICAO>.xml and <ICAO>.txt.
std::string lf_icaoXmlPath(const std::string& icao);
std::string lf_icaoTxtPath(const std::string& icao);

// The airport's file location: a local path beginning with "airports", a path below the site's folder for
// this simulator beginning with "archive/", or "" for none. Candidates in order: the redirect and the file
// in airports/my_thirdparty, the same in airports/my_ORBX, the archive's stock folder. A redirect with a
// first line decides, even when that line gives an empty or refused path. An unsafe code gives "". A
// candidate whose state cannot be read (other than by its absence) throws std::filesystem::filesystem_error.
std::string gf_findApf(const std::string& icao);
// Whether the airport has any file: a local file or redirect (by its existence alone), else the archive.
bool gf_airportFileExists(const std::string& icao);
// Whether the archive's stock folder has the airport (the file is fetched into <ICAO>.xml in the working
// folder and removed again; a failing removal throws).
bool lf_inOnlineArchive(const std::string& icao);
// True when the file has a first line; `location` is that line up to its last lower-case "l" (the l of
// ".xml"), empty without one.
bool lf_readRedirect(const std::filesystem::path& path, std::string& location);
// Fetches the site's file at the relative path into the local file; "" on success, else the logged message
// "failed to download: \"<address>\"".
std::string lf_downloadFromSite(const std::string& relativePath, const std::filesystem::path& localPath);
// The archived stock file of the airport has quality factors and a WEEK of 16 or more.
bool gf_suitableForOfflineLearning(const std::string& icao);
// "  " for no factors, "30/12" while the real factor is below 45, else the real factor alone.
std::string lf_qualityFactorText(const QualityPair& quality);

// One download of an airport file: at most kMaxAirportFileBytes, counted as they arrive (a reply that
// announces more is refused before its body), within kAirportDownloadSeconds. The file goes to a temporary
// name and replaces the target only when it arrived whole.
class AirportDownload {
  public:
    AirportDownload();
    AirportDownload(const AirportDownload&) = delete;
    AirportDownload& operator=(const AirportDownload&) = delete;
    ~AirportDownload() = default;

    bool fetch(const std::string& address, const std::filesystem::path& path);

  private:
    CurlHandle m_handle;
};

// Tests: other limits for airport downloads (0 restores the defaults).
void gf_setAirportDownloadLimitsForTests(std::int64_t maxBytes, long seconds);

}  // namespace orv
