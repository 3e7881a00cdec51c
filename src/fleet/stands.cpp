#include "fleet/stands.h"

namespace orv {

std::vector<Stand> g_stands;

}  // namespace orv
