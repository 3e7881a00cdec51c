#pragma once
// The window seam on Windows: USER32 and GDI32. A window class "Velmora_P3D" with its message loop, the
// panel painted in WM_PAINT, BUTTON (check box and push button) and EDIT child windows as the controls, the
// edit fields subclassed so that Enter reaches the shell, the private messages posted to the window.
//
// Threads: the window and its controls belong to the UI thread, the one that created them. Another thread
// reaches a control by SendMessageW, which the system carries out on the UI thread; posted messages travel
// with PostMessageW. The client area is the frame's size; windowRect() is the window's outer rectangle,
// with the top-left that createMainWindow places it at.
#include <memory>

#include "platform/ui/backend.h"

namespace orv::ui {

// Construct it on the UI thread.
[[nodiscard]] std::unique_ptr<Backend> makeWin32Backend();

}  // namespace orv::ui
