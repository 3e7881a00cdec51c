/*
 * Searches the whole line for fixed spellings without parsing it, so the two words of an active
 * mark may stand anywhere and in either order.
 */
#include "core/sim_config_lines.h"

namespace orv {

// An empty word list gives false.
bool gf_containsAnyOf(std::string_view line, std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
        if (line.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

void gf_isActiveLine(bool& active, std::string_view line) {
    if (gf_containsAnyOf(line, {"Active", "ACTIVE", "active"}) &&
        gf_containsAnyOf(line, {"True", "TRUE", "true"})) {
        active = true;
    }
}

}  // namespace orv
