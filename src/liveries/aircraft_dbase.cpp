/*
 * Fills the tables the livery code looks things up in: type codes, airlines, groups of similar
 * types and publishers, wingspans, fixes and aircraft records. A first request downloads an XML
 * file, parses it, empties all tables and reads section after section, the known types first
 * because wingspans and fixes are checked against them. A stored code that cannot be decoded is
 * logged and skipped, while a required section without one usable code ends the reading with an
 * exception. The tables are plain globals without a lock, so a reading must be finished before
 * other threads use them.
 */
#include "liveries/aircraft_dbase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "core/download/update_check.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/text.h"
#include "liveries/aircraft_types.h"
#include "liveries/scrambled_codes.h"

namespace orv {

namespace fs = std::filesystem;

// The type codes that count as valid; wingspans and the targets of fixes must be among them.
CodeSet g_knownTypes;
CodeSet g_highPerfTypes;
CodeSet g_heavyTypes;
CodeSet g_largeTypes;
CodeSet g_buzjetTypes;
CodeSet g_rotorcraftTypes;
CodeSet g_cargoTypes;
CodeGroups g_similarGroups;
CodeSet g_icaoAirlines;
CodeSet g_cargoOperators;
CodeGroups g_publisherGroups;
// Half the wingspan in nautical miles by type code; the file gives the full span in metres.
std::map<std::string, double, std::less<>> g_halfWingspans;
std::array<double, kDbaseCategoryCount> g_categoryMeanHalfWingspan{};
// The largest value read from the wingspans section, 0 when it gives none.
double g_maxHalfWingspanNm = 0.0;
// From a wrong type code to the valid one that replaces it.
StringHashMap<std::string> g_modelFixes;
CodeSet g_simaddonAirports;
std::vector<ThirdpartyEntry> g_thirdparties;
namespace {
// Defined before the map that allocates from it, so that it is made before and destroyed after it.
std::pmr::monotonic_buffer_resource g_recordArena;
}  // namespace
// The arena gives no memory back while the map lives, so single erased or outgrown blocks stay
// occupied until lf_clearRecords releases everything.
DbaseRecordMap g_dbaseRecords(&g_recordArena);
// Registrations of at most four bytes whose record has the airline PVT, in the order of the file.
std::vector<std::string> g_privateShortRegs;

ShortCode::ShortCode(std::string_view text) {
    // Must come before the copy, which would otherwise run past the fixed array. A length_error is
    // a logic_error, so lf_readRecords catches it and loses just that record.
    if (text.size() > kCapacity) {
        throw std::length_error(fmt::format("code \"{}\" is longer than {} characters", text, kCapacity));
    }
    std::copy(text.begin(), text.end(), m_text.begin());
    m_size = static_cast<std::uint8_t>(text.size());
}

// Makes strings of its own from the fixed-size codes, so the result stays valid when the map is
// emptied.
DbaseRecord StoredRecord::record() const {
    return {std::string(airline.view()), std::string(type.view()), std::string(operatorCode.view()), cargo};
}

namespace {

// One divided by 1852, the metres in a nautical mile.
constexpr double kNmPerMetre = 0.0005399568034557236;
// Starting room only: a data base with more entries makes the vectors grow, and the two group
// tables are shrunk to fit after reading.
constexpr std::size_t kSimilarGroupsReserve = 64;
constexpr std::size_t kPublisherGroupsReserve = 640;
constexpr std::size_t kThirdpartiesReserve = 200;

// Set only after a complete reading, so a failed one is tried again at the next request.
std::atomic<bool> g_dbaseReadDone{false};

using Decoder = std::string (*)(std::string_view);

// A stored code the scheme cannot take costs only its own entry, never the whole data base.
void lf_logSkipped(const char* section, std::string_view stored, const std::exception& e) {
    gf_writeLogWarning(fmt::format("{} \"{}\" skipped: {}", section, gf_logFileText(stored), e.what()));
}

// The first top-level element of that name; null when there is none.
pugi::xml_node lf_section(const pugi::xml_document& doc, const char* name) {
    // A null node has no children, so the loops over a missing section simply do not run.
    return doc.child(name);
}

// The codes of one section: the lists of every item, decoded into `target`. A required section whose items
// give no usable code ends the reading with user error 61.
void lf_readCodeSection(const pugi::xml_document& doc, const char* section, const char* item,
                        const char* attribute, Decoder decode, bool required, CodeSet& target) {
    // Collecting first removes repeated codes, so each distinct one is decoded, and logged when
    // bad, a single time.
    std::set<std::string> stored;
    for (const pugi::xml_node node : lf_section(doc, section).children(item)) {
        // A missing attribute reads as empty text, and the empty items of a list are left out
        // below.
        for (std::string& code : gf_splitCommaList(node.attribute(attribute).as_string(""))) {
            if (!code.empty()) {
                stored.insert(std::move(code));
            }
        }
    }
    for (const std::string& code : stored) {
        // Both standard families of errors are caught one by one; something outside them, such as
        // a failed allocation, still ends the reading.
        try {
            target.insert(decode(code));
        } catch (const std::logic_error& e) {
            lf_logSkipped(section, code, e);
        } catch (const std::runtime_error& e) {
            lf_logSkipped(section, code, e);
        }
    }
    // Tests the decoded codes, not the stored ones: a section full of codes that cannot be decoded
    // counts as empty too.
    if (required && target.empty()) {
        throw UserErrorException(
            61, fmt::format("In an xml file section {} {} {} is empty ", section, item, attribute));
    }
}

void lf_readSimilarGroups(const pugi::xml_document& doc) {
    g_similarGroups.reserve(kSimilarGroupsReserve);
    for (const pugi::xml_node node : lf_section(doc, "similar_types").children("similar")) {
        std::vector<std::string> group;
        for (const std::string& code : gf_splitCommaList(node.attribute("types").as_string(""))) {
            try {
                group.push_back(gf_decryptTypeCode(code));
            } catch (const std::logic_error& e) {
                lf_logSkipped("similar_types", code, e);
            }
        }
        // Sorted by the decoded codes, so the order in the file does not matter.
        std::sort(group.begin(), group.end());
        // Added with whatever is left after skipping, so a group can be shorter than in the file.
        g_similarGroups.push_back(std::move(group));
    }
    g_similarGroups.shrink_to_fit();
}

void lf_readPublishers(const pugi::xml_document& doc, const std::string& pathText) {
    try {
        std::vector<std::string> names;
        for (const pugi::xml_node node : lf_section(doc, "publishers").children("pub")) {
            names.emplace_back(node.attribute("names").as_string(""));
        }
        std::sort(names.begin(), names.end());
        // unique only removes neighbours, hence the sort before it. Whole texts are compared: a
        // second "A,B" disappears, but "B,A" stays a group of its own.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        g_publisherGroups.reserve(kPublisherGroupsReserve);
        for (const std::string& text : names) {
            g_publisherGroups.push_back(gf_splitCommaList(text));
        }
        g_publisherGroups.shrink_to_fit();
    } catch (const std::exception& e) {
        // Wraps the error so that the message names the section and the file, which the original
        // exception does not know.
        throw SysErrorException(
            299, fmt::format("exception {} in reading publishers from \"{}\"", e.what(), pathText));
    }
}

void lf_readWingspans(const pugi::xml_document& doc, const std::string& pathText) {
    try {
        for (const pugi::xml_node node : lf_section(doc, "wingspans").children("wingspan")) {
            const char* stored = node.attribute("type").as_string("");
            std::string type;
            try {
                type = gf_decryptTypeCode(stored);
            } catch (const std::logic_error& e) {
                lf_logSkipped("wingspans", stored, e);
                continue;
            }
            // Relies on the known types having been read before; with that set empty each wingspan
            // would be skipped.
            if (!g_knownTypes.contains(type)) {
                gf_writeLogWarning(
                    fmt::format("wingspan model {} is no valid model, skipped", gf_logFileText(type)));
                continue;
            }
            // A missing attribute, or text that is no number, reads as 0 and passes the check
            // below.
            const double metres = node.attribute("meters").as_double(0.0);
            // A span that is no length would spoil the largest span and the category means.
            if (!std::isfinite(metres) || metres < 0.0) {
                gf_writeLogWarning(fmt::format("wingspan {} of model {} is no length, skipped",
                                               gf_logFileText(node.attribute("meters").as_string("")),
                                               gf_logFileText(type)));
                continue;
            }
            // A span of 60 metres gives 30 metres for the half, which is about 0.0162 nautical
            // miles.
            const double halfNm = metres * 0.5 * kNmPerMetre;
            // The first entry of a type stays; emplace leaves it alone when the type comes again.
            g_halfWingspans.emplace(std::move(type), halfNm);
            g_maxHalfWingspanNm = std::max(g_maxHalfWingspanNm, halfNm);
        }
    } catch (const std::exception& e) {
        throw SysErrorException(
            288, fmt::format("exception {} in reading wingspans from \"{}\"", e.what(), pathText));
    }
}

// A category without a span of its own keeps the mean 0, as all do when the data base has no span at all.
void lf_computeCategoryMeans() {
    std::array<double, kDbaseCategoryCount> sums{};
    std::array<int, kDbaseCategoryCount> counts{};
    for (const auto& [type, halfNm] : g_halfWingspans) {
        // Used as an index into both arrays, so gf_aircraftCategory must stay within 0 to
        // kDbaseCategoryCount - 1.
        const auto category = static_cast<std::size_t>(gf_aircraftCategory(type));
        sums[category] += halfNm;
        ++counts[category];
    }
    for (std::size_t c = 0; c < kDbaseCategoryCount; ++c) {
        // Half spans of 0.010 and 0.020 in one category give a mean of 0.015. The test on the
        // count avoids a division by zero.
        g_categoryMeanHalfWingspan[c] = counts[c] > 0 ? sums[c] / counts[c] : 0.0;
    }
}

void lf_readFixes(const pugi::xml_document& doc) {
    const pugi::xml_node section = lf_section(doc, "fixes");
    // This section may be missing; then the line with the number of fixes is not logged either.
    if (!section) {
        return;
    }
    for (const pugi::xml_node node : section.children("fx")) {
        // Both codes are taken as they stand in the file, without decoding.
        std::string wrong = node.attribute("wro").as_string("");
        std::string correct = node.attribute("cor").as_string("");
        // Lets lf_settleModelCode return the target of a fix without checking it again.
        if (!g_knownTypes.contains(correct)) {
            gf_writeLogWarning(fmt::format("wrong fix {}->{}, the latter is not a valid model",
                                           gf_logFileText(wrong), gf_logFileText(correct)));
            continue;
        }
        // The first fix for a wrong code counts, so the result does not hang on how often the file
        // repeats it.
        if (g_modelFixes.contains(wrong)) {
            gf_writeLogWarning(
                fmt::format("wrong part of fix: \"{}\", already exists, skipped", gf_logFileText(wrong)));
            continue;
        }
        g_modelFixes.emplace(std::move(wrong), std::move(correct));
    }
    gf_writeLogString(fmt::format("   {} fixes", g_modelFixes.size()));
}

void lf_readThirdparties(const pugi::xml_document& doc) {
    if (g_thirdparties.capacity() < kThirdpartiesReserve) {
        g_thirdparties.reserve(kThirdpartiesReserve);
    }
    for (const pugi::xml_node node : lf_section(doc, "thirdpartiesP3D").children("thirdpartieP3D")) {
        // Entries keep the order of the file, and neither the publisher nor the airports are
        // checked here.
        g_thirdparties.push_back(
            {node.attribute("pub").as_string(""), gf_splitCommaList(node.attribute("arpts").as_string(""))});
    }
}

// The attributes of a record, taken in one pass over its attributes (the first of a name counts): half a
// million records make the look-up by name a large part of the reading.
struct RecordAttributes {
    // The pointers lead into the XML document and are valid only while it lives. A missing
    // attribute leaves the empty text, so none of them is null.
    const char* reg = "";
    const char* airl = "";
    const char* type = "";
    const char* opr = "";
    const char* cargo = "";
};

RecordAttributes lf_recordAttributes(const pugi::xml_node& node) {
    RecordAttributes a;
    // One bit for each name tells that it was met. Testing the slot for text would not do: a first
    // attribute with an empty value must still win over a second one.
    unsigned seen = 0;
    const auto take = [&](const char*& slot, unsigned bit, const pugi::xml_attribute& attribute) {
        if ((seen & bit) == 0) {
            slot = attribute.value();
            seen |= bit;
        }
    };
    for (const pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "reg") {
            take(a.reg, 1U, attribute);
        } else if (name == "airl") {
            take(a.airl, 2U, attribute);
        } else if (name == "type") {
            take(a.type, 4U, attribute);
        } else if (name == "opr") {
            take(a.opr, 8U, attribute);
        } else if (name == "cargo") {
            take(a.cargo, 16U, attribute);
        }
    }
    return a;
}

// As the XML library reads a flag.
bool lf_flag(const char* text) {
    // Only the first character counts. For an empty text that is the terminating zero, which is
    // not among the five, so the flag is false.
    return std::string_view("1tTyY").find(text[0]) != std::string_view::npos;
}

// Empties the map and lets go of its arena; the map is then a new one without a block of its own.
void lf_clearRecords() {
    // The order matters: the swap hands the old map to a temporary that is destroyed at the end of
    // this statement, and only then may its memory be released. Clearing the map instead could
    // leave it holding a block of the released arena. Both maps use the same arena, as a swap of
    // such containers requires.
    DbaseRecordMap(&g_recordArena).swap(g_dbaseRecords);
    g_recordArena.release();
}

void lf_readRecords(const pugi::xml_document& doc) {
    lf_clearRecords();
    const pugi::xml_node section = lf_section(doc, "dbase");
    std::vector<pugi::xml_node> items;
    for (const pugi::xml_node node : section.children("db")) {
        items.push_back(node);
    }
    // The nodes are gathered first to know their number. Growing step by step would leave each
    // outgrown block in the arena as dead memory.
    g_dbaseRecords.reserve(items.size());
    for (const pugi::xml_node node : items) {
        const RecordAttributes a = lf_recordAttributes(node);
        std::string registration;
        StoredRecord record;
        // One failing code drops the whole record. The log names it by its registration as stored,
        // since the decoded one may not exist.
        try {
            registration = gf_decryptRegcode(a.reg);
            record.airline = ShortCode(gf_decryptAirline(a.airl));
            record.type = ShortCode(gf_decryptTypeCode(a.type));
            record.operatorCode = ShortCode(gf_decryptAirline(a.opr));
        } catch (const std::logic_error& e) {
            lf_logSkipped("dbase", a.reg, e);
            continue;
        } catch (const std::runtime_error& e) {
            lf_logSkipped("dbase", a.reg, e);
            continue;
        }
        record.cargo = lf_flag(a.cargo);
        // Worked out before the registration is moved into the map. Four bytes still count as
        // short, so "N12A" qualifies and "N123A" does not.
        const bool isPrivateShort = record.airline.view() == "PVT" && registration.size() <= 4;
        // The first record of a registration stays. The messages and the list below use the key in
        // the map, as the local string may have been moved away.
        const auto [it, inserted] = g_dbaseRecords.try_emplace(std::move(registration), record);
        if (!inserted) {
            gf_writeLogWarning(fmt::format("regcode {} already exists", it->first));
        } else if (isPrivateShort) {
            g_privateShortRegs.push_back(it->first);
        }
    }
}

}  // namespace

// A temporary file: gf_readDbase downloads to this path and deletes it after reading.
fs::path gf_dbaseFilePath() {
    return g_inputFolder / "temp2.xml";
}

// Leaves the mark of a finished reading as it is, so after this call alone gf_readDbaseOnce does
// not read again; gf_resetDbaseForTests takes back both.
void gf_clearDbase() {
    for (CodeSet* set :
         {&g_knownTypes, &g_highPerfTypes, &g_heavyTypes, &g_largeTypes, &g_buzjetTypes, &g_rotorcraftTypes,
          &g_cargoTypes, &g_icaoAirlines, &g_cargoOperators, &g_simaddonAirports}) {
        set->clear();
    }
    g_similarGroups.clear();
    g_publisherGroups.clear();
    g_halfWingspans.clear();
    g_categoryMeanHalfWingspan.fill(0.0);
    g_maxHalfWingspanNm = 0.0;
    g_modelFixes.clear();
    g_thirdparties.clear();
    lf_clearRecords();
    g_privateShortRegs.clear();
}

void gf_resetDbaseForTests() {
    gf_clearDbase();
    g_dbaseReadDone.store(false);
}

// Can be called repeatedly, as it starts from empty tables. When it throws, the sections read so
// far stay filled and the later ones empty.
void gf_readDbaseDocument(const pugi::xml_document& doc, const std::string& pathText) {
    gf_clearDbase();
    lf_readCodeSection(doc, "aircrafts", "aircraft", "types", gf_decryptTypeCode, true, g_knownTypes);
    lf_readCodeSection(doc, "high_performance", "hpf", "types", gf_decryptTypeCode, true, g_highPerfTypes);
    lf_readCodeSection(doc, "heavy", "hvy", "types", gf_decryptTypeCode, true, g_heavyTypes);
    lf_readCodeSection(doc, "large", "lar", "types", gf_decryptTypeCode, true, g_largeTypes);
    lf_readCodeSection(doc, "buzjet", "bzj", "types", gf_decryptTypeCode, true, g_buzjetTypes);
    lf_readCodeSection(doc, "rotorcraft", "rot", "types", gf_decryptTypeCode, true, g_rotorcraftTypes);
    lf_readCodeSection(doc, "cargo_types", "cargo_type", "types", gf_decryptTypeCode, true, g_cargoTypes);
    lf_readSimilarGroups(doc);
    lf_readCodeSection(doc, "ICAO_airlines", "ICAO", "codes", gf_decryptAirline, true, g_icaoAirlines);
    lf_readCodeSection(doc, "cargo_operators", "ICAO", "codes", gf_decryptAirline, true, g_cargoOperators);
    lf_readPublishers(doc, pathText);
    lf_readWingspans(doc, pathText);
    // Needs the complete wingspans, and the type sets read above come before it as well.
    lf_computeCategoryMeans();
    lf_readFixes(doc);
    // Airport codes are clear text.
    lf_readCodeSection(
        doc, "simaddonsP3D", "simaddonP3D", "arpts", [](std::string_view code) { return std::string(code); },
        true, g_simaddonAirports);
    lf_readThirdparties(doc);
    lf_readRecords(doc);
    gf_writeLogString(fmt::format("{} dbase records read", g_dbaseRecords.size()));
}

void gf_readDbaseFile(const fs::path& path) {
    // Emptied before the file is even looked at, so a failed reading leaves no entries of an
    // earlier data base.
    gf_clearDbase();
    // Only builds the exception; the throw stands at the place of the failure.
    const auto notRead = [&](const char* description) {
        return UserErrorException(60,
                                  fmt::format("\"{}\" not read because of {}", path.string(), description));
    };
    // pugixml would take a folder for a file it cannot read.
    std::error_code ec;
    // The form with an error code gives false instead of throwing, so a path that cannot be
    // examined ends in the same user error as a missing file.
    if (!fs::is_regular_file(path, ec)) {
        throw notRead("File was not found");
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(path.c_str());
    if (!result) {
        throw notRead(result.description());
    }
    gf_readDbaseDocument(doc, path.string());
}

// Returns nothing but true: each failure leaves as an exception.
bool gf_readDbase() {
    gf_clearDbase();
    const fs::path path = gf_dbaseFilePath();
    if (!gf_downloadDbase(path)) {
        throw SysErrorException(23, "data base could not be read from on-line?");
    }
    gf_readDbaseFile(path);
    // Reached only after a complete reading; when one of the readers throws, the downloaded file
    // stays in the folder.
    fs::remove(path);
    return true;
}

bool gf_readDbaseOnce() {
    if (!g_dbaseReadDone.load()) {
        gf_readDbase();
        // Stored after the call, so an exception from the reading skips it.
        g_dbaseReadDone.store(true);
    }
    return true;
}

}  // namespace orv
