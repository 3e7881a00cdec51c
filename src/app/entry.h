#pragma once
// The program from its start to the end of its message loop.
#include "platform/ui/backend.h"

namespace orv {

// The entry point: one instance per user (a second start returns -1 at once, touching nothing), the log,
// the window backend of this machine and initInstance. Returns the process's exit code.
int wWinMain();
// Creates the main window, the settings folder, posts the start message and runs the message loop. Returns
// the loop's exit code, or 0 when no window could be made.
int initInstance(ui::Backend& window);

}  // namespace orv
