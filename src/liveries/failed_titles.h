#pragma once
// The liveries the simulator refused to create. Their titles are never offered again by the livery
// matchers, and the type and airline of every refusal are listed in the matching summary. Both lists last
// for the whole process: a restart keeps them, so the count of refusals that stops the traffic is per
// process. Main-loop thread (and the exit's summary once the main loop has ended).
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The refused titles, each once. Owned copies: a later scan may rebuild the livery index that the aircraft
// records' titles point into.
extern std::set<std::string, std::less<>> g_failedTitles;
// "<type> <airline>" of every refused creation, in order until gf_failedLiveriesList sorts it.
extern std::vector<std::string> g_creationFailures;

// One refused creation: the title joins the refused titles, the type and airline text the creation-failure
// list. Returns the number of refusals in this process, repeats of a title included.
std::size_t gf_noteRefusedCreation(std::string_view title, std::string typeAndAirline);
// The simulator has refused this title before.
[[nodiscard]] bool gf_isFailedTitle(std::string_view title);
// The creation-failure list for the matching summary: sorts it in place (byte order), removes repeated
// entries and returns each remaining entry behind two blanks. Empty when nothing was refused.
std::vector<std::string> gf_failedLiveriesList();

// Both lists and the count emptied: a new process (tests). The restart does not call it.
void gf_forgetRefusedCreations();

}  // namespace orv
