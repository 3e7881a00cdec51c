#pragma once
// The simulator's map window on the X display (FLTK): it paints what map_view.h works out. Only the
// simulator's program uses it; the simulator's library and its tests know nothing of a display.
#include <memory>

#include "simulator/map/map_view.h"

namespace orv::simulator::map {

class MapWindow {
  public:
    virtual ~MapWindow() = default;
    // Shows the snapshot (and adds it to the trails).
    virtual void show(const MapSnapshot& snapshot) = 0;
    // Handles the window's events for up to `seconds`.
    virtual void wait(double seconds) = 0;
    // The person closed the window.
    [[nodiscard]] virtual bool closed() const = 0;
};

// The window, shown; null when no X display opens (then nothing is shown).
std::unique_ptr<MapWindow> openMapWindow();

}  // namespace orv::simulator::map
