#pragma once
// The one main window: its creation at the stored position, the rectangles of its strips and its handling of
// the window's events. The values it shows are g_mainWindow (core/panel_values.h).
#include <atomic>
#include <cstdint>
#include <string>

#include "core/panel_values.h"
#include "platform/ui/backend.h"

namespace orv {

// The strip's rectangle in client pixels.
ui::Rect gf_stripRect(PanelStrip strip);

// The client area: the five strips, from the title strip's top to the status strip's bottom.
inline constexpr int kClientWidth = 880;
inline constexpr int kClientHeight = 476;

// The window of the main window's values (g_mainWindow); null until it exists.
extern std::atomic<ui::Backend*> g_mainWindowHandle;
// The painter of the paint being served (window thread only).
extern ui::Painter* g_paintDc;

// The window that received the most recent event: the controls are reached through it. Null until the
// first event.
extern std::atomic<ui::Backend*> g_lastWindowHandle;

// Waits until g_mainWindow is ready, reads the stored position, and creates the window (its controls are
// made on its creation event). False when the object never became ready or no window could be made.
bool gf_createMainWindow(ui::Backend& window, const std::string& title);

// Forgets the window before it goes: controls, repaints and posts no longer reach it.
void gf_detachMainWindow();

// The shell's hooks for the lower subsystems (repaints through the window, the exit's thread), installed
// by the entry point before the window is made; the tests of the shell install them too.
void gf_installShell();

// After a save of the position at 0x8002: a coordinate that was stored at a bound of its range is put back
// to the previous value, so a window beyond the range never moves the stored position.
void lf_keepWindowPosition(std::int32_t previousX, std::int32_t previousY);

// The format filled with the product string for both of its fields.
std::string lf_wrongFolderMessage(const std::string& format);

}  // namespace orv
