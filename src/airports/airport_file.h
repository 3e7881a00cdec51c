#pragma once
// The airport file: one XML format for the stands of an airport, archived (from the download site),
// generated (by the airports scan), learned (written when the park airport is left) and handmade (a learned
// file with the parameter "handmade"). Three top-level elements: meta, parameters and parkpositions, whose
// parkpos elements carry a stand each and, in learned files, its options as opt children.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "fleet/services.h"
#include "liveries/services.h"

namespace orv {

// One airport as the scan fills it and the writer takes it.
struct AirportFile {
    std::string ident;  // ICAO
    std::string airport_name;
    std::string BGLpath;               // the scenery file it was read from (scan)
    std::string publisher;             // "stock", "simaddon", another publisher's name or "unknown"
    std::int32_t RT_traffic_week = 0;  // carried along; never written
    std::int32_t Qf_real = -1;
    std::int32_t Qf_soft = -1;
    std::int32_t altitude = 0;  // feet
    std::vector<Stand> stands;
};

// The writer's modes.
inline constexpr int kApfLearned = 0;    // a learned (or handmade) file
inline constexpr int kApfGenerated = 1;  // the scan's output

// Writes the whole file (meta block, parameters, stands), replacing what is there; the file is written under
// a temporary name and renamed into place when complete. False when a block could not be built or the file
// could not be written. Logs nothing.
bool gf_writeApf(const AirportFile& file, const std::filesystem::path& path, int mode);
// The parameters element; in a learned file followed by the ten settings of the park airport.
bool lf_writeApfParameters(pugi::xml_document& doc, const AirportFile& file, int mode);
// One parkpos: the full attribute set, only the changed ones, or the id alone; in a learned file its
// active options.
bool lf_writeParkPos(pugi::xml_node parkpositions, int mode, const Stand& stand);
// One opt. Airline and type are left out for a registration the aircraft data base knows.
bool lf_writeOpt(pugi::xml_node parkpos, const StandOption& option);

// Appends the stands of the top-level parkpositions (none without it) to `stands`, their options numbered
// from 1 and marked as read from a file; an option whose callsign begins with "TOW " is left out. A
// repeated id throws UserErrorException 94; the stands before it stay appended.
void lf_readParkPositions(const pugi::xml_document& doc, std::vector<Stand>& stands = g_stands);

// The data base records of the registrations of one file, each looked up once: a learned file names the same
// aircraft at many stands and times.
class RegistrationRecords {
  public:
    // The record of the first spelling of the registration that has one; null when none has.
    const DbaseRecord* find(const std::string& registration);

  private:
    std::unordered_map<std::string, std::optional<DbaseRecord>> m_records;
};

// One opt read into `option` (all its fields set): the cs text split into callsign and coupled callsign,
// airline and type from the data base record of the registration (its operator before its airline) or else
// from the attributes. False, and the option left half-filled, when `dropTow` is set and the callsign
// begins with "TOW ".
bool lf_readOption(const pugi::xml_node& opt, std::int32_t ordinal, std::int32_t fromFile, bool dropTow,
                   RegistrationRecords& records, StandOption& option);
// The airl and type attributes, each empty when missing.
std::pair<std::string, std::string> lf_readAirlAndType(const pugi::xml_node& opt);
// A stand from a parkpos element's position, radius (metres), heading (degrees) and kind attributes.
Stand lf_readStand(const pugi::xml_node& parkpos, std::vector<StandOption> options);
// The half-hour slots of an hh text (as lf_hours2bitset reads them).
HalfHourSet lf_readHours(std::string_view text);

// The first parameter element of that name below the top-level parameters; a null node when none.
pugi::xml_node lf_findParameter(const pugi::xml_document& doc, const std::string& name);
// The parameter's value converted; none when there is no parameter of that name (false, 0 or "" when it has
// no value attribute).
std::optional<bool> lf_readBoolParameter(const pugi::xml_document& doc, const std::string& name);
std::optional<std::int32_t> lf_readIntParameter(const pugi::xml_document& doc, const std::string& name);
std::optional<std::string> lf_readStringParameter(const pugi::xml_document& doc, const std::string& name);

}  // namespace orv
