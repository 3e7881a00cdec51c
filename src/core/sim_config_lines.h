#pragma once
// Line tests shared by the readers of the simulator's configuration files (add-ons.cfg, simobjects.cfg,
// scenery.cfg): plain case-sensitive substring tests on the whole line, each word in its listed forms only.
#include <initializer_list>
#include <string_view>

namespace orv {

// Whether the line contains one of the words.
[[nodiscard]] bool gf_containsAnyOf(std::string_view line, std::initializer_list<std::string_view> words);

// Sets `active` when the line holds "Active", "ACTIVE" or "active" and also "True", "TRUE" or "true"; never
// clears it. Callers clear the flag, test every line of a block and look at the flag afterwards.
void gf_isActiveLine(bool& active, std::string_view line);

}  // namespace orv
