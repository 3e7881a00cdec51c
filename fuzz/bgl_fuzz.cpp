// Scenery files on arbitrary bytes: the quick test and the reader of every airport record end with an
// out-of-range error or read the stands, never past the end of the bytes (AddressSanitizer watches), and
// every stand they keep has a unique id, a usable position, a finite heading and, unless it is a helipad, a
// radius between 1 and 200 m.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "airports/bgl/airport_record.h"
#include "airports/bgl/bgl_file.h"
#include "airports/bgl/bgl_stream.h"
#include "airports/bgl/bgl_values.h"
#include "airports/scan_log.h"
#include "core/geodesy.h"

namespace {

void lf_check(const orv::AirportFile& file) {
    std::unordered_set<std::string> ids;
    for (const orv::Stand& stand : file.stands) {
        const double radiusM = stand.radius * orv::kMetresPerNm;
        if (!ids.insert(stand.id).second || !orv::lf_isUsablePosition({stand.lat, stand.lon}) ||
            !std::isfinite(stand.heading) || !std::isfinite(stand.radius) ||
            (!stand.heli && !(radiusM > 0.99 && radiusM < 200.01)) || stand.duplicateName) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orv::BglStream image(std::string_view(reinterpret_cast<const char*>(data), size));
    static_cast<void>(orv::lf_hasAirportSection(image));
    try {
        orv::lf_forEachAirportRecord(
            image, [&image](const orv::BglRecord& record, bool isLongForm, const std::string& icao) {
                orv::AirportFile file;
                file.ident = icao;
                orv::AirportReading reading;
                orv::lf_readAirportContent(image, record, isLongForm, "fuzz.bgl", file, reading);
                lf_check(file);
            });
    } catch (const std::out_of_range&) {
    }
    orv::g_scanLogLines.clear();
    return 0;
}
