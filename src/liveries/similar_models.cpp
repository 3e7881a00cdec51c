#include "liveries/similar_models.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"
#include "core/random.h"
#include "core/text.h"
#include "liveries/aircraft_types.h"
#include "liveries/category_summary.h"
#include "liveries/livery_index.h"

namespace orv {

StringHashMap<ModelList> g_similarModels;
StringHashMap<StringHashMap<ModelList>> g_airlineSimilarModels;

namespace {

const ModelList kNoModels;
// The list of one model that a category draw gives; its room is reserved before matching starts.
ModelList g_drawnModel;

// A definition per model of every group: the model, then "," and each other member of its group that has a
// livery. Definitions are taken in their sorted text order and the first of a model wins, so that a model
// in several groups keeps the same list whatever order the groups came in.
void lf_buildModelDefinitions() {
    std::vector<std::string> definitions;
    for (const std::vector<std::string>& group : g_similarGroups) {
        if (group.size() < 2) {
            continue;
        }
        for (const std::string& model : group) {
            std::string text = model;
            bool similar = false;
            for (const std::string& other : group) {
                // By value, so that a code listed twice in a group never becomes its own similar model.
                if (other != model && gf_modelHasLivery(other)) {
                    text += ',';
                    text += other;
                    similar = true;
                }
            }
            if (similar) {
                definitions.push_back(std::move(text));
            }
        }
    }
    std::sort(definitions.begin(), definitions.end());
    definitions.erase(std::unique(definitions.begin(), definitions.end()), definitions.end());
    for (const std::string& text : definitions) {
        std::vector<std::string> codes = gf_splitCommaList(text);
        if (codes.size() < 2) {
            continue;  // only an empty code followed the model: no list to offer
        }
        std::string model = std::move(codes.front());
        codes.erase(codes.begin());
        g_similarModels.try_emplace(std::move(model), std::move(codes));
    }
}

// For every airline prefix: of each model the airline has no livery of, the similar models it does have,
// in the order of the model's list. Walked from the airline's own models through a reverse map (similar
// model -> the models whose list holds it, and where), so that the work grows with the liveries and not
// with airlines times similar models.
void lf_buildAirlineSimilarModels() {
    struct ListPlace {
        const std::string* model;  // a key of g_similarModels
        std::size_t position;      // of the similar model within that key's list
    };
    StringHashMap<std::vector<ListPlace>> holders;
    for (const auto& [model, list] : g_similarModels) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            holders[list[i]].push_back({&model, i});
        }
    }
    // One airline's finds: a model it lacks, where in that model's list a similar model it has stands,
    // and that similar model. Sorted, equal models come together in list order.
    struct Find {
        const std::string* model;
        std::size_t position;
        const std::string* similar;
        // std::less: the built-in < gives no order among pointers to different objects.
        bool operator<(const Find& other) const {
            if (model != other.model) {
                return std::less<const std::string*>()(model, other.model);
            }
            return position < other.position;
        }
    };
    std::vector<Find> finds;
    std::unordered_set<std::string> seenPrefixes;
    for (std::string& prefix : gf_indexedAirlinePrefixes()) {
        if (!seenPrefixes.insert(prefix).second) {
            continue;  // a second prefix of the same text would give the same map
        }
        const auto airline = g_liveryIndex.find(prefix);
        if (airline == g_liveryIndex.end()) {
            continue;  // no airline of exactly this code: it has no livery of any model
        }
        const auto& ownModels = airline->second;
        finds.clear();
        for (const auto& [similar, titles] : ownModels) {
            const auto it = holders.find(similar);
            if (it == holders.end()) {
                continue;
            }
            for (const ListPlace& place : it->second) {
                if (!ownModels.contains(*place.model)) {
                    finds.push_back({place.model, place.position, &similar});
                }
            }
        }
        if (finds.empty()) {
            continue;
        }
        std::sort(finds.begin(), finds.end());
        StringHashMap<ModelList> models;
        models.reserve(finds.size());
        for (auto first = finds.begin(); first != finds.end();) {
            auto last = first;
            while (last != finds.end() && last->model == first->model) {
                ++last;
            }
            ModelList list;
            list.reserve(static_cast<std::size_t>(last - first));
            for (auto it = first; it != last; ++it) {
                list.push_back(*it->similar);
            }
            models.try_emplace(*first->model, std::move(list));
            first = last;
        }
        g_airlineSimilarModels.try_emplace(std::move(prefix), std::move(models));
    }
}

// The category model list a model without a group entry may draw from; none for the airliner categories.
const ModelList* lf_categoryModels(std::string_view model) {
    switch (gf_aircraftCategory(model)) {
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

}  // namespace

void lf_clearSimilarModels() {
    g_similarModels.clear();
    g_airlineSimilarModels.clear();
    g_drawnModel.clear();
}

void gf_buildSimilarModels() {
    lf_clearSimilarModels();
    lf_buildModelDefinitions();
    lf_buildAirlineSimilarModels();
    gf_writeLogString(fmt::format("{} similar model definitions", g_similarModels.size()));
}

void lf_reserveSimilarResult() {
    g_drawnModel.reserve(1);
}

const ModelList& gf_similarTypes(std::string_view model) {
    if (const auto it = g_similarModels.find(model); it != g_similarModels.end()) {
        gf_shuffleStrings(it->second);
        return it->second;
    }
    const ModelList* category = lf_categoryModels(model);
    if (category == nullptr || category->empty()) {
        return kNoModels;
    }
    const std::size_t index = static_cast<std::size_t>(gf_randomIndex(category->size()));
    g_drawnModel.clear();
    g_drawnModel.push_back((*category)[index]);
    return g_drawnModel;
}

const ModelList& gf_similarTypesFor(std::string_view airline, std::string_view model) {
    const auto models = g_airlineSimilarModels.find(airline);
    if (models == g_airlineSimilarModels.end()) {
        return kNoModels;
    }
    const auto it = models->second.find(model);
    if (it == models->second.end()) {
        return kNoModels;
    }
    gf_shuffleStrings(it->second);
    return it->second;
}

}  // namespace orv
