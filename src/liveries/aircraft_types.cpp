#include "liveries/aircraft_types.h"

#include <algorithm>
#include <array>

#include "core/geodesy.h"

namespace orv {

namespace {

struct TypeEntry {
    std::string_view type;
    std::int32_t category;
    double wingspanM;
};

// Common types of each category, with their wingspans.
constexpr std::array<TypeEntry, 23> kTypes = {{
    {"C172", 0, 11.0}, {"PA28", 0, 10.7}, {"C208", 0, 15.9}, {"A320", 2, 35.8},  {"A321", 2, 35.8},
    {"B738", 2, 35.8}, {"E190", 2, 28.7}, {"CRJ9", 2, 24.9}, {"AT76", 2, 27.05}, {"DH8D", 2, 28.4},
    {"B744", 3, 64.4}, {"B77W", 3, 64.8}, {"B789", 3, 60.1}, {"A359", 3, 64.75}, {"A388", 3, 79.75},
    {"C56X", 1, 17.2}, {"CL60", 1, 19.6}, {"GLF5", 1, 28.5}, {"F16", 4, 9.96},   {"EUFI", 4, 10.95},
    {"EC35", 5, 10.2}, {"A139", 5, 13.8}, {"H60", 5, 16.4},
}};

struct RegEntry {
    std::string_view registration;
    std::string_view airline;
    std::string_view type;
    std::string_view operatorCode;
    bool cargo;
};

constexpr std::array<RegEntry, 8> kRegistrations = {{
    {"D-AIZA", "DLH", "A320", "", false},
    {"G-EUUA", "BAW", "A320", "", false},
    {"G-STBA", "BAW", "B77W", "", false},
    {"PH-BXA", "KLM", "B738", "", false},
    {"EI-DCL", "RYR", "B738", "", false},
    {"9H-QAA", "RYR", "B738", "MAY", false},
    {"N702FD", "FDX", "B77W", "", true},
    {"N12345", "", "C172", "", false},
}};

const TypeEntry* lf_findType(std::string_view type) {
    const auto it =
        std::find_if(kTypes.begin(), kTypes.end(), [&](const TypeEntry& e) { return e.type == type; });
    return it == kTypes.end() ? nullptr : &*it;
}

double lf_halfSpanNm(const TypeEntry& entry) {
    return entry.wingspanM / 2.0 / kMetresPerNm;
}

std::array<double, 6> lf_meanHalfSpans() {
    std::array<double, 6> sums{};
    std::array<int, 6> counts{};
    for (const TypeEntry& e : kTypes) {
        const auto c = static_cast<std::size_t>(e.category);
        sums[c] += lf_halfSpanNm(e);
        ++counts[c];
    }
    for (std::size_t c = 0; c < sums.size(); ++c) {
        sums[c] = counts[c] > 0 ? sums[c] / counts[c] : 0.0;
    }
    return sums;
}

double lf_maxHalfSpan() {
    double largest = 0.0;
    for (const TypeEntry& e : kTypes) {
        largest = std::max(largest, lf_halfSpanNm(e));
    }
    return largest;
}

}  // namespace

double g_maxHalfWingspanNm = lf_maxHalfSpan();

std::int32_t gf_aircraftCategory(std::string_view icaoType) {
    const TypeEntry* entry = lf_findType(icaoType);
    return entry == nullptr ? 0 : entry->category;
}

bool gf_isKnownAircraft(std::string_view icaoType) {
    return !icaoType.empty() && lf_findType(icaoType) != nullptr;
}

double gf_halfWingspanNm(std::string_view icaoType) {
    if (const TypeEntry* entry = lf_findType(icaoType)) {
        return lf_halfSpanNm(*entry);
    }
    static const std::array<double, 6> means = lf_meanHalfSpans();
    return means[static_cast<std::size_t>(gf_aircraftCategory(icaoType))];
}

std::vector<std::string> gf_regVariants(std::string_view registration) {
    std::string reg(registration);
    if (reg.size() >= 5 && !reg.starts_with('N') && reg.find('-') == std::string::npos) {
        return {reg.substr(0, 2) + "-" + reg.substr(2), reg.substr(0, 1) + "-" + reg.substr(1), reg};
    }
    return {reg};
}

bool gf_findDbaseRecord(std::optional<DbaseRecord>& record, std::string_view spelling) {
    const auto it = std::find_if(kRegistrations.begin(), kRegistrations.end(),
                                 [&](const RegEntry& e) { return e.registration == spelling; });
    if (it == kRegistrations.end()) {
        return false;
    }
    record = DbaseRecord{std::string(it->airline), std::string(it->type), std::string(it->operatorCode),
                         it->cargo};
    return true;
}

std::string gf_typeForReg(std::string_view registration) {
    for (const std::string& spelling : gf_regVariants(registration)) {
        std::optional<DbaseRecord> record;
        if (gf_findDbaseRecord(record, spelling)) {
            return record->type;
        }
    }
    return {};
}

}  // namespace orv
