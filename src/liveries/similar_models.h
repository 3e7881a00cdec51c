#pragma once
// Similar models with installed liveries: when no livery of an aircraft's own type is installed, the
// matcher may show it in the livery of an alike type (an A319 as an A320), preferably of its own airline.
// The data base's groups of alike types are narrowed, once the installed liveries are known, to the types
// that have liveries. Built by the livery processing on the start-up thread; looked up by the matcher on
// the main-loop thread, which also shuffles the stored lists in place. No lock.
#include <string>
#include <string_view>
#include <vector>

#include "liveries/aircraft_dbase.h"

namespace orv {

using ModelList = std::vector<std::string>;

// Model -> the other models of its groups that have a livery (of any airline, pax or cargo); never empty,
// never the model itself.
extern StringHashMap<ModelList> g_similarModels;
// Airline -> (model the airline has no livery of -> the similar models it has liveries of); only
// non-empty lists, only airlines with at least one.
extern StringHashMap<StringHashMap<ModelList>> g_airlineSimilarModels;

// Builds both maps afresh from g_similarGroups and the livery index (its model maps must exist) and logs
// "<n> similar model definitions".
void gf_buildSimilarModels();
// Empties both maps.
void lf_clearSimilarModels();

// The similar models of a model that have liveries, shuffled in place when RANDOM is on. Without a group
// entry, a light aircraft, business jet or helicopter gets one model drawn from its category's model list;
// other categories get the empty list. The reference is valid until the next call or build: read it at
// once, and call nothing that asks for similar models while walking it.
const ModelList& gf_similarTypes(std::string_view model);
// The similar models of the model of which the airline (whole code) has liveries, shuffled in place as
// above; the empty list when there are none. Same validity.
const ModelList& gf_similarTypesFor(std::string_view airline, std::string_view model);

// Room for the one model a category draw gives (start-up, before matching).
void lf_reserveSimilarResult();

}  // namespace orv
