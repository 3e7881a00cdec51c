#pragma once
// The value encodings of scenery files shared by the record decoders: positions, headings, altitudes and
// the base-38 identifiers of airports.
#include <cstdint>
#include <string>

#include "core/geodesy.h"

namespace orv {

// Longitude x × 4.470348358154297e-07 − 180 and latitude 90 − y × 3.3527612686157227e-07 degrees.
GeoPosition lf_bglPosition(std::uint32_t x, std::uint32_t y);
// Inside −90..90 and −180..180, and not the simulator's no-flight box (0..0.0009, 0..0.05).
bool lf_isUsablePosition(const GeoPosition& position);
// "lat,lon" with six decimals each.
std::string lf_positionText(const GeoPosition& position);
// Degrees to radians; 0 (and a value that is no finite number) gives a full turn, 2π, so that a stand
// always has a heading.
double lf_standHeading(float degrees);
// Millimetres to feet, rounded half away from zero; 0 outside −20..10000 ft.
std::int32_t lf_altitudeFeet(std::int32_t millimetres);

// The identifier in the bits above the low five: base-38 digits, most significant first; 0 is a blank,
// 2..11 the digits 0..9, 1 and 12..37 the characters from code 54 on (12..37: A..Z). `ok` is set only for
// exactly four characters without a blank. A value of a single digit gives the empty text.
std::string lf_decodeIdentifierOrRegionCode(std::uint32_t code, bool& ok);

}  // namespace orv
