/*
 * Groups the scanned liveries by airline and model, then derives from that index the tables the
 * look-ups use. lf_buildLiveryIndex walks g_scannedLiveries and interns each title; the airline
 * and model maps are then filled from g_liveryIndex alone, so they need it built first but not the
 * list. The builders share one pattern: collect titles while the key stays the same, store them
 * when it changes, and store once more after the loop. The query and logging functions at the end
 * change none of these structures.
 */
#include "liveries/livery_index.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "core/log.h"
#include "liveries/livery_cache.h"

namespace orv {

LiveryIndex g_liveryIndex;
StringHashMap<ModelTitles> g_paxByAirline;
StringHashMap<ModelTitles> g_cargoByAirline;
ModelTitles g_paxByModel;
ModelTitles g_cargoByModel;

namespace {

// Starting capacities of the reused collecting vectors, not limits: a larger group just makes the
// vector grow.
constexpr std::size_t kIndexCollectReserve = 128;
constexpr std::size_t kModelCollectReserve = 15000;
constexpr int kModelsPerLine = 20;
constexpr std::string_view kGenericAirline = "ZZZ";

// Every title the index holds: the store gives equal titles one view, so a title found here is the very
// view a walk over the index would find first.
std::unordered_set<TitleView> g_indexedTitles;

// Stores a copy of exactly the collected views under the key, unless the key is there already, and empties
// the collection.
void lf_storeTitles(ModelTitles& map, std::string_view key, std::vector<TitleView>& collected) {
    // An empty collection creates no key. Queries such as gf_modelHasLivery depend on this, since
    // they take the presence of a key as proof of a title.
    if (!collected.empty()) {
        map.try_emplace(std::string(key), collected.begin(), collected.end());
        // Emptied even when the key was already there, or the leftover titles would be stored
        // under the next key.
        collected.clear();
    }
}

}  // namespace

// Empties the derived maps along with the index, so after lf_buildLiveryIndex they stay empty
// until their own builders have run.
void lf_clearLiveryIndex() {
    g_liveryIndex.clear();
    g_indexedTitles.clear();
    g_paxByAirline.clear();
    g_cargoByAirline.clear();
    g_paxByModel.clear();
    g_cargoByModel.clear();
}

// Only neighbouring records are grouped, so the list must arrive with equal airlines together and,
// within an airline, equal models together. If an airline turned up again after another one, its
// second group would be dropped, because try_emplace keeps the first.
void lf_buildLiveryIndex() {
    lf_clearLiveryIndex();
    // Each record adds at most one title, so the list size is enough to avoid rehashing during the
    // build.
    g_indexedTitles.reserve(g_scannedLiveries.size());
    TitleStore& store = gf_titleStore();
    // Views into the records of the list, which stays as it is during the walk.
    std::string_view currentAirline;
    std::string_view currentModel;
    std::vector<LiveryTitle> titles;
    titles.reserve(kIndexCollectReserve);
    StringHashMap<std::vector<LiveryTitle>> models;

    const auto storeTitles = [&] {
        if (!titles.empty()) {
            models.try_emplace(std::string(currentModel), titles.begin(), titles.end());
            titles.clear();
        }
    };
    const auto storeModels = [&] {
        if (models.empty()) {
            return;
        }
        const auto [it, inserted] = g_liveryIndex.try_emplace(std::string(currentAirline), std::move(models));
        if (inserted) {
            // Walks what was stored rather than the collected records, so titles of a dropped
            // group do not become findable.
            for (const auto& [model, stored] : it->second) {
                for (const LiveryTitle& t : stored) {
                    g_indexedTitles.insert(t.title);
                }
            }
        }
        // Needed in both cases: after an insertion the map is moved from, and after a refused one
        // it still holds the old airline's models.
        models.clear();
    };

    for (const LiveryData& record : g_scannedLiveries) {
        if (record.type != currentModel) {
            storeTitles();
            currentModel = record.type;
        }
        // The titles are stored before the models because the model may be the same across the
        // change. With AFR/A320, AFR/A320, DLH/A320 the type check does nothing at the third
        // record; the two AFR titles are stored here under A320, then the AFR models under AFR.
        // Otherwise they would end up under DLH.
        if (record.airl != currentAirline) {
            storeTitles();
            storeModels();
            currentAirline = record.airl;
        }
        titles.push_back({store.intern(record.title), record.cargo});
    }
    // The last group has no following record to trigger its storing. With an empty list both calls
    // do nothing.
    storeTitles();
    storeModels();
}

void lf_buildAirlinePaxCargoMaps() {
    g_paxByAirline.clear();
    g_cargoByAirline.clear();
    std::vector<TitleView> pax;
    std::vector<TitleView> cargo;
    for (const auto& [airline, models] : g_liveryIndex) {
        ModelTitles paxModels;
        ModelTitles cargoModels;
        for (const auto& [model, titles] : models) {
            for (const LiveryTitle& t : titles) {
                (t.cargo ? cargo : pax).push_back(t.title);
            }
            // Both collections are emptied here for each model, so a model with two passenger
            // titles and no cargo title enters paxModels only.
            lf_storeTitles(cargoModels, model, cargo);
            lf_storeTitles(paxModels, model, pax);
        }
        if (!cargoModels.empty()) {
            g_cargoByAirline.try_emplace(airline, std::move(cargoModels));
        }
        if (!paxModels.empty()) {
            g_paxByAirline.try_emplace(airline, std::move(paxModels));
        }
    }
}

void lf_buildModelMaps() {
    g_paxByModel.clear();
    g_cargoByModel.clear();
    struct Entry {
        std::string_view model;  // a key of the index
        TitleView title;
        bool cargo;
    };
    std::vector<Entry> entries;
    // The index is split by airline, so one model may occur under many of them; the flat list lets
    // the sort bring its titles together.
    for (const auto& [airline, models] : g_liveryIndex) {
        for (const auto& [model, titles] : models) {
            for (const LiveryTitle& t : titles) {
                entries.push_back({model, t.title, t.cargo});
            }
        }
    }
    // Among the titles of one model the order they were collected in stays.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.model < b.model; });
    std::vector<TitleView> pax;
    std::vector<TitleView> cargo;
    pax.reserve(kModelCollectReserve);
    cargo.reserve(kModelCollectReserve);
    std::string_view currentModel;
    for (const Entry& e : entries) {
        // At the first entry both collections are still empty, so nothing is stored under the
        // initial empty model.
        if (e.model != currentModel) {
            lf_storeTitles(g_paxByModel, currentModel, pax);
            lf_storeTitles(g_cargoByModel, currentModel, cargo);
            currentModel = e.model;
        }
        (e.cargo ? cargo : pax).push_back(e.title);
    }
    lf_storeTitles(g_paxByModel, currentModel, pax);
    lf_storeTitles(g_cargoByModel, currentModel, cargo);
}

TitleView gf_findIndexedTitle(std::string_view title) {
    const auto it = g_indexedTitles.find(title);
    return it == g_indexedTitles.end() ? TitleView() : *it;
}

bool gf_airlineHasModelLivery(std::string_view airline, std::string_view model) {
    const auto it = g_liveryIndex.find(airline);
    return it != g_liveryIndex.end() && it->second.find(model) != it->second.end();
}

bool gf_modelHasLivery(std::string_view model) {
    return g_paxByModel.find(model) != g_paxByModel.end() ||
           g_cargoByModel.find(model) != g_cargoByModel.end();
}

std::vector<std::string> gf_indexedAirlinePrefixes() {
    std::vector<std::string> prefixes;
    prefixes.reserve(g_liveryIndex.size());
    for (const auto& [airline, models] : g_liveryIndex) {
        // A code shorter than three characters is taken whole.
        prefixes.push_back(airline.substr(0, 3));
    }
    return prefixes;
}

std::optional<std::vector<std::string>> lf_genericModels() {
    const auto it = g_liveryIndex.find(kGenericAirline);
    if (it == g_liveryIndex.end()) {
        return std::nullopt;
    }
    std::vector<std::string> models;
    models.reserve(it->second.size());
    for (const auto& [model, titles] : it->second) {
        models.push_back(model);
    }
    return models;
}

void lf_logGenericLiveries() {
    std::optional<std::vector<std::string>> models = lf_genericModels();
    if (!models) {
        gf_writeLogLine("No generic liveries");
        return;
    }
    // The models come in the map's own order; sorting makes the logged list alphabetical.
    std::sort(models->begin(), models->end());
    models->erase(std::unique(models->begin(), models->end()), models->end());
    gf_writeLogString(
        fmt::format("{} model{} have a generic livery", models->size(), models->size() == 1 ? "" : "s"));
    lf_logModelList(*models, nullptr);
}

// Writes a line whenever 20 models are gathered and the rest at the end: 45 models give lines of
// 20, 20 and 5, while 40 give exactly two. An empty list logs nothing. The category list is
// appended to, not emptied first.
void lf_logModelList(const std::vector<std::string>& models, std::vector<std::string>* categoryList) {
    std::string line = "  ";
    int count = 0;
    for (const std::string& model : models) {
        if (categoryList != nullptr) {
            categoryList->push_back(model);
        }
        line += model;
        line += ',';
        if (++count == kModelsPerLine) {
            line.pop_back();
            gf_writeLogString(line);
            count = 0;
            line = "  ";
        }
    }
    if (count > 0) {
        line.pop_back();
        gf_writeLogString(line);
    }
}

}  // namespace orv
