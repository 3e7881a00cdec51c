/*
 * Turns one helipad sub-record into a stand of the airport file. The position must pass
 * lf_isUsablePosition and then be new among the helipads of the record; the shared AirportReading
 * holds the positions taken and the next number. A rejected helipad changes neither the stands nor
 * the counter.
 */
#include "airports/bgl/helipad_record.h"

#include <cmath>

#include <fmt/format.h>

#include "airports/bgl/bgl_values.h"
#include "airports/scan_log.h"

namespace orv {

namespace {

constexpr std::size_t kLongitudeOffset = 12;
constexpr std::size_t kLatitudeOffset = 16;
constexpr std::size_t kWidthOffset = 28;
constexpr std::size_t kHeadingOffset = 32;

}  // namespace

void lf_toHelipad(const BglStream& image, std::size_t offset, AirportFile& file, AirportReading& reading) {
    const GeoPosition position =
        lf_bglPosition(image.u32(offset + kLongitudeOffset), image.u32(offset + kLatitudeOffset));
    const float width = image.f32(offset + kWidthOffset);
    const float heading = image.f32(offset + kHeadingOffset);
    if (!lf_isUsablePosition(position)) {
        gf_addScanLogLine("lat/lon helipad incorrect (skipped): " + lf_positionText(position));
        return;
    }
    // Exact comparison of doubles works here, because equal raw coordinates go through the same
    // arithmetic and give equal results.
    if (!reading.takenHelipads.emplace(position.latitude, position.longitude).second) {
        gf_addScanLogLine(
            fmt::format("double helipad {} (skipped) {}", reading.name, lf_positionText(position)));
        return;
    }
    // A width that is no number would give a stand without a size.
    const double radiusM = std::isfinite(width) ? static_cast<double>(width) * 0.5 : 0.0;
    // The number moves on only with an appended stand, so the helipad ids have no gaps.
    file.stands.emplace_back(fmt::format("helipad{}", reading.helipadCounter++), std::vector<StandOption>{},
                             position.latitude, position.longitude, lf_standHeading(heading), radiusM, false,
                             false, true);
}

}  // namespace orv
