/*
 * Turns one aircraft configuration file into livery records, on a worker thread. Control runs from
 * the size and encoding checks through the section numbers and the type code to a loop that cuts
 * the lines into [fltsim.N] sections and judges each one. A refusal before that loop costs the
 * whole file, a refused section costs only itself. Workers share the set of seen titles, guarded
 * by its mutex, and look up the data base's type codes, fixes and airlines without a lock here, so
 * those tables must be filled before a scan starts.
 */
#include "liveries/aircraft_cfg.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/random.h"
#include "core/text.h"
#include "core/text_file.h"
#include "core/windows_paths.h"
#include "liveries/aircraft_dbase.h"
#include "liveries/aircraft_types.h"
#include "liveries/cfg_keys.h"
#include "liveries/regcode_map.h"
#include "liveries/scan_reports.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Far above any real aircraft.cfg; a bigger file grows its vector instead of reserving gigabytes at once.
constexpr std::size_t kMaxReservedLines = 1U << 16U;
// Counted in bytes, not characters: a letter stored in several bytes uses up more than one of the
// twelve.
constexpr std::size_t kMaxRegistrationBytes = 12;

// Takes a scan task out of the running count once, however it ends.
class WorkerDone {
  public:
    WorkerDone() = default;
    // A copy would lower the running count a second time when it is destroyed, so one object
    // stands for one task.
    WorkerDone(const WorkerDone&) = delete;
    WorkerDone& operator=(const WorkerDone&) = delete;
    ~WorkerDone() { gf_workerDone(); }
};

// Changes a to z only and leaves other bytes alone, so the result depends on no locale and
// multi-byte characters survive.
std::string lf_upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The checked registration of an atc_id value, or empty with the reason in the log.
std::string lf_checkedRegistration(std::string_view value, const std::string& title) {
    // Text from the first semicolon on is cut off as a remark; without a semicolon, find gives
    // npos and substr keeps the whole value.
    const std::string_view rest = value.substr(0, value.find(';'));
    const std::vector<std::string> items = gf_splitCommaList(rest);
    if (items.empty()) {
        gf_writeLogString(
            fmt::format("invalid atc_id={} ==> in: {}", gf_logFileText(rest), gf_logFileText(title)));
        return {};
    }
    // One bad item refuses the whole list, so the items after it are not looked at.
    for (const std::string& item : items) {
        if (item.empty()) {
            gf_writeLogString(
                fmt::format("empty regcode in {} {}", gf_logFileText(title), gf_logFileText(rest)));
            return {};
        }
        if (item.size() > kMaxRegistrationBytes) {
            gf_writeLogString(
                fmt::format("regcode: {}, has more than 12 chars or contains UTF16 chars in \"{}\"?",
                            gf_logFileText(item), gf_logFileText(title)));
            return {};
        }
        if (item.find('*') != std::string::npos) {
            gf_writeLogWarning(fmt::format("{} {} wild cards no longer supported, atc_id skipped ",
                                           gf_logFileText(title), gf_logFileText(item)));
            return {};
        }
    }
    // Only a single code identifies one aircraft. A list of two or more good codes gives empty as
    // well, and this case writes no log line.
    return items.size() == 1 ? items.front() : std::string();
}

}  // namespace

// The limit itself still passes: a file of exactly 16777216 bytes is read, one byte more is
// skipped.
bool lf_tooLargeForACfg(const fs::path& path, std::uintmax_t bytes) {
    if (bytes <= kMaxAircraftCfgBytes) {
        return false;
    }
    gf_writeLogString(fmt::format("{} skipped: larger than {} MiB ({} bytes)", path.string(),
                                  kMaxAircraftCfgBytes / (1024U * 1024U), bytes));
    return true;
}

// The byte count serves as a generous guess at the number of lines. With an extra of 1024, a file
// of 3000 bytes reserves 4024 entries and one of 100000 bytes the cap of 65536. The minimum is
// taken in the wide type, so the cast cannot cut anything off.
std::size_t lf_lineReserve(std::uintmax_t bytes, std::size_t extra) {
    return static_cast<std::size_t>(std::min<std::uintmax_t>(bytes + extra, kMaxReservedLines));
}

// The text is cut at the separator as it stands, so the folder keeps the spelling and the kind of
// separators of the file path.
std::string lf_folderPathOf(std::string_view pathText) {
    const std::size_t separator = gf_lastPathSeparator(pathText);
    return separator == std::string_view::npos ? std::string() : std::string(pathText.substr(0, separator));
}

// Works from the end and stops at the first line with content; blank and comment lines between the
// keys stay.
void lf_dropTrailingLines(std::vector<std::string>& sectionLines) {
    while (!sectionLines.empty() && (sectionLines.back().empty() || lf_isCommentLine(sectionLines.back()))) {
        sectionLines.pop_back();
    }
}

std::string lf_modelFolderText(const std::string& folderPath, const std::string& name) {
    return gf_joinWindowsPath(folderPath, "model." + name);
}

std::string lf_textureFolderText(const std::string& folderPath, const std::string& name) {
    return gf_joinWindowsPath(folderPath, "texture." + name);
}

// An empty name gives the file ".air", so a section without a sim key is refused unless such a
// file exists.
std::string lf_flightModelText(const std::string& folderPath, const std::string& name) {
    return gf_joinWindowsPath(folderPath, name + ".air");
}

bool lf_folderExists(const std::string& pathText) {
    return gf_isWindowsFolder(gf_localPath(pathText));
}

bool lf_fileExists(const std::string& pathText) {
    return gf_isWindowsFile(gf_localPath(pathText));
}

bool SectionFileChecks::folderExists(const std::string& pathText) {
    // The entry is made with a placeholder first, so a single search of the map both finds an old
    // answer and makes room for a new one. A missing folder is remembered too. The key is the text
    // as written: two spellings that differ in letter case are looked up separately.
    const auto [it, added] = m_folders.try_emplace(pathText, false);
    if (added) {
        it->second = lf_folderExists(pathText);
    }
    return it->second;
}

bool SectionFileChecks::fileExists(const std::string& pathText) {
    const auto [it, added] = m_files.try_emplace(pathText, false);
    if (added) {
        it->second = lf_fileExists(pathText);
    }
    return it->second;
}

std::optional<LiveryData> lf_makeLiveryData(std::int32_t folderIndex, std::string airline, std::string type,
                                            bool cargo, std::string title, std::string registration) {
    {
        // Testing and taking the title is one step under the lock; otherwise two workers with the
        // same title could both find it new. The lock is released before the record is built.
        std::lock_guard lock(g_seenTitles.mutex);
        if (!g_seenTitles.titles.insert(title).second) {
            return std::nullopt;
        }
    }
    // The values follow the order of the record's fields, not that of the parameters: the folder
    // index and the cargo flag come last.
    return LiveryData{std::move(airline),      std::move(type), std::move(title),
                      std::move(registration), folderIndex,     cargo};
}

// A known code is returned before the fixes are searched, so a fix for a code that is itself valid
// has no effect.
std::string lf_settleModelCode(const std::string& code, std::string_view pathText) {
    if (g_knownTypes.contains(code)) {
        return code;
    }
    if (const auto fix = g_modelFixes.find(code); fix != g_modelFixes.end()) {
        lf_addCodeFix(fmt::format("Model fix: {} found in {} changed into {}", code, pathText, fix->second));
        // Needs no second check against the known types: lf_readFixes stores a fix only when its
        // target is one of them.
        return fix->second;
    }
    lf_addInvalidModelCode(code, pathText);
    return {};
}

bool lf_checkFltsimNumbers(const std::vector<std::string>& lines, const fs::path& path) {
    std::vector<std::int32_t> numbers;
    for (const std::string& line : lines) {
        const std::string digits = lf_fltsimHeaderNumber(line);
        // Lines that are no [fltsim.N] header give no digits and do not count.
        if (digits.empty()) {
            continue;
        }
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Fails for a number that does not fit into 32 bits and also when characters are left over
        // behind the digits.
        if (error != std::errc() || end != digits.data() + digits.size()) {
            gf_writeLogWarning(fmt::format("fltsim num {} incorrect", gf_logFileText(line)));
            return false;
        }
        numbers.push_back(number);
    }
    const std::string pathText = path.string();
    if (numbers.empty()) {
        lf_addEmptyCfgFile(pathText);
        return true;
    }
    // Sorting lets the sections stand in any order in the file; only the set of numbers matters.
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // After sorting, each number must equal its position. With 0, 1, 3 position 2 holds 3,
        // which is reported; with 0, 1, 1 it holds the repeated 1. A negative number turns into a
        // huge unsigned one and fails as well.
        if (static_cast<std::size_t>(numbers[i]) != i) {
            lf_addInvalidCfgFile(
                pathText + " contains " +
                (numbers[i] == 10000
                     ? std::string("a [fltsim.] section without a number")
                     : fmt::format("non-consecutive [fltsim.x] numbers at .x={}", numbers[i])));
            return false;
        }
    }
    return true;
}

std::string lf_modelFromAtcModel(const fs::path& path, const std::vector<std::string>& lines) {
    std::string code;
    // Lines of any section are tried, and a line that yields no code lets the search go on to the
    // next.
    for (const std::string& line : lines) {
        code = lf_readAtcModelKey(line);
        if (!code.empty()) {
            break;
        }
    }
    if (code.empty()) {
        lf_addInvalidCfgFile("Line atc_model= is missing in [General] section of " + path.string());
        return {};
    }
    return lf_settleModelCode(code, path.string());
}

std::list<LiveryData> lf_procesFltSimSection(std::int32_t folderIndex, std::vector<std::string>& sectionLines,
                                             const std::string& modelCode, const fs::path& path,
                                             const std::string& folderPath, SectionFileChecks* checks) {
    try {
        // Shortens the caller's vector itself. The header text is taken afterwards, and a section
        // with nothing left has an empty one.
        lf_dropTrailingLines(sectionLines);
        const std::string header = sectionLines.empty() ? std::string() : sectionLines.front();
        const std::string pathText = path.string();
        // Reports the reason and gives the empty list in one expression, so each refusal below is
        // a single return.
        const auto reject = [](std::string reason) {
            lf_addIncompleteSection(std::move(reason));
            return std::list<LiveryData>();
        };
        std::string title;
        std::string airline;
        std::string parkingTypes;
        std::string registration;
        std::string modelName;
        std::string textureName;
        std::string simName;
        std::string value;
        for (const std::string& line : sectionLines) {
            // The keys follow one pattern: while a variable is empty its key is read into it, and
            // once it is filled another line with that key refuses the section. The second title
            // is read into the scratch value so that the first stays intact.
            if (!title.empty()) {
                if (lf_readTitleKey(line, value)) {
                    return reject(fmt::format("{} {} has more than one title key", folderPath, header));
                }
            } else if (lf_readTitleKey(line, title)) {
                continue;
            }
            if (!airline.empty()) {
                if (line.find("atc_parking_codes") != std::string::npos) {
                    return reject(fmt::format("{} {} has more than one ", folderPath, header) +
                                  "atc_parking_codes" + " key");
                }
            } else if (lf_readParkingCodesKey(line, value)) {
                gf_normaliseCommaList(value);
                // A fourth letter X or C is dropped before the look-up: "KLMC" is searched as
                // "KLM". Other values of four characters are looked up unchanged.
                if (value.size() == 4 && (value[3] == 'X' || value[3] == 'C')) {
                    value.resize(3);
                }
                if (!value.empty() && g_icaoAirlines.contains(value)) {
                    airline = value;
                } else if (value == "RFO") {
                    // This code drops the section without a report, unlike the refusals made
                    // through reject.
                    return {};
                } else {
                    // The section is not refused yet: the airline stays empty, so a later parking
                    // codes line or the registration can still supply it.
                    lf_addInvalidAirlineCode(value, pathText, header);
                }
                continue;
            }
            if (!parkingTypes.empty()) {
                if (lf_hasParkingTypesKey(line)) {
                    return reject(
                        fmt::format("{} {} has more than one atc_parking_types key", folderPath, header));
                }
            } else if (lf_readParkingTypesKey(line, value)) {
                gf_normaliseCommaList(value);
                // Upper case makes the later search for CARGO independent of the file's spelling.
                parkingTypes = lf_upperAscii(std::move(value));
                continue;
            }
            if (!registration.empty()) {
                if (lf_hasAtcIdKey(line)) {
                    return reject(fmt::format("{}, {}, has more than one atc_id key", folderPath, header));
                }
            } else if (lf_readAtcIdKey(line, value)) {
                // The title only serves the log messages and is still empty when the atc_id line
                // stands above it. A refused value leaves the registration empty, so a later
                // atc_id line is tried again.
                registration = lf_checkedRegistration(value, title);
                continue;
            }
            // For the model, sim and texture keys the first non-empty value counts; a repeated key
            // is passed over, not refused.
            if (modelName.empty() && lf_readModelKey(line, modelName)) {
                continue;
            }
            if (simName.empty() && lf_readSimKey(line, simName)) {
                continue;
            }
            if (textureName.empty()) {
                static_cast<void>(lf_readTextureKey(line, textureName));
            }
        }
        SectionFileChecks ownChecks;
        // With the file's shared checks, an answer found by an earlier section is used again;
        // without them the local object lives for this section alone.
        SectionFileChecks& files = checks != nullptr ? *checks : ownChecks;
        // The checks run in the order model folder, texture folder, flight model, and the first
        // one missing is the one reported.
        for (const auto& [text, isFolder] : {std::pair{lf_modelFolderText(folderPath, modelName), true},
                                             std::pair{lf_textureFolderText(folderPath, textureName), true},
                                             std::pair{lf_flightModelText(folderPath, simName), false}}) {
            if (!(isFolder ? files.folderExists(text) : files.fileExists(text))) {
                return reject(text + " " + header + " does not exist");
            }
        }
        if (title.empty()) {
            return reject(fmt::format("{} {} misses title", folderPath, header));
        }
        // An excluded title is no error, so it ends the section without a report.
        if (lf_isDontUseTitle(title)) {
            return {};
        }
        // A livery with this airline code keeps the code but loses its registration, so the data
        // base is not asked for it below.
        if (airline == "ZZZ") {
            registration.clear();
        }
        // Without a usable parking code the registration decides through its data base record.
        // When that gives nothing, types of category 2 or 3 are refused and the rest become PVT.
        // With no registration at all, such a PVT livery gets the one found in its title, if there
        // is one.
        if (airline.empty()) {
            const std::int32_t category = gf_aircraftCategory(modelCode);
            const bool airliner = category == 2 || category == 3;
            if (!registration.empty()) {
                if (const std::optional<DbaseRecord> record = gf_dbaseRecordForReg(registration)) {
                    airline = record->airline;
                } else if (airliner) {
                    return reject(fmt::format(
                        "\"{}\" \"{}\" has no airline and its regcode is not in my dbase (very old liv?)",
                        folderPath, header));
                } else {
                    airline = "PVT";
                }
            } else if (airliner) {
                return reject(
                    fmt::format("\"{}\" \"{}\" has no airline and no regcode info", folderPath, header));
            } else {
                airline = "PVT";
                registration = gf_privateRegcodeIn(title);
            }
        }
        const bool cargo = parkingTypes.find("CARGO") != std::string::npos;
        // Stands last because it takes the title for the rest of the rescan: a section refused
        // earlier leaves its title free for another one. The title is copied, as the message below
        // still needs it.
        std::optional<LiveryData> livery = lf_makeLiveryData(folderIndex, std::move(airline), modelCode,
                                                             cargo, title, std::move(registration));
        if (!livery) {
            return reject(fmt::format("{} {} title \"{}\" already exists", folderPath, header, title));
        }
        std::list<LiveryData> result;
        result.push_back(std::move(*livery));
        return result;
    } catch (const std::exception& e) {
        gf_writeLogString(
            fmt::format("exception in lf_procesFltSimSection: {}, file: {}", e.what(), path.string()));
        // Passed on unchanged to lf_searchLiveriesinFile, which logs it once more under its own
        // name.
        throw;
    }
}

std::list<LiveryData> lf_searchLiveriesinFile(std::int32_t folderIndex, const fs::path& path) {
    // Declared first and so destroyed last: the task counts as running until the lines and
    // sections held below are freed, on a return as well as on an exception.
    const WorkerDone done;
    std::list<LiveryData> result;
    try {
        if (!fs::exists(path)) {
            return result;
        }
        const std::string folderPath = lf_folderPathOf(path.string());
        const int encoding = gf_textFileEncoding(path);
        if (encoding == kEncodingCannotOpen) {
            return result;
        }
        // Each worker holds its file's lines: a file far larger than any real one would take gigabytes.
        const std::uintmax_t bytes = fs::file_size(path);
        if (lf_tooLargeForACfg(path, bytes)) {
            return result;
        }
        std::vector<std::string> lines;
        lines.reserve(lf_lineReserve(bytes, 1024));
        if (!lf_readTextFileByEncoding(encoding, path, lines)) {
            return result;
        }
        // A file without any header passes this check and, if its type code is good, ends with an
        // empty list.
        if (!lf_checkFltsimNumbers(lines, path)) {
            return result;
        }
        // The type code holds for all sections of the file, so without one there is no point in
        // cutting them out.
        const std::string modelCode = lf_modelFromAtcModel(path, lines);
        if (modelCode.empty()) {
            return result;
        }
        std::vector<std::string> section;
        section.reserve(48);
        bool inSection = false;
        SectionFileChecks checks;
        // Moves the list nodes over without copying the liveries. The section is cleared for the
        // next one but keeps its reserved room.
        const auto process = [&]() {
            result.splice(result.end(),
                          lf_procesFltSimSection(folderIndex, section, modelCode, path, folderPath, &checks));
            section.clear();
        };
        for (std::string& line : lines) {
            if (!lf_fltsimHeaderNumber(line).empty()) {
                inSection = true;
                // A header directly after another section closes that one first; at the first
                // header, or after a section closed by another bracket line, there is nothing to
                // close.
                if (!section.empty()) {
                    process();
                }
                section.push_back(std::move(line));
            } else if (!line.empty() && line.find('[') < 6) {
                if (inSection) {
                    process();
                    inSection = false;
                }
            } else if (inSection) {
                section.push_back(std::move(line));
            }
        }
        // The last section has no header after it to close it.
        if (inSection) {
            process();
        }
        // Each livery before the first that orders after it: a stable sort, liveries that order equal
        // in the order of their sections; a walk along the list per section would grow with their square.
        result.sort();
        return result;
    } catch (const std::exception& e) {
        gf_writeLogString(
            fmt::format("exception in lf_searchLiveriesinFile {}: {}", path.string(), e.what()));
        throw;
    }
}

}  // namespace orv
