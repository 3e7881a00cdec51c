#pragma once
// The aircraft data base: the package "dbase.zip" of the download site, unpacked to input/temp2.xml and read
// once per process into the tables below (clear codes only). Only the reader fills them; afterwards every
// thread reads them without a lock.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace orv {

// The data base's record of a registration.
struct DbaseRecord {
    std::string airline;  // "PVT" for a private aircraft
    std::string type;
    std::string operatorCode;  // may be empty; when set it takes the place of the airline
    bool cargo = false;

    bool operator==(const DbaseRecord&) const = default;
};

// A code of at most 4 characters kept in place: the airline, type and operator of a stored record (clear
// airline codes have 3 characters, type codes at most 4).
class ShortCode {
  public:
    static constexpr std::size_t kCapacity = 4;
    ShortCode() = default;
    // Throws std::length_error for a longer text.
    explicit ShortCode(std::string_view text);
    [[nodiscard]] std::string_view view() const { return {m_text.data(), m_size}; }
    bool operator==(const ShortCode&) const = default;

  private:
    std::array<char, kCapacity> m_text{};
    std::uint8_t m_size = 0;
};

// A record as the data base keeps it: half a million of them fit in a third of the room of DbaseRecord.
struct StoredRecord {
    ShortCode airline;
    ShortCode type;
    ShortCode operatorCode;
    bool cargo = false;

    [[nodiscard]] DbaseRecord record() const;
};

struct ThirdpartyEntry {
    std::string publisher;
    std::vector<std::string> airports;  // airport code followed by the stand count of its archived file
};

// Hashing of string keys that also takes views, so that a look-up builds no string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using CodeSet = std::set<std::string, std::less<>>;
using CodeGroups = std::vector<std::vector<std::string>>;
template <class Value>
using StringHashMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;
// The registration map's nodes come from one arena that is let go of as a whole: half a million small
// blocks are then neither allocated nor freed one by one.
using DbaseRecordMap = std::pmr::unordered_map<std::string, StoredRecord, StringHash, std::equal_to<>>;

inline constexpr std::size_t kDbaseCategoryCount = 6;

extern CodeSet g_knownTypes;
extern CodeSet g_highPerfTypes;
extern CodeSet g_heavyTypes;
extern CodeSet g_largeTypes;
extern CodeSet g_buzjetTypes;
extern CodeSet g_rotorcraftTypes;
extern CodeSet g_cargoTypes;
extern CodeGroups g_similarGroups;  // each group sorted ascending
extern CodeSet g_icaoAirlines;
extern CodeSet g_cargoOperators;
extern CodeGroups g_publisherGroups;  // the first name of a group is the one the program uses
extern std::map<std::string, double, std::less<>> g_halfWingspans;  // nautical miles
extern std::array<double, kDbaseCategoryCount> g_categoryMeanHalfWingspan;
extern double g_maxHalfWingspanNm;               // 0 when the data base has no wingspan
extern StringHashMap<std::string> g_modelFixes;  // wrong model code -> correct one
extern CodeSet g_simaddonAirports;
extern std::vector<ThirdpartyEntry> g_thirdparties;
extern DbaseRecordMap g_dbaseRecords;  // clear registration -> record
// The registrations of at most 4 characters of private records, in file order: the ones a livery title can
// name.
extern std::vector<std::string> g_privateShortRegs;

// input/temp2.xml
std::filesystem::path gf_dbaseFilePath();

// Downloads "dbase.zip", reads its XML document into the tables and deletes input/temp2.xml. Always true;
// failures throw: SysErrorException 23 when the package could not be fetched or unpacked, UserErrorException
// 60 when the file is no XML document, 61 when a required section gives no code, SysErrorException 299 / 288
// for a failure while reading publishers / wingspans, and the file system's error when the file cannot be
// deleted. After a failure the file stays and the tables hold what was read so far. Bad entries only cost
// themselves, with a warning in the log: a stored code or registration the scramble cannot take, a wingspan
// that is no length or of an unknown type, a bad or repeated fix, a repeated registration.
bool gf_readDbase();
// gf_readDbase unless a call has already returned normally in this process; a call that threw is made again.
bool gf_readDbaseOnce();

// The reading itself, from a file on disk (kept), into emptied tables; throws as gf_readDbase does.
void gf_readDbaseFile(const std::filesystem::path& path);
// The same from a loaded document; `pathText` names the file in messages.
void gf_readDbaseDocument(const pugi::xml_document& doc, const std::string& pathText);

// Empties every table (all means and the largest half wingspan 0).
void gf_clearDbase();
// Tests only: empty tables and no successful read in this process.
void gf_resetDbaseForTests();

}  // namespace orv
