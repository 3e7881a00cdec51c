/*
 * Turns a line-based site description into an airport list XML and one XML file for each archived
 * airport, and can also make up larger data from a seed. parseSiteDescription cuts the text into
 * lines and words and lets lf_parseLine fill a SiteDescription, in which rows and traffic attach
 * to an archive entry read earlier. writeSite hands that structure to the two XML writers and
 * stores their text. Random choices take std::mt19937 output with a plain modulo, which the
 * standard fixes, so equal input and seed give equal output as long as the order of the draws is
 * kept.
 */
#include "airportdata/generator.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace orv::airportdata {

namespace fs = std::filesystem;

namespace {

// One value serves all latitudes; a degree of longitude is this length times the cosine of the
// latitude.
constexpr double kMetresPerDegreeLat = 111132.95;
constexpr double kPi = 3.141592653589793;

std::vector<std::string> lf_words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream stream{std::string(line)};
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

// The whole word must be used up, so "12ft" fails although from_chars would read the 12. The
// isfinite test is needed because from_chars also accepts "inf" and "nan".
double lf_number(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        throw std::invalid_argument(fmt::format("not a number: \"{}\"", text));
    }
    return value;
}

// "12.5" stops at the point and is refused, and a value outside the range of int is an error too.
// A leading minus is accepted, which the -1 of the Qf values needs.
int lf_integer(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument(fmt::format("not a whole number: \"{}\"", text));
    }
    return value;
}

StandKind lf_kind(const std::string& text) {
    if (text == "gate") {
        return StandKind::gate;
    }
    if (text == "cargo") {
        return StandKind::cargo;
    }
    if (text == "ramp") {
        return StandKind::ramp;
    }
    if (text == "heli") {
        return StandKind::heli;
    }
    throw std::invalid_argument(fmt::format("unknown stand kind \"{}\"", text));
}

// Finds the first archive entry with this code, so an archive line must come before its row and
// traffic lines. The reference points into site.archived and is good only until another airport is
// added there; the callers use it at once.
ArchivedAirport& lf_archived(SiteDescription& site, const std::string& code) {
    for (ArchivedAirport& airport : site.archived) {
        if (airport.code == code) {
            return airport;
        }
    }
    throw std::invalid_argument(fmt::format("no archive line for {} before", code));
}

// Each branch builds its record completely before adding it to the site, so a line that throws
// halfway leaves nothing behind. The words must not be empty, because words[0] is read unchecked.
void lf_parseLine(const std::vector<std::string>& words, SiteDescription& site) {
    const std::string& kind = words[0];
    // The count includes the keyword itself: an airport line needs 6 words, the keyword and five
    // values.
    const auto needs = [&](std::size_t count) {
        if (words.size() < count) {
            throw std::invalid_argument(fmt::format("{} needs {} words", kind, count));
        }
    };
    if (kind == "airport") {
        needs(6);
        site.airports.push_back({words[1], words[2] == "-" ? "" : words[2], lf_number(words[3]),
                                 lf_number(words[4]), lf_number(words[5])});
    } else if (kind == "archive") {
        needs(8);
        ArchivedAirport airport;
        airport.code = words[1];
        airport.altitudeFt = lf_integer(words[2]);
        airport.week = lf_integer(words[3]);
        airport.rtTrafficWeek = lf_integer(words[4]);
        airport.qfReal = lf_integer(words[5]);
        airport.qfSoft = lf_integer(words[6]);
        // The name is all the remaining words, joined again with single blanks, so a longer run of
        // blanks inside a name shrinks to one.
        for (std::size_t i = 7; i < words.size(); ++i) {
            airport.name += (i > 7 ? " " : "") + words[i];
        }
        site.archived.push_back(std::move(airport));
    } else if (kind == "row") {
        needs(12);
        // The words follow the member order of StandRow, so the two must be changed together.
        StandRow row{words[2],
                     lf_integer(words[3]),
                     lf_integer(words[4]),
                     lf_number(words[5]),
                     lf_number(words[6]),
                     lf_number(words[7]),
                     lf_number(words[8]),
                     lf_number(words[9]),
                     lf_number(words[10]),
                     lf_kind(words[11])};
        // With at least one stand in each row, the stand count written later cannot be lowered by
        // a negative row. Spacing is not restricted: 0 puts all stands of the row on one spot.
        if (row.count < 1 || row.radiusM <= 0.0) {
            throw std::invalid_argument("a row needs stands with a radius");
        }
        lf_archived(site, words[1]).rows.push_back(std::move(row));
    } else if (kind == "traffic") {
        needs(6);
        Traffic traffic;
        traffic.optionsPerStand = lf_integer(words[3]);
        // A negative seed is accepted and wraps around: -1 becomes 4294967295.
        traffic.seed = static_cast<std::uint32_t>(lf_integer(words[4]));
        for (std::size_t i = 5; i < words.size(); ++i) {
            // Splits at the first colon and wants text on both sides: "SWR:A320" has it at index 3
            // and gives SWR and A320, while ":A320" and "SWR:" are refused.
            const std::size_t colon = words[i].find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == words[i].size()) {
                throw std::invalid_argument(fmt::format("\"{}\" is no AIRLINE:TYPE", words[i]));
            }
            traffic.airlineTypes.emplace_back(words[i].substr(0, colon), words[i].substr(colon + 1));
        }
        // There is one traffic entry for each stand kind of an airport; a second line for the same
        // kind replaces the first.
        lf_archived(site, words[1]).traffic[lf_kind(words[2])] = std::move(traffic);
    } else {
        throw std::invalid_argument(fmt::format("unknown line kind \"{}\"", kind));
    }
}

std::string lf_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out);
    return out.str();
}

// pugixml copies the strings it is given, so the value may be a temporary of the caller.
void lf_parameter(pugi::xml_node parameters, const char* name, const std::string& value) {
    pugi::xml_node parameter = parameters.append_child("parameter");
    parameter.append_attribute("name").set_value(name);
    parameter.append_attribute("value").set_value(value.c_str());
}

void lf_meta(pugi::xml_document& doc) {
    pugi::xml_node meta = doc.append_child("meta");
    for (const auto& [name, value] :
         {std::pair{"author", "Velmora_P3D"}, std::pair{"version", "10.9.3"},
          std::pair{"date", "Jan  1, 2026"}, std::pair{"copyright", "stand-in data"}}) {
        pugi::xml_node info = meta.append_child("info");
        info.append_attribute("name").set_value(name);
        info.append_attribute("value").set_value(value);
    }
}

// Returns the new node so that the caller can hang options below it. Six decimals keep the
// latitude to about 0.1 m.
pugi::xml_node lf_parkpos(pugi::xml_node parkpositions, const std::string& id, double lat, double lon,
                          double headingDeg, double radiusM, StandKind kind) {
    pugi::xml_node parkpos = parkpositions.append_child("parkpos");
    parkpos.append_attribute("id").set_value(id.c_str());
    parkpos.append_attribute("latitude").set_value(fmt::format("{:.6f}", lat).c_str());
    parkpos.append_attribute("longitude").set_value(fmt::format("{:.6f}", lon).c_str());
    parkpos.append_attribute("heading").set_value(fmt::format("{:.1f}", headingDeg).c_str());
    parkpos.append_attribute("radius").set_value(fmt::format("{:.1f}", radiusM).c_str());
    // A heli stand carries heli="true" in place of the cargo attribute; the ramp attribute is
    // written for all kinds.
    if (kind == StandKind::heli) {
        parkpos.append_attribute("heli").set_value("true");
    } else {
        parkpos.append_attribute("cargo").set_value(kind == StandKind::cargo ? "true" : "false");
    }
    parkpos.append_attribute("ramp").set_value(kind == StandKind::ramp ? "true" : "false");
    return parkpos;
}

// One option: a weekday and two to six half-hours from a random start, the day's end not passed.
void lf_option(pugi::xml_node parkpos, std::mt19937& random, const std::string& reg,
               const std::string& airline, const std::string& type) {
    // These three draws and the one for the callsign are made for each option whatever its
    // content, so the sequence moves on by the same amount each time. The ranges are day 1 to 7,
    // start 0 to 47 and length 2 to 6.
    const auto day = static_cast<int>(random() % 7U) + 1;
    const auto start = static_cast<int>(random() % 48U);
    const auto length = static_cast<int>(random() % 5U) + 2;
    std::string slots;
    // Slots past 47 are cut off and not carried into the next day: start 46 with length 5 gives
    // "46,47", and start 47 leaves a single slot.
    for (int slot = start; slot < std::min(48, start + length); ++slot) {
        slots += (slots.empty() ? "" : ",") + std::to_string(slot);
    }
    pugi::xml_node opt = parkpos.append_child("opt");
    opt.append_attribute("reg").set_value(reg.c_str());
    // Airline and type are written only when there is no registration to stand for them. The
    // airline still shows in the callsign in both cases.
    if (reg.empty()) {
        opt.append_attribute("airl").set_value(airline.c_str());
        opt.append_attribute("type").set_value(type.c_str());
    }
    opt.append_attribute("day").set_value(day);
    opt.append_attribute("hh").set_value(slots.c_str());
    // The flight number lies between 100 and 999, so it has three digits.
    opt.append_attribute("cs").set_value(fmt::format("{}{}", airline, 100 + random() % 900U).c_str());
}

// Creates the missing folders first and replaces an existing file. Binary mode keeps the line ends
// as they are in the text on every platform.
void lf_writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a failure that appears only then, such as a
    // full disk, is still reported.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

ParsedSite parseSiteDescription(std::string_view text) {
    ParsedSite parsed;
    std::istringstream stream{std::string(text)};
    std::string line;
    // The number is raised in the loop header so that skipped blank and comment lines count too
    // and the errors give the line an editor shows.
    for (int number = 1; std::getline(stream, line); ++number) {
        const std::size_t hash = line.find('#');
        // Without a '#', find gives npos and substr takes the whole line. A carriage return at the
        // end counts as white space and vanishes in the split.
        const std::vector<std::string> words = lf_words(std::string_view(line).substr(0, hash));
        if (words.empty()) {
            continue;
        }
        // A bad line is noted and reading goes on, so one run reports the errors of the whole
        // text. A failed archive line also makes the rows that refer to it fail.
        try {
            lf_parseLine(words, parsed.site);
        } catch (const std::exception& e) {
            parsed.errors.push_back(fmt::format("line {}: {}", number, e.what()));
        }
    }
    return parsed;
}

std::string writeAirportListXml(const std::vector<ListedAirport>& airports) {
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("airports");
    for (const ListedAirport& airport : airports) {
        pugi::xml_node element = list.append_child("airport");
        element.append_attribute("code").set_value(airport.code.c_str());
        element.append_attribute("iata").set_value(airport.iata.c_str());
        element.append_attribute("lat").set_value(fmt::format("{:.6f}", airport.lat).c_str());
        element.append_attribute("lon").set_value(fmt::format("{:.6f}", airport.lon).c_str());
        element.append_attribute("alt").set_value(fmt::format("{:.0f}", airport.altFt).c_str());
    }
    return lf_text(doc);
}

// Walks the rows in order and gives each stand its position, its id and, where its kind has
// traffic, its options. The parameters come first in the document, so the stands are counted
// before any is written.
std::string writeArchivedFileXml(const ArchivedAirport& airport) {
    pugi::xml_document doc;
    lf_meta(doc);
    pugi::xml_node parameters = doc.append_child("parameters");
    std::size_t standCount = 0;
    for (const StandRow& row : airport.rows) {
        standCount += static_cast<std::size_t>(row.count);
    }
    lf_parameter(parameters, "airport_name", airport.name);
    lf_parameter(parameters, "publisher", "stock");
    lf_parameter(parameters, "altitude", std::to_string(airport.altitudeFt));
    lf_parameter(parameters, "num_parkpos", std::to_string(standCount));
    lf_parameter(parameters, "RT_traffic_week", std::to_string(airport.rtTrafficWeek));
    lf_parameter(parameters, "WEEK", std::to_string(airport.week));
    // The two values are written as a pair: if just one is known, the other appears as -1.
    if (airport.qfReal >= 0 || airport.qfSoft >= 0) {
        lf_parameter(parameters, "Qf_real", std::to_string(airport.qfReal));
        lf_parameter(parameters, "Qf_soft", std::to_string(airport.qfSoft));
    }
    pugi::xml_node parkpositions = doc.append_child("parkpositions");
    // Each kind has its own generator, seeded once for the file and continued from row to row.
    // Adding gates therefore changes nothing in the options of cargo stands, but a gate row put in
    // front shifts the draws of the gates after it.
    std::map<StandKind, std::mt19937> randoms;
    for (const auto& [kind, traffic] : airport.traffic) {
        randoms.emplace(kind, std::mt19937(traffic.seed));
    }
    for (const StandRow& row : airport.rows) {
        // The row is laid out on a flat plane around its first stand, with the bearing counted
        // clockwise from north: cosine gives the way north, sine the way east. From 47.458, 8.555
        // with bearing 200 and spacing 60, the second stand lies 56.4 m south and 20.5 m west, at
        // 47.457493, 8.554727.
        const double bearing = row.bearingDeg * kPi / 180.0;
        const double metresPerDegreeLon = kMetresPerDegreeLat * std::cos(row.lat * kPi / 180.0);
        for (int i = 0; i < row.count; ++i) {
            const double along = row.spacingM * i;
            const double lat = row.lat + along * std::cos(bearing) / kMetresPerDegreeLat;
            const double lon = row.lon + along * std::sin(bearing) / metresPerDegreeLon;
            pugi::xml_node parkpos = lf_parkpos(parkpositions, fmt::format("{}{}", row.prefix, row.first + i),
                                                lat, lon, row.headingDeg, row.radiusM, row.kind);
            // A stand without traffic stays in the file with no options. The test for an empty
            // list also keeps the modulo below from dividing by zero.
            const auto traffic = airport.traffic.find(row.kind);
            if (traffic == airport.traffic.end() || traffic->second.airlineTypes.empty()) {
                continue;
            }
            // The lookup always succeeds, since the loop above made a generator for every kind in
            // the traffic map.
            std::mt19937& random = randoms.at(row.kind);
            for (int k = 0; k < traffic->second.optionsPerStand; ++k) {
                const auto& [airline, type] =
                    traffic->second.airlineTypes[random() % traffic->second.airlineTypes.size()];
                lf_option(parkpos, random, "", airline, type);
            }
        }
    }
    return lf_text(doc);
}

void writeSite(const SiteDescription& site, const fs::path& folder) {
    lf_writeFile(folder / "airports_p3d.xml", writeAirportListXml(site.airports));
    for (const ArchivedAirport& airport : site.archived) {
        lf_writeFile(folder / "P3D" / "archive" / "stock" / (airport.code + ".xml"),
                     writeArchivedFileXml(airport));
    }
}

// Makes the same list for the same count and seed. The index is part of each code, which keeps the
// codes distinct up to 36^4 (1679616) airports.
std::vector<ListedAirport> syntheticAirports(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<ListedAirport> airports;
    airports.reserve(count);
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t i = 0; i < count; ++i) {
        ListedAirport airport;
        std::size_t n = i;
        // Writes the index in base 36 with A as zero, last digit first and each put in front: 37
        // gives "AABB". The random letter added afterwards makes the code five characters long.
        for (int c = 0; c < 4; ++c) {
            airport.code.insert(airport.code.begin(), kLetters[n % kLetters.size()]);
            n /= kLetters.size();
        }
        airport.code.insert(airport.code.begin(), kLetters[random() % 26U]);  // not in code order
        if (random() % 3U == 0) {
            airport.iata = airport.code.substr(1, 3);
        }
        // Latitudes run from -80 to 79.9999, longitudes from -180 to 179.9999 and elevations from
        // -100 to 11899 ft.
        airport.lat = static_cast<double>(random() % 1600000U) / 10000.0 - 80.0;
        airport.lon = static_cast<double>(random() % 3600000U) / 10000.0 - 180.0;
        airport.altFt = static_cast<double>(random() % 12000U) - 100.0;
        airports.push_back(std::move(airport));
    }
    return airports;
}

// Builds both documents in one pass so that a stand has the same id in each. Positions go only
// into the archived one and options only into the learned one.
LearnedPair syntheticLearnedPair(std::size_t stands, std::size_t optionsPerStand,
                                 const std::vector<std::string>& registrations, std::uint32_t seed) {
    std::mt19937 random(seed);
    const std::vector<std::pair<std::string, std::string>> airlineTypes = {
        {"DLH", "A320"}, {"BAW", "A319"}, {"KLM", "B738"}, {"EZY", "A20N"}, {"SWR", "BCS3"}, {"UAE", "A388"}};
    pugi::xml_document archived;
    pugi::xml_document learned;
    lf_meta(archived);
    lf_meta(learned);
    pugi::xml_node archivedParameters = archived.append_child("parameters");
    lf_parameter(archivedParameters, "airport_name", "Synthetic");
    lf_parameter(archivedParameters, "publisher", "stock");
    lf_parameter(archivedParameters, "altitude", "100");
    lf_parameter(archivedParameters, "num_parkpos", std::to_string(stands));
    pugi::xml_node learnedParameters = learned.append_child("parameters");
    lf_parameter(learnedParameters, "airport_name", "Synthetic");
    lf_parameter(learnedParameters, "publisher", "stock");
    lf_parameter(learnedParameters, "num_parkpos", std::to_string(stands));
    pugi::xml_node archivedStands = archived.append_child("parkpositions");
    pugi::xml_node learnedStands = learned.append_child("parkpositions");
    std::size_t nextReg = 0;
    for (std::size_t s = 0; s < stands; ++s) {
        const std::string id = fmt::format("S{:04}", s + 1);
        // The stands form a grid with 50 in a line: S0050 ends the first line, and S0051 starts
        // the next at 50.0006, 8.0.
        lf_parkpos(archivedStands, id, 50.0 + static_cast<double>(s / 50) * 0.0006,
                   8.0 + static_cast<double>(s % 50) * 0.0008, 90.0, 35.0, StandKind::gate);
        pugi::xml_node parkpos = learnedStands.append_child("parkpos");
        parkpos.append_attribute("id").set_value(id.c_str());
        for (std::size_t k = 0; k < optionsPerStand; ++k) {
            const auto& [airline, type] = airlineTypes[random() % airlineTypes.size()];
            std::string reg;
            if (!registrations.empty()) {
                // The counter runs on across stands: with three registrations and two options
                // each, the first stand gets numbers 0 and 1, the second 2 and 0. An empty list
                // leaves reg empty, and lf_option then writes airline and type.
                reg = registrations[nextReg++ % registrations.size()];
            }
            lf_option(parkpos, random, reg, airline, type);
        }
    }
    return {lf_text(archived), lf_text(learned)};
}

}  // namespace orv::airportdata
