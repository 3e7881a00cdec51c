#pragma once
// What is installed per aircraft category, in the log; the model lists of the light aircraft, business
// jets and helicopters that the similar-model look-up draws from; and the switching off of the optional
// categories (LIGHT_AIRCRAFT, HIGH_PERF_AIRCRAFT, HELICOPTERS) of which no livery is installed. Run by the
// livery processing on the start-up thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The categories of gf_aircraftCategory.
inline constexpr std::int32_t kLightCategory = 0;
inline constexpr std::int32_t kBuzjetCategory = 1;
inline constexpr std::int32_t kLargeCategory = 2;
inline constexpr std::int32_t kHeavyCategory = 3;
inline constexpr std::int32_t kHighPerfCategory = 4;
inline constexpr std::int32_t kRotorcraftCategory = 5;
inline constexpr std::int32_t kAircraftCategoryCount = 6;

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; "" for any other number.
std::string_view lf_categoryText(std::int32_t category);

// The models of the category that have a pax or cargo livery, sorted, without repeats; filled by the
// summary of their category.
extern std::vector<std::string> g_lightModels;
extern std::vector<std::string> g_buzjetModels;
extern std::vector<std::string> g_rotorcraftModels;

// The summary of one category (0..5), from g_paxByModel and g_cargoByModel: "Category <name>: ..." and
// the model lines; fills the category's model list; switches an optional category's setting off (saved)
// when none of its liveries is installed and greys out its check box, or enables the box when some are.
void lf_categorySummary(std::int32_t category);
// Empties the three model lists (their room stays).
void lf_clearCategoryModels();

}  // namespace orv
