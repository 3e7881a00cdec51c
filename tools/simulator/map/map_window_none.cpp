// The Windows build of the simulator has no window toolkit: it shows no map.
#include "simulator/map/map_window.h"

namespace orv::simulator::map {

std::unique_ptr<MapWindow> openMapWindow() {
    return nullptr;
}

}  // namespace orv::simulator::map
