#pragma once
// Writes made-up aircraft data bases in the program's stored form (the XML document and the package
// "dbase.zip" that the download site would offer) from a short clear-text description, one entry a line:
/*
    # comments and blank lines are ignored
    type      A320 large 35.8            # code, categories, wingspan in metres ("-": none), [cargo]
    type      B752 large+heavy 38.05     # listed in two category sections
    type      C172 light 11.0            # light types are only known types
    wingspan  B748 68.5                  # a further wingspan item
    similar   A318 A319 A320 A321        # one group of alike types
    airline   DLH BAW ZZZ PVT            # known airline codes
    cargo-operator FDX UPS
    fix       A32N A20N                  # wrong model code, correct one
    publisher Aerosoft,Aerosoft GmbH     # one names text: a group of publisher names
    simaddon  EGLL EHAM                  # add-on airports
    thirdparty Fly Tampa = EHAM 230,OMDB 250
    reg       D-AIZA DLH A320 [opr=CFG] [cargo]   # "-" for no airline
    registrations 2000 seed=7            # that many made-up records over the airlines and types above
    raw       dbase db reg=XYZ airl=ABCD # an item written as it stands (stored form), for odd cases
    omit      fixes                      # leave a section out
*/
// Categories: light, buzjet, large, heavy, highperf, rotorcraft. Every section is written, empty when the
// description gives it nothing, unless it is omitted. Codes are stored in the program's scramble;
// registrations, airline and type codes must be codes the scramble takes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::dbase {

// Bits of the category sections a type is listed in; none is a light type.
enum CategoryBit : unsigned {
    kBuzjet = 1U << 0U,
    kLarge = 1U << 1U,
    kHeavy = 1U << 2U,
    kHighPerf = 1U << 3U,
    kRotorcraft = 1U << 4U,
};

struct TypeEntry {
    std::string code;
    unsigned categories = 0;
    std::optional<double> wingspanM;
    bool cargo = false;
};

struct RegEntry {
    std::string registration;
    std::string airline;
    std::string type;
    std::string operatorCode;
    bool cargo = false;
};

struct RawItem {
    std::string section;
    std::string item;
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct ThirdpartyLine {
    std::string publisher;
    std::string airports;  // the arpts text as written
};

struct Description {
    std::vector<TypeEntry> types;
    std::vector<std::pair<std::string, double>> extraWingspans;
    std::vector<std::vector<std::string>> similarGroups;
    std::vector<std::string> airlines;
    std::vector<std::string> cargoOperators;
    std::vector<std::pair<std::string, std::string>> fixes;
    std::vector<std::string> publishers;
    std::vector<std::string> simaddons;
    std::vector<ThirdpartyLine> thirdparties;
    std::vector<RegEntry> registrations;
    std::vector<RawItem> raw;
    std::set<std::string> omitted;
};

struct ParsedDescription {
    Description description;
    std::vector<std::string> errors;  // "line {}: ..." for each line that was not used
};

[[nodiscard]] ParsedDescription parseDescription(std::string_view text);

// Adds `count` made-up records, each under a registration not yet used: airliners of the airlines (not
// "ZZZ" or "PVT") with an operator now and then and cargo for cargo operators and types, and private light
// aircraft ("PVT"), some with registrations of at most 4 characters. The same seed gives the same records.
void addRandomRegistrations(Description& description, std::size_t count, std::uint32_t seed);

// A large data base for measurements: `typeCount` types over all categories, 300 airlines and
// `registrationCount` records.
[[nodiscard]] Description syntheticDescription(std::size_t typeCount, std::size_t registrationCount,
                                               std::uint32_t seed);

// The XML document in the stored form. Throws std::invalid_argument for a code the scramble cannot store.
[[nodiscard]] std::string writeDbaseXml(const Description& description);
// A package holding the document as its one entry "dbase.xml". Throws std::runtime_error when it cannot be
// written.
void writeDbasePackage(const std::string& xml, const std::filesystem::path& zipPath);
// A package holding `content` as its one entry of that name; throws as writeDbasePackage does.
void writePackage(const std::string& content, const std::string& entryName,
                  const std::filesystem::path& zipPath);

}  // namespace orv::dbase
