// Until the container reservation and the engine's livery cache are built, the run and the exit call these,
// which change nothing.
#include "traffic/services.h"

namespace orv {

// Will give every traffic container its reserved room, once per process.
void gf_reserveTrafficContainers() {}

// Will empty the livery cache of the live keys.
void gf_clearLiveryCache() {}

void gf_clearGhosts() {
    g_ghosts.clear();
}

}  // namespace orv
