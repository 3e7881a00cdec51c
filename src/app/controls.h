#pragma once
// The setting controls of the main window: their layout, their creation and the handler of their clicks.
#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "platform/ui/backend.h"

namespace orv {

enum class ControlKind : std::uint8_t { checkBox, intEdit, floatEdit, textEdit, button };

struct ControlSlot {
    ParameterControl* control = nullptr;
    ControlKind kind = ControlKind::checkBox;
};

// The 39 controls in the order they are created.
const std::vector<ControlSlot>& gf_controlLayout();
// The rectangle of a control in client pixels: check boxes 12 x 12 two pixels below their row, edit fields
// 16 high and buttons 20 high at their row.
ui::Rect gf_controlRect(const ControlSlot& slot);

// The window's creation event: creates every control (check boxes enabled with their setting's check mark,
// edit fields and buttons disabled), lets the settings reach them and repaints the controls strip.
void lf_createControls(ui::Backend& window);
// A click on a check box or a button: a check box flips its setting, saves it at once and runs its
// follow-up; a button asks the main loop for work. Other ids do nothing. Ends with a repaint of the
// controls strip.
void lf_onCommand(ui::Backend& window, ui::ControlId id);
// A parking setting changed: when a park airport is loaded, the change is kept for its learned file and a
// renewal of the static parking is asked for at the next 15th once-a-second tick (announced on the status
// line).
void lf_announceParkingRenewal();

}  // namespace orv
