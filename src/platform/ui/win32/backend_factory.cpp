/*
 * Binds the general backend factory to the Win32 implementation.
 */
#include "platform/ui/backend_factory.h"

#include "platform/ui/win32/win32_backend.h"

namespace orv::ui {

std::unique_ptr<Backend> makeBackend() {
    return makeWin32Backend();
}

}  // namespace orv::ui
