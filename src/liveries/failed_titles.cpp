/*
 * Records each refused creation in three places: a set for the title test, a list of texts for the
 * summary and a running count.
 */
#include "liveries/failed_titles.h"

#include <algorithm>

namespace orv {

std::set<std::string, std::less<>> g_failedTitles;
std::vector<std::string> g_creationFailures;

namespace {
// Refusals in this process; the creation-failure list loses its repeats when it is summarised.
std::size_t g_refusedCreations = 0;
}  // namespace

std::size_t gf_noteRefusedCreation(std::string_view title, std::string typeAndAirline) {
    g_failedTitles.emplace(title);
    g_creationFailures.push_back(std::move(typeAndAirline));
    // Counted apart from both containers, since the set ignores a repeated title and the list
    // shrinks when summarised.
    return ++g_refusedCreations;
}

bool gf_isFailedTitle(std::string_view title) {
    return g_failedTitles.find(title) != g_failedTitles.end();
}

std::vector<std::string> gf_failedLiveriesList() {
    // Equal entries must be neighbours for std::unique. Refusals noted after a summary are
    // appended unsorted and merged by the next call.
    std::sort(g_creationFailures.begin(), g_creationFailures.end());
    g_creationFailures.erase(std::unique(g_creationFailures.begin(), g_creationFailures.end()),
                             g_creationFailures.end());
    std::vector<std::string> lines;
    lines.reserve(g_creationFailures.size());
    for (const std::string& entry : g_creationFailures) {
        lines.push_back("  " + entry);
    }
    return lines;
}

void gf_forgetRefusedCreations() {
    g_failedTitles.clear();
    g_creationFailures.clear();
    g_refusedCreations = 0;
}

}  // namespace orv
