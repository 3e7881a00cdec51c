#pragma once
// The drawing of the panel: title, connection, controls, park-airport and status strips.
#include <string_view>

#include "platform/ui/backend.h"

namespace orv {

inline constexpr ui::Color kTextGreen{50, 205, 50};
inline constexpr ui::Color kTextYellow{255, 255, 0};
inline constexpr ui::Color kTextRed{255, 0, 0};
inline constexpr ui::Color kTextBlack{0, 0, 0};
inline constexpr ui::Color kTextGrey{160, 160, 160};

// The whole panel, from the values of g_mainWindow (window thread, inside a paint event).
void lf_paintPanel(ui::Painter& painter);
// A text at (x, y) in the colour; a text that is no valid UTF-8 is not drawn and is logged.
void lf_textOut(int x, int y, std::string_view text, ui::Color colour);
// A label: black when `enabled`, else grey.
void lf_labelOut(int x, int y, std::string_view text, bool enabled);

// The once-a-second expiry: counts the tick and clears a status text that has stood for 25 ticks.
void lf_expireStatus();

// Refreshes the panel's aircraft counters (live in the simulator, parked live, parked static).
void lf_updateCounters();

}  // namespace orv
