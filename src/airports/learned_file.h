#pragma once
// The learned airport file: what was learned about the park airport's stands, the stands made by hand and
// the ten settings kept per airport, laid over the archived stands when the airport is loaded and written
// when it is left. A learned file with the parameter "handmade" replaces the archived stands altogether.
// Main-loop thread.
#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/park_airport_state.h"
#include "fleet/services.h"

namespace orv {

// Reads the learned file at the path over g_stands: settings restored (in memory only), options merged
// into the archived stands of the same id, manual stands added; or, for a handmade file, all stands
// replaced. A file that does not load is copied aside as <name>.0.xml and ignored. Reports through the log
// and the status line only.
void lf_readLearned(const std::filesystem::path& path, ParkAirportInfo& info);
// The same for a loaded document; `pathText` names it in messages.
void lf_applyLearnedDocument(const pugi::xml_document& doc, const std::string& pathText,
                             ParkAirportInfo& info);
// Merges a learned parkpos into the stand when the ids are equal (false otherwise): the changed radius and
// cargo flag, and the options the stand does not have yet.
bool lf_mergeLearnedStand(const pugi::xml_node& parkpos, Stand& stand);
bool lf_mergeLearnedStand(const pugi::xml_node& parkpos, Stand& stand, RegistrationRecords& records);
// Same day, kind, registration, airline and type, and at least one common half-hour.
bool lf_sameOption(const StandOption& a, const StandOption& b);

// Writes the park airport's learned file from g_stands (options read from files are left out, except for a
// handmade file) and shows the outcome on the status line; the learning count and the settings-changed
// flag are cleared either way. Options made inactive by the static parking are written as well. The
// options read from files are removed from g_stands on the way: it is emptied right after the save.
void lf_saveParkAirportFile();

// What sets the traffic radius automatically when a learned file switches AUTO_RANGE on: gf_autoRange, or
// what a test installs in its place.
using AutoRangeFunction = void (*)();
void gf_setAutoRangeFunction(AutoRangeFunction function);

}  // namespace orv
