/*
 * Answers look-ups from the global data base tables and writes to none of them. A registration is
 * spelled out by gf_regVariants, the spellings are tried in order against g_dbaseRecords, and the
 * first hit is unpacked into a DbaseRecord from which the field getters take one member. A type is
 * tested against the category sets, and its category also picks the fallback wingspan. Since no
 * look-up takes a lock, none may run while the tables are being filled.
 */
#include "liveries/aircraft_types.h"

#include <array>
#include <utility>

namespace orv {

namespace {

// Points at the global sets instead of copying them, so the table sees what the reader fills in
// later.
struct CategorySet {
    const CodeSet* types;
    std::int32_t category;
};

// A type listed in two sections takes the first of this order.
const std::array<CategorySet, 5> kCategoryOrder = {{
    {&g_largeTypes, 2},
    {&g_heavyTypes, 3},
    {&g_buzjetTypes, 1},
    {&g_rotorcraftTypes, 5},
    {&g_highPerfTypes, 4},
}};

// Each call repeats the whole look-up; for several fields of one registration,
// gf_dbaseRecordForReg once is cheaper.
template <class Field>
std::string lf_fieldForReg(std::string_view registration, Field field) {
    std::optional<DbaseRecord> record = gf_dbaseRecordForReg(registration);
    return record ? std::move((*record).*field) : std::string();
}

}  // namespace

std::int32_t gf_aircraftCategory(std::string_view icaoType) {
    if (icaoType.empty()) {
        return 0;
    }
    for (const CategorySet& set : kCategoryOrder) {
        if (set.types->contains(icaoType)) {
            return set.category;
        }
    }
    return 0;
}

bool gf_isKnownAircraft(std::string_view icaoType) {
    return !icaoType.empty() && g_knownTypes.contains(icaoType);
}

bool gf_isKnownAirline(std::string_view airline) {
    return !airline.empty() && g_icaoAirlines.contains(airline);
}

double gf_halfWingspanNm(std::string_view icaoType) {
    const auto it = g_halfWingspans.find(icaoType);
    if (it != g_halfWingspans.end()) {
        return it->second;
    }
    // The category is always 0 to 5, which keeps the index inside the six means; an unknown or
    // empty code gets the mean of category 0.
    return g_categoryMeanHalfWingspan[static_cast<std::size_t>(gf_aircraftCategory(icaoType))];
}

std::vector<std::string> gf_regVariants(std::string_view registration) {
    std::string reg(registration);
    if (reg.size() >= 5 && reg.front() != 'N' && reg.find('-') == std::string::npos) {
        // "GABCD" gives "GA-BCD", "G-ABCD", "GABCD"; the order decides which record wins when
        // several spellings are stored.
        return {reg.substr(0, 2) + "-" + reg.substr(2), reg.substr(0, 1) + "-" + reg.substr(1), reg};
    }
    return {reg};
}

bool gf_findDbaseRecord(std::string_view spelling, std::optional<DbaseRecord>& record) {
    const auto it = g_dbaseRecords.find(spelling);
    if (it == g_dbaseRecords.end()) {
        return false;
    }
    record = it->second.record();
    return true;
}

std::optional<DbaseRecord> gf_dbaseRecordForReg(std::string_view registration) {
    std::optional<DbaseRecord> record;
    if (registration.empty()) {
        return record;
    }
    for (const std::string& spelling : gf_regVariants(registration)) {
        if (gf_findDbaseRecord(spelling, record)) {
            break;
        }
    }
    return record;
}

std::string gf_airlineForReg(std::string_view registration) {
    return lf_fieldForReg(registration, &DbaseRecord::airline);
}

std::string gf_typeForReg(std::string_view registration) {
    return lf_fieldForReg(registration, &DbaseRecord::type);
}

std::string gf_operatorForReg(std::string_view registration) {
    return lf_fieldForReg(registration, &DbaseRecord::operatorCode);
}

std::string gf_privateRegcodeIn(std::string_view text) {
    // A case-sensitive substring test without word boundaries: a stored "N12" is also found in
    // "N123".
    for (const std::string& registration : g_privateShortRegs) {
        if (text.find(registration) != std::string_view::npos) {
            return registration;
        }
    }
    return {};
}

}  // namespace orv
