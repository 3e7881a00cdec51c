/*
 * Chooses the backend by a display probe whose open connection FLTK later takes over at window
 * creation.
 */
#include "platform/ui/backend_factory.h"

#include "platform/ui/fltk/fltk_backend.h"
#include "platform/ui/headless/headless_backend.h"

namespace orv::ui {

std::unique_ptr<Backend> makeBackend() {
    if (fltkDisplayAvailable()) {
        return makeFltkBackend();
    }
    return std::make_unique<HeadlessBackend>();
}

}  // namespace orv::ui
