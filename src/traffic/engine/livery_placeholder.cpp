// Until the livery matcher is built, a live aircraft's livery comes from a short fixed list of titles by
// type: the first title of the aircraft's type that the simulator has not refused. A type the list does not
// name has no livery.
#include <array>
#include <string_view>
#include <utility>

#include "liveries/services.h"
#include "traffic/engine/engine.h"
#include "traffic/engine/life_cycle.h"

namespace orv {

namespace {

// {type, title}; the titles live for the whole process, as the livery index's do.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTitlesByType{{
    {"A320", "Velmora A320 House"},
    {"A320", "Velmora A320 Second"},
    {"A321", "Velmora A321 House"},
    {"B738", "FSLTL_B738 Velmora House"},
    {"B77W", "Velmora B77W House"},
    {"E190", "Velmora E190 House"},
    {"CRJ9", "Velmora CRJ9 House"},
    {"C172", "Velmora C172 House"},
    {"PC12", "Velmora PC12 House"},
    {"EC35", "Velmora EC35 House"},
}};

}  // namespace

// Will be the livery matcher's gf_matchLiveLivery.
void lf_matchLiveLivery(LiveAircraft& aircraft) {
    aircraft.liveryTitle = {};
    for (const auto& [type, title] : kTitlesByType) {
        if (type == aircraft.type && !gf_isFailedTitle(title)) {
            aircraft.liveryTitle = title;
            aircraft.fsltlModel = title.find("FSLTL_") != std::string_view::npos;
            return;
        }
    }
}

}  // namespace orv
