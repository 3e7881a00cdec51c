#pragma once
// The livery index and the maps derived from it: what the livery matcher looks liveries up in, by airline
// and model. Built from g_scannedLiveries by the livery processing on the start-up thread, then only read
// by the main-loop thread; no lock. Titles are views into the title store (title_store.h), so every view
// handed out stays valid when the index is built again.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "liveries/aircraft_dbase.h"
#include "liveries/title_store.h"

namespace orv {

// One installed livery inside the index.
struct LiveryTitle {
    TitleView title;
    bool cargo = false;
};

// Airline -> model -> the liveries of that airline and model, in the order of the sorted scanned list
// (those without a registration first, in title order, then by registration). Every airline has at least one
// model and every model at least one title; "ZZZ" holds the generic liveries.
using LiveryIndex = StringHashMap<StringHashMap<std::vector<LiveryTitle>>>;
// Model -> titles.
using ModelTitles = StringHashMap<std::vector<TitleView>>;

extern LiveryIndex g_liveryIndex;
// Per airline, the passenger and the cargo titles of each model; an airline or model without such titles
// is absent.
extern StringHashMap<ModelTitles> g_paxByAirline;
extern StringHashMap<ModelTitles> g_cargoByAirline;
// Over all airlines ("ZZZ" and "PVT" included): the passenger and the cargo titles of each model.
extern ModelTitles g_paxByModel;
extern ModelTitles g_cargoByModel;

// The three builders, in this order, by the livery processing. Each starts from empty structures, so that a
// second processing in one run leaves exactly the new scan behind; within one build a key already stored
// keeps what it has.
void lf_buildLiveryIndex();
void lf_buildAirlinePaxCargoMaps();
void lf_buildModelMaps();
// Everything of this file emptied (the title store keeps its titles).
void lf_clearLiveryIndex();

// The indexed title equal to the text; the empty view when no livery of the index has that title.
TitleView gf_findIndexedTitle(std::string_view title);
// The index has the airline and under it the model.
bool gf_airlineHasModelLivery(std::string_view airline, std::string_view model);
// The model has a passenger or a cargo livery.
bool gf_modelHasLivery(std::string_view model);
// The first three characters of every indexed airline, in the index's order (repeats possible).
std::vector<std::string> gf_indexedAirlinePrefixes();

// The models of "ZZZ"; none when the index has no "ZZZ".
std::optional<std::vector<std::string>> lf_genericModels();
// "<n> model(s) have a generic livery" and the model lines, or "No generic liveries".
void lf_logGenericLiveries();
// The models, 20 to a line: two blanks, then the codes separated by commas. With a category list each
// model is also appended to it.
void lf_logModelList(const std::vector<std::string>& models, std::vector<std::string>* categoryList);

}  // namespace orv
