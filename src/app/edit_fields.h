#pragma once
// The edit fields of the main window: Enter in a field parses, checks and stores the typed setting, says
// on the status line what happened, runs the setting's follow-up and shows the value in force.
#include <string>

#include "core/geodesy.h"
#include "core/settings.h"
#include "platform/ui/backend.h"

namespace orv {

// Enter in the edit field with this id (other ids do nothing).
void lf_onEditEnter(ui::ControlId id);

// The entries of the three kinds of field.
void lf_intEditProc(IntEditParameter& setting);
void lf_maxFitEditProc();
void lf_textEditProc(TextParameter& setting);

// Reads, checks, stores and announces the typed integer; true when the value was set. The field shows the
// value in force afterwards in every case.
bool procesTbInt(IntEditParameter& setting);
// The same for the hours field MAX_FIT_FL (stored as MAX_FIT in half-hours).
bool procesTbFloat(FloatEditParameter& setting);

// The field's text trimmed of blanks, tabs, carriage returns and line feeds; empty when it cannot be read.
std::string lf_editText(ui::ControlId id);
// Empties a field without touching its setting.
void lf_clearEdit(ui::ControlId id);

// The actions of the three text fields.
void lf_installPathEntered(const std::string& text);
void lf_blockCallsign();
void lf_unblockCallsign();
void lf_destinationEntered();
// Makes the airport the destination: saved, shown, first in the park-airport list; "Re-read" is disabled.
// Owner thread (it changes the park-airport list).
void lf_setDestination(const std::string& code, const GeoPosition& position);

}  // namespace orv
