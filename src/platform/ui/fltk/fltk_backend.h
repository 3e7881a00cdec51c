#pragma once
// The window seam on an X display, drawn with FLTK: one fixed-size window, one widget that paints the
// panel through the sink, and FLTK check boxes, input fields and buttons as the controls.
//
// Threads: FLTK's own lock guards every widget. The UI thread holds it while it handles events and lets it
// go only while it waits for the next one; every other thread takes it for the length of one operation and
// then wakes the UI thread, which redraws. Posted messages and the quit request wait in a queue of their
// own that the loop empties after each wake-up.
//
// Differences from the system the program was made for, kept small on purpose:
// - windowRect() is the client area in screen pixels: the window manager's frame is not counted, so that a
//   stored position puts the window at the same place again.
// - Topmost asks the window manager for _NET_WM_STATE_ABOVE; without a window manager only the flag stays.
// - Escape does not trigger the close handler (FLTK would route it to the window's close callback).
#include <memory>

#include "platform/ui/backend.h"

namespace orv::ui {

// True when an X display can be opened (from $DISPLAY).
[[nodiscard]] bool fltkDisplayAvailable();

// Construct it on the UI thread. Window creation fails (false) when no display can be opened.
[[nodiscard]] std::unique_ptr<Backend> makeFltkBackend();

}  // namespace orv::ui
