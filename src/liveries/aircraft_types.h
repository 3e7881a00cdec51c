#pragma once
// Questions to the aircraft data base: the category, size and known-ness of a type and an airline, and the
// record of a registration under its usual spellings. Plain read-only look-ups on any thread; before the data
// base is read (or when it could not be) they give the neutral answers: category 0, span 0, false, "".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/aircraft_dbase.h"

namespace orv {

// The category 0..5 of a type: large 2, heavy 3, business jet 1, rotorcraft 5, high performance 4, tested
// in that order; any other code, also the empty one, gives 0 (Light).
std::int32_t gf_aircraftCategory(std::string_view icaoType);
// Non-empty and a known type / airline of the data base.
bool gf_isKnownAircraft(std::string_view icaoType);
bool gf_isKnownAirline(std::string_view airline);
// Half the wingspan in nautical miles; for an unlisted type the mean half span of its category.
double gf_halfWingspanNm(std::string_view icaoType);

// The spellings of a registration to look up, in order: for five or more characters, not starting with
// "N" and without "-": "AB-CDE", "A-BCDE", "ABCDE"; otherwise the registration alone.
std::vector<std::string> gf_regVariants(std::string_view registration);
// True, with the record copied into `record`, when this exact spelling is in the data base; `record` is left
// as it was otherwise.
bool gf_findDbaseRecord(std::string_view spelling, std::optional<DbaseRecord>& record);
// The same with the arguments the other way round.
inline bool gf_findDbaseRecord(std::optional<DbaseRecord>& record, std::string_view spelling) {
    return gf_findDbaseRecord(spelling, record);
}
// The record of the first spelling that has one; none for an empty registration.
std::optional<DbaseRecord> gf_dbaseRecordForReg(std::string_view registration);
// One field of that record; "" when there is none.
std::string gf_airlineForReg(std::string_view registration);
std::string gf_typeForReg(std::string_view registration);
std::string gf_operatorForReg(std::string_view registration);

// The registration (at most 4 characters) of a private record that the text contains; "" when none. With
// several, the first in the data base's order.
std::string gf_privateRegcodeIn(std::string_view text);

// Whether two records (each with an airline and a type code) name the same airline and type.
template <class A, class B>
bool gf_sameAirlineType(const A& a, const B& b) {
    return a.airline == b.airline && a.type == b.type;
}

}  // namespace orv
