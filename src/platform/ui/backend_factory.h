#pragma once
// Picks the window backend for this run.
#include <memory>

#include "platform/ui/backend.h"

namespace orv::ui {

// The real window (FLTK) when an X display can be opened, else the headless model.
std::unique_ptr<Backend> makeBackend();

}  // namespace orv::ui
