/*
 * Turns airport files into stands and options, and an airport back into such a file, with pugixml
 * as the XML layer. Writing goes down from gf_writeApf through the parameters to each stand and
 * its options; every step returns false on failure, which stops the rest and keeps the file from
 * being saved. Reading goes down from lf_readParkPositions through the options of a stand to the
 * stand itself, and reports a repeated id by exception. What is written depends on the mode and on
 * the shared flag g_parkApfHandmade, and the airport settings come from global setting objects
 * rather than from the AirportFile. Writer and reader both rely on the aircraft data base: the
 * writer leaves out what the reader can look up there by registration.
 */
#include "airports/airport_file.h"

#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "airports/park_airport_state.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/meta_block.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/xml_file.h"
#include "liveries/services.h"

namespace orv {

namespace {

// Room reserved for the options of one stand while they are read, so that the vector rarely has to
// move them as it grows; the surplus is given back afterwards.
constexpr std::size_t kOptionRoom = 128;

// A failed append gives a null attribute, so the result covers both adding the attribute and
// setting its value. Callers chain these calls with && and stop at the first failure.
bool lf_attribute(pugi::xml_node node, const char* name, const char* value) {
    pugi::xml_attribute attribute = node.append_attribute(name);
    return attribute && attribute.set_value(value);
}

bool lf_attribute(pugi::xml_node node, const char* name, const std::string& value) {
    return lf_attribute(node, name, value.c_str());
}

const char* lf_boolText(bool value) {
    return value ? "true" : "false";
}

// The ten settings of the park airport that a learned file keeps.
bool lf_writeAirportSettings(pugi::xml_node parameters) {
    bool ok = gf_appendIntParameter(parameters, LATERAL_RANGE.name(), LATERAL_RANGE.value()) &&
              gf_appendBoolParameter(parameters, AUTO_RANGE.name(), AUTO_RANGE.value()) &&
              gf_appendBoolParameter(parameters, WEEK.name(), WEEK.value()) &&
              gf_appendBoolParameter(parameters, PARK_FAKE.name(), PARK_FAKE.value()) &&
              gf_appendBoolParameter(parameters, PARK_SOFT.name(), PARK_SOFT.value()) &&
              gf_appendIntParameter(parameters, parking_percentage.name(), parking_percentage.value()) &&
              gf_appendBoolParameter(parameters, INITIAL_LOAD_ONLY.name(), INITIAL_LOAD_ONLY.value()) &&
              gf_appendIntParameter(parameters, MAX_FIT.name(), MAX_FIT.value());
    // A negative limit is left out of the file altogether, so a reader finds no such parameter
    // rather than a negative number.
    if (ok && MAX_LIVE.value() >= 0) {
        ok = gf_appendIntParameter(parameters, MAX_LIVE.name(), MAX_LIVE.value());
    }
    return ok && gf_appendBoolParameter(parameters, LEARN_SOFT.name(), LEARN_SOFT.value());
}

// A hh text of plain slot numbers ("3,4,17") read without the stream of the general reader; anything else
// goes to it, so that its warnings stay as they are.
bool lf_readPlainHours(std::string_view text, HalfHourSet& slots) {
    // Each round reads one number and the comma after it. "3,4,17" sets the bits 3, 4 and 17 and
    // returns true at the end of the text. On false, some bits may already be set, so the caller
    // must not use the set.
    std::size_t i = 0;
    while (true) {
        int slot = 0;
        const std::size_t start = i;
        // At most two digits are taken, so the number cannot overflow; the third digit of "123" is
        // then met where a comma must stand, and the text is refused.
        while (i < text.size() && i - start < 2 && text[i] >= '0' && text[i] <= '9') {
            slot = slot * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start || slot >= static_cast<int>(slots.size())) {
            return false;
        }
        slots.set(static_cast<std::size_t>(slot));
        if (i == text.size()) {
            return true;
        }
        // A comma must be followed by something: "3," is refused here, as is "3-5" at its dash.
        if (text[i] != ',' || i + 1 == text.size()) {
            return false;
        }
        ++i;
    }
}

// The attribute name is exactly the short literal (compared in place: this runs for every attribute of every
// option).
template <std::size_t N>
bool lf_isName(const char* name, const char (&literal)[N]) {
    // N counts the literal's closing zero, so a longer name such as "regs" fails against "reg" at
    // the last step. A shorter name differs at its own closing zero, which ends the loop before
    // anything beyond it is read.
    for (std::size_t i = 0; i < N; ++i) {
        if (name[i] != literal[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The whole document is built in memory first, so a block that fails leaves a file already at the
// path untouched.
bool gf_writeApf(const AirportFile& file, const std::filesystem::path& path, int mode) {
    pugi::xml_document doc;
    if (!gf_writeMeta(doc) || !lf_writeApfParameters(doc, file, mode)) {
        return false;
    }
    pugi::xml_node parkpositions = doc.append_child("parkpositions");
    if (!parkpositions) {
        return false;
    }
    for (const Stand& stand : file.stands) {
        if (!lf_writeParkPos(parkpositions, mode, stand)) {
            return false;
        }
    }
    return gf_saveXmlAtomically(doc, path);
}

bool lf_writeApfParameters(pugi::xml_document& doc, const AirportFile& file, int mode) {
    pugi::xml_node parameters = doc.append_child("parameters");
    if (!parameters) {
        return false;
    }
    // The handmade flag counts only in learned mode here; a generated file never gets the
    // "handmade" parameter, even while the flag is set.
    const bool handmade = mode == kApfLearned && g_parkApfHandmade;
    bool ok = gf_appendStringParameter(parameters, "airport_name", file.airport_name) &&
              gf_appendStringParameter(parameters, "publisher", file.publisher);
    if (ok && handmade) {
        ok = gf_appendBoolParameter(parameters, "handmade", true);
    }
    // A plain learned file carries no altitude; generated and handmade ones do.
    if (ok && (mode == kApfGenerated || handmade)) {
        ok = gf_appendIntParameter(parameters, "altitude", file.altitude);
    }
    ok =
        ok && gf_appendIntParameter(parameters, "num_parkpos", static_cast<std::int32_t>(file.stands.size()));
    if (ok && handmade) {
        ok = gf_appendIntParameter(parameters, "Qf_real", file.Qf_real) &&
             gf_appendIntParameter(parameters, "Qf_soft", file.Qf_soft);
    }
    // The scenery path is written only when the publisher is the exact text "unknown".
    if (ok && file.publisher == "unknown") {
        ok = gf_appendStringParameter(parameters, "BGLpath", file.BGLpath);
    }
    if (ok && mode == kApfLearned) {
        ok = lf_writeAirportSettings(parameters);
    }
    return ok;
}

bool lf_writeParkPos(pugi::xml_node parkpositions, int mode, const Stand& stand) {
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    // The id is written for every stand, even one with nothing else to say, because it is what
    // ties the element to its stand.
    if (!parkpos || !lf_attribute(parkpos, "id", stand.id)) {
        return false;
    }
    bool ok = true;
    // These stands are described in full. Heading is held in radians and radius in nautical miles,
    // while the file has degrees and metres: a radius of 0.01 becomes "18.5".
    if (mode == kApfGenerated || stand.manual || g_parkApfHandmade) {
        ok = lf_attribute(parkpos, "latitude", fmt::format("{:.6f}", stand.lat)) &&
             lf_attribute(parkpos, "longitude", fmt::format("{:.6f}", stand.lon)) &&
             lf_attribute(parkpos, "heading", fmt::format("{:.1F}", stand.heading * kRadiansToDegrees)) &&
             lf_attribute(parkpos, "radius", fmt::format("{:.1F}", stand.radius * kMetresPerNm));
        if (ok) {
            // A helicopter stand gets "heli" in place of "cargo", so its cargo value is not
            // written.
            ok = stand.heli ? lf_attribute(parkpos, "heli", "true")
                            : lf_attribute(parkpos, "cargo", lf_boolText(stand.cargo));
        }
        ok = ok && lf_attribute(parkpos, "ramp", lf_boolText(stand.ramp));
        if (ok && stand.manual) {
            ok = lf_attribute(parkpos, "manual", "true");
        }
    } else {
        // Otherwise only what was changed is written, each value beside a marker that tells it was
        // changed; an unchanged stand keeps the id alone.
        if (stand.radiusChange) {
            ok = lf_attribute(parkpos, "radius_change", "true") &&
                 lf_attribute(parkpos, "radius", fmt::format("{:.1F}", stand.radius * kMetresPerNm));
        }
        if (ok && stand.cargoChange) {
            ok = lf_attribute(parkpos, "cargo_change", "true") &&
                 lf_attribute(parkpos, "cargo", lf_boolText(stand.cargo));
        }
    }
    if (mode == kApfLearned) {
        for (const StandOption& option : stand.options) {
            if (ok && option.active()) {
                ok = lf_writeOpt(parkpos, option);
            }
        }
    }
    return ok;
}

bool lf_writeOpt(pugi::xml_node parkpos, const StandOption& option) {
    pugi::xml_node opt = parkpos.append_child("opt");
    bool ok = opt && lf_attribute(opt, "reg", option.reg);
    // A reader finds airline and type of a known registration in the data base.
    if (ok && (option.reg.empty() || !gf_dbaseRecordForReg(option.reg))) {
        ok = lf_attribute(opt, "airl", option.airl) && lf_attribute(opt, "type", option.type);
    }
    // Only soft options are marked; the reader takes a missing "soft" as real.
    if (ok && option.real == 0) {
        ok = lf_attribute(opt, "soft", "true");
    }
    ok = ok && lf_attribute(opt, "day", fmt::format("{}", option.day)) &&
         lf_attribute(opt, "hh", lf_bitset2hours(option.hh));
    // Both callsigns share one attribute, joined by a colon: "AB1" and "AB2" give "AB1:AB2". With
    // neither, the attribute is left out.
    std::string callsigns = option.cs;
    if (!option.coupledCs.empty()) {
        callsigns += ':';
        callsigns += option.coupledCs;
    }
    if (ok && !callsigns.empty()) {
        ok = lf_attribute(opt, "cs", callsigns);
    }
    return ok;
}

void lf_readParkPositions(const pugi::xml_document& doc, std::vector<Stand>& stands) {
    const pugi::xml_node parkpositions = doc.child("parkpositions");
    if (!parkpositions) {
        return;
    }
    // The views point into the document's own text, which outlives this set. Stands without an id
    // count as having an empty one, so a second such stand is reported as a repeat.
    std::unordered_set<std::string_view> ids;
    // Shared by all stands of this call, so an aircraft named at several of them is looked up
    // once.
    RegistrationRecords records;
    for (const pugi::xml_node parkpos : parkpositions.children("parkpos")) {
        const std::string_view id = parkpos.attribute("id").as_string();
        if (!ids.insert(id).second) {
            throw UserErrorException(94, fmt::format("Parking position {} appears more than once?", id));
        }
        std::vector<StandOption> options;
        options.reserve(kOptionRoom);
        std::int32_t ordinal = 1;
        for (const pugi::xml_node opt : parkpos.children("opt")) {
            // The option is read straight into its place in the vector and taken out again if
            // refused. The number moves on only for kept options: with the second of three
            // refused, the others get 1 and 2.
            if (lf_readOption(opt, ordinal, 1, true, records, options.emplace_back())) {
                ++ordinal;
            } else {
                options.pop_back();
            }
        }
        options.shrink_to_fit();
        stands.push_back(lf_readStand(parkpos, std::move(options)));
    }
}

const DbaseRecord* RegistrationRecords::find(const std::string& registration) {
    auto known = m_records.find(registration);
    if (known == m_records.end()) {
        // A registration without a record is stored too, as an empty optional, so it is not looked
        // up again.
        known = m_records.emplace(registration, gf_dbaseRecordForReg(registration)).first;
    }
    // The pointer leads into the map, whose elements stay in place as it grows; it is valid as
    // long as this object lives.
    return known->second ? &*known->second : nullptr;
}

bool lf_readOption(const pugi::xml_node& opt, std::int32_t ordinal, std::int32_t fromFile, bool dropTow,
                   RegistrationRecords& records, StandOption& option) {
    // One walk over the attributes instead of a search for each name; the first of a name counts, as in a
    // search.
    pugi::xml_attribute cs;
    pugi::xml_attribute reg;
    pugi::xml_attribute airl;
    pugi::xml_attribute type;
    pugi::xml_attribute soft;
    pugi::xml_attribute day;
    pugi::xml_attribute hh;
    for (pugi::xml_attribute attribute = opt.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        const char* name = attribute.name();
        pugi::xml_attribute* slot = nullptr;
        // The first letter picks the only name that can match, so each attribute costs at most one
        // comparison.
        switch (name[0]) {
            case 'c':
                slot = lf_isName(name, "cs") ? &cs : nullptr;
                break;
            case 'r':
                slot = lf_isName(name, "reg") ? &reg : nullptr;
                break;
            case 'a':
                slot = lf_isName(name, "airl") ? &airl : nullptr;
                break;
            case 't':
                slot = lf_isName(name, "type") ? &type : nullptr;
                break;
            case 's':
                slot = lf_isName(name, "soft") ? &soft : nullptr;
                break;
            case 'd':
                slot = lf_isName(name, "day") ? &day : nullptr;
                break;
            case 'h':
                slot = lf_isName(name, "hh") ? &hh : nullptr;
                break;
            default:
                break;
        }
        // A slot already filled is left alone, which is what makes the first of a repeated name
        // count.
        if (slot != nullptr && !*slot) {
            *slot = attribute;
        }
    }
    // The callsign, and the coupled one after a single ":".
    const std::string_view callsigns = cs.as_string();
    const std::size_t colon = callsigns.find(':');
    option.cs.assign(callsigns.substr(0, colon));
    option.coupledCs.clear();
    // "AB1:AB2" gives AB1 and AB2. With a second colon, as in "A:B:C", the callsign is A and the
    // coupled one stays empty.
    if (colon != std::string_view::npos && callsigns.find(':', colon + 1) == std::string_view::npos) {
        option.coupledCs.assign(callsigns.substr(colon + 1));
    }
    // Checked before the registration is looked up, so a refused option costs no data base query.
    if (dropTow && option.cs.starts_with("TOW ")) {
        return false;
    }
    option.reg = reg.as_string();
    const DbaseRecord* record = option.reg.empty() ? nullptr : records.find(option.reg);
    // A known registration wins over the file: its airl and type attributes are then ignored, even
    // if present.
    if (record != nullptr) {
        option.airl = record->operatorCode.empty() ? record->airline : record->operatorCode;
        option.type = record->type;
    } else {
        option.airl = airl.as_string();
        option.type = type.as_string();
    }
    option.real = soft.as_bool(false) ? 0 : 1;
    option.day = day.as_int(0);
    option.hh = lf_readHours(hh.as_string());
    option.ordinal = ordinal;
    option.fromFile = fromFile;
    return true;
}

// Gives the texts as they stand in the file, without the data base that lf_readOption puts before
// them.
std::pair<std::string, std::string> lf_readAirlAndType(const pugi::xml_node& opt) {
    return {opt.attribute("airl").as_string(), opt.attribute("type").as_string()};
}

Stand lf_readStand(const pugi::xml_node& parkpos, std::vector<StandOption> options) {
    // The values are matched by position, so their order must follow that of the fields of Stand.
    // A missing attribute gives 0 or false.
    return {parkpos.attribute("id").as_string(),
            std::move(options),
            parkpos.attribute("latitude").as_double(0.0),
            parkpos.attribute("longitude").as_double(0.0),
            parkpos.attribute("heading").as_double(0.0) * kDegreesToRadians,
            parkpos.attribute("radius").as_double(0.0),
            parkpos.attribute("cargo").as_bool(false),
            parkpos.attribute("ramp").as_bool(false),
            parkpos.attribute("heli").as_bool(false)};
}

HalfHourSet lf_readHours(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    HalfHourSet slots;
    // If the quick reader gives up part way, its half-filled set is dropped and the general reader
    // starts again from the whole text.
    if (lf_readPlainHours(text, slots)) {
        return slots;
    }
    return lf_hours2bitset(text);
}

pugi::xml_node lf_findParameter(const pugi::xml_document& doc, const std::string& name) {
    return doc.select_node(gf_parameterXPath(name).c_str()).node();
}

// An empty result means the parameter is absent, which lets a caller tell that apart from a stored
// false.
std::optional<bool> lf_readBoolParameter(const pugi::xml_document& doc, const std::string& name) {
    const pugi::xml_node parameter = lf_findParameter(doc, name);
    if (!parameter) {
        return std::nullopt;
    }
    return parameter.attribute("value").as_bool(false);
}

std::optional<std::int32_t> lf_readIntParameter(const pugi::xml_document& doc, const std::string& name) {
    const pugi::xml_node parameter = lf_findParameter(doc, name);
    if (!parameter) {
        return std::nullopt;
    }
    return parameter.attribute("value").as_int(0);
}

std::optional<std::string> lf_readStringParameter(const pugi::xml_document& doc, const std::string& name) {
    const pugi::xml_node parameter = lf_findParameter(doc, name);
    if (!parameter) {
        return std::nullopt;
    }
    return std::string(parameter.attribute("value").as_string());
}

}  // namespace orv
