#pragma once
// What the traffic side asks of the aircraft data base: the category, size and known-ness of a type, and
// the data-base record of a registration. Until the data base is read these answer from a small built-in
// table of common types and registrations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The data base's record of a registration.
struct DbaseRecord {
    std::string airline;
    std::string type;
    std::string operatorCode;  // may be empty; when set it takes the place of the airline
    bool cargo = false;
};

// The category 0..5 of an ICAO type; unknown and empty codes give 0 (Light).
std::int32_t gf_aircraftCategory(std::string_view icaoType);
// Whether the type is a known aircraft type; an empty code gives false.
bool gf_isKnownAircraft(std::string_view icaoType);
// Half the wingspan in nautical miles; for an unlisted type the mean half span of its category.
double gf_halfWingspanNm(std::string_view icaoType);
// The largest half wingspan of the data base, nautical miles.
extern double g_maxHalfWingspanNm;

// The spellings of a registration to look up, in order: for five or more characters, not starting with
// "N" and without "-": "AB-CDE", "A-BCDE", "ABCDE"; otherwise the registration alone.
std::vector<std::string> gf_regVariants(std::string_view registration);
// True, with the record copied into `record`, when this spelling is in the data base.
bool gf_findDbaseRecord(std::optional<DbaseRecord>& record, std::string_view spelling);
// The type of the first spelling that has a record; "" when none has.
std::string gf_typeForReg(std::string_view registration);

}  // namespace orv
