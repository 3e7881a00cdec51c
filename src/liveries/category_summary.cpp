/*
 * Counts the installed liveries of one aircraft category, logs the result and brings the
 * category's model list and check box into line with it. lf_categorySummary gathers models from
 * the pax and cargo maps through gf_aircraftCategory, so the data base and both maps must be
 * filled before it runs. With no livery it logs that and, for an optional category, turns the
 * setting off and disables it; otherwise it logs the counts and the sorted models and enables the
 * box. The model lists are shared globals, rewritten on each run.
 */
#include "liveries/category_summary.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "core/log.h"
#include "core/settings.h"
#include "liveries/aircraft_types.h"
#include "liveries/livery_index.h"

namespace orv {

std::vector<std::string> g_lightModels;
std::vector<std::string> g_buzjetModels;
std::vector<std::string> g_rotorcraftModels;

namespace {

constexpr std::array<std::string_view, kAircraftCategoryCount> kCategoryTexts = {
    "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};

// A category the user can switch off, and what its switch-off line says is missing.
struct OptionalCategory {
    std::int32_t category;
    CheckBoxParameter* setting;
    const char* missing;
};

// A category without a row here is only logged; its absence never touches a setting.
const std::array<OptionalCategory, 3> kOptionalCategories = {{
    {kRotorcraftCategory, &HELICOPTERS, "Helicopters"},
    {kHighPerfCategory, &HIGH_PERF_AIRCRAFT, "High Perf aircraft"},
    {kLightCategory, &LIGHT_AIRCRAFT, "light aircraft"},
}};

const OptionalCategory* lf_optionalCategory(std::int32_t category) {
    for (const OptionalCategory& optional : kOptionalCategories) {
        if (optional.category == category) {
            return &optional;
        }
    }
    return nullptr;
}

// Null for large, heavy and high performance, which keep no model list; callers must test for it.
std::vector<std::string>* lf_categoryModelList(std::int32_t category) {
    switch (category) {
        case kLightCategory:
            return &g_lightModels;
        case kBuzjetCategory:
            return &g_buzjetModels;
        case kRotorcraftCategory:
            return &g_rotorcraftModels;
        default:
            return nullptr;
    }
}

// The liveries of the category's models in one model map: their number, and the models appended.
std::size_t lf_collect(const ModelTitles& map, std::int32_t category, std::vector<std::string>& models) {
    std::size_t liveries = 0;
    for (const auto& [model, titles] : map) {
        if (gf_aircraftCategory(model) == category) {
            liveries += titles.size();
            models.push_back(model);
        }
    }
    return liveries;
}

}  // namespace

std::string_view lf_categoryText(std::int32_t category) {
    // The range test must come before the cast: a negative number would turn into a huge index.
    if (category < 0 || category >= kAircraftCategoryCount) {
        return {};
    }
    return kCategoryTexts[static_cast<std::size_t>(category)];
}

void lf_clearCategoryModels() {
    g_lightModels.clear();
    g_buzjetModels.clear();
    g_rotorcraftModels.clear();
}

void lf_categorySummary(std::int32_t category) {
    const std::string_view name = lf_categoryText(category);
    const OptionalCategory* optional = lf_optionalCategory(category);
    std::vector<std::string>* categoryModels = lf_categoryModelList(category);
    if (categoryModels != nullptr) {
        categoryModels->clear();  // a processing again must not keep the models of the last one
    }
    std::vector<std::string> models;
    const std::size_t pax = lf_collect(g_paxByModel, category, models);
    // Appends to the same vector as the pax call, so a model present in both maps stands in it
    // twice for now.
    const std::size_t cargo = lf_collect(g_cargoByModel, category, models);

    if (pax == 0 && cargo == 0) {
        gf_writeLogString(fmt::format("Category {}: No livery found", name));
        if (optional == nullptr) {
            return;
        }
        CheckBoxParameter& setting = *optional->setting;
        // A setting that is already off is neither saved nor reported again, but its box is still
        // disabled below.
        if (setting.value()) {
            setting.set(false);
            gf_saveBoolParameter(setting);
            setting.showValue();
            gf_writeLogString(fmt::format("{} temporary switched off because you do not have {} installed",
                                          setting.name(), optional->missing));
        }
        setting.setEnabled(false);
        return;
    }

    // The pax count is printed even when it is 0, the cargo count only when there is one: 0 and 3
    // give "0 pax liveries and 3 cargo liveries".
    std::string line = fmt::format("Category {}: {} pax liverie{}", name, pax, pax == 1 ? "" : "s");
    if (cargo > 0) {
        line += fmt::format(" and {} cargo liverie{}", cargo, cargo > 1 ? "s" : "");
    }
    gf_writeLogString(line);
    // The two maps' models come in hash order and may overlap: sorted as one list before repeats go.
    std::sort(models.begin(), models.end());
    // std::unique drops only neighbouring repeats, hence the sort before it.
    models.erase(std::unique(models.begin(), models.end()), models.end());
    lf_logModelList(models, categoryModels);
    if (optional != nullptr) {
        // Only the box is enabled; the value stays as it is, so a setting switched off by an
        // earlier run is not switched on here.
        optional->setting->setEnabled(true);
    }
}

}  // namespace orv
