// The reader of IVAO model-matching packages: the type code from the folder name, the airline from the title.
#include <array>
#include <exception>

#include <fmt/format.h>

#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/random.h"
#include "core/text.h"
#include "core/text_file.h"
#include "core/windows_paths.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/aircraft_types.h"
#include "liveries/cfg_keys.h"
#include "liveries/regcode_map.h"
#include "liveries/scan_reports.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// The limit counts bytes of the std::string, so a character stored in several bytes uses up more
// than one. Twelve still passes and thirteen is refused.
constexpr std::size_t kMaxRegistrationBytes = 12;

// Folder codes that name a variant of a type the data base knows by its first four characters.
constexpr std::array<std::string_view, 9> kCutToFour = {
    "B744F", "T154M", "T154B2", "GLID_SH", "GLID_A13", "GLID_A25", "GLID_KA6", "GLID_KA8", "GLID_L13"};

// Takes one task out of the count of running workers when it goes out of scope, so early returns
// and exceptions are counted like a normal end. Copying is deleted because a second object would
// count the same task twice.
class WorkerDone {
  public:
    WorkerDone() = default;
    WorkerDone(const WorkerDone&) = delete;
    WorkerDone& operator=(const WorkerDone&) = delete;
    ~WorkerDone() { gf_workerDone(); }
};

constexpr char lf_upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool lf_isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool lf_isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds ASCII letters only; bytes outside a to z must match exactly.
bool lf_equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lf_upperAscii(a[i]) != lf_upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool lf_isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The code of the folder IVAO_<code> when the path ends in IVAO_MTL/IVAO_<code>/aircraft.cfg below at least
// one more character (names compared ignoring letter case; the dot of the file name stands for any
// character but a line break, as the package rules have it).
std::optional<std::string> lf_ivaoFolderCode(std::string_view text) {
    // Ruling out line breaks for the whole path here lets the file name test below accept whatever
    // stands at the dot.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t fileAt = gf_lastPathSeparator(text);
    if (fileAt == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view file = text.substr(fileAt + 1);
    constexpr std::string_view kFile = "aircraft.cfg";
    if (file.size() != kFile.size()) {
        return std::nullopt;
    }
    // The sizes are equal by now, so the index fits both texts. "Aircraft_cfg" passes, since the
    // position of the dot is not compared.
    for (std::size_t i = 0; i < kFile.size(); ++i) {
        if (kFile[i] != '.' && lf_upperAscii(file[i]) != lf_upperAscii(kFile[i])) {
            return std::nullopt;
        }
    }
    const std::size_t codeAt = gf_lastPathSeparator(text.substr(0, fileAt));
    if (codeAt == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view folder = text.substr(codeAt + 1, fileAt - codeAt - 1);
    // More than five characters means at least one is left after "IVAO_", so a returned code is
    // never empty and the caller may use back() on it.
    if (folder.size() <= 5 || !lf_equalsNoCase(folder.substr(0, 5), "IVAO_")) {
        return std::nullopt;
    }
    const std::string_view code = folder.substr(5);
    for (const char c : code) {
        if (!lf_isWordChar(c)) {
            return std::nullopt;
        }
    }
    // A separator at position 0 means nothing stands before IVAO_MTL, so
    // "/IVAO_MTL/IVAO_B738/aircraft.cfg" is refused while the same path below "/x" gives "B738".
    const std::size_t packageAt = gf_lastPathSeparator(text.substr(0, codeAt));
    if (packageAt == std::string_view::npos || packageAt == 0 ||
        !lf_equalsNoCase(text.substr(packageAt + 1, codeAt - packageAt - 1), "IVAO_MTL")) {
        return std::nullopt;
    }
    return std::string(code);
}

// The registration of an atc_id value of a package, or empty with the reason in the log.
std::string lf_checkedRegistration(const std::string& value, const std::string& title) {
    // The first item that breaks a rule empties the whole result, even when the others would pass.
    const std::vector<std::string> items = gf_splitCommaList(value);
    for (const std::string& item : items) {
        if (item.empty()) {
            gf_writeLogString(fmt::format(" empty regcode in: {}", gf_logFileText(value)));
            return {};
        }
        if (item.size() > kMaxRegistrationBytes) {
            gf_writeLogString(fmt::format("regcode: {}, has more than 12 chars in title: {}", item.size(),
                                          gf_logFileText(title)));
            return {};
        }
        if (item.find('*') != std::string::npos) {
            gf_writeLogWarning(fmt::format("{} {} wild cards no longer supported, atc_id skipped ",
                                           gf_logFileText(title), gf_logFileText(item)));
            return {};
        }
    }
    // Two or more items that all pass also give an empty result, here without a log line. The
    // caller treats it like a section that has no registration.
    return items.size() == 1 ? items.front() : std::string();
}

}  // namespace

// Reduces the folder code to a type code and passes it to lf_settleModelCode for the final word.
// An empty result makes the reader leave the file unopened.
std::string lf_modelFromIvaoFolder(const fs::path& path) {
    const std::string pathText = path.string();
    std::optional<std::string> code = lf_ivaoFolderCode(pathText);
    if (!code) {
        lf_addInvalidModelCode("  ", pathText);
        return {};
    }
    // Only a lower-case w is cut, so "B738w" becomes "B738" but "B738W" stays. The two cuts
    // exclude each other: "B744F" becomes "B744", while "B744Fw" ends as "B744F".
    if (code->back() == 'w') {
        code->pop_back();
    } else if (std::find(kCutToFour.begin(), kCutToFour.end(), *code) != kCutToFour.end()) {
        code->resize(4);
    }
    return lf_settleModelCode(*code, pathText);
}

// Takes the three word characters that follow the model code and optional blanks. With the code
// "B738", both "B738 ABC x" and "b738ABCD" give "ABC"; the letters keep the case they have in the
// title, and whether the airline exists is for the caller to check.
std::optional<std::string> lf_ivaoTitleAirline(std::string_view title, std::string_view modelCode) {
    if (title.size() < modelCode.size() || !lf_equalsNoCase(title.substr(0, modelCode.size()), modelCode)) {
        return std::nullopt;
    }
    std::size_t at = modelCode.size();
    while (at < title.size() && lf_isBlank(title[at])) {
        ++at;
    }
    // The index never passes the end of the title, so the subtraction cannot wrap, and at least
    // three remaining characters make the next two look-ups valid.
    if (title.size() - at < 3 || !lf_isWordChar(title[at]) || !lf_isWordChar(title[at + 1]) ||
        !lf_isWordChar(title[at + 2])) {
        return std::nullopt;
    }
    if (std::any_of(title.begin() + static_cast<std::ptrdiff_t>(at) + 3, title.end(), lf_isLineBreak)) {
        return std::nullopt;
    }
    return std::string(title.substr(at, 3));
}

// Reads the keys of one section, then checks its files, its title and its airline in that order,
// so the first failing check decides what is reported. Nothing is returned for a refused section.
std::optional<LiveryData> lf_procesIvaoFltSimSection(std::int32_t folderIndex,
                                                     std::vector<std::string>& sectionLines,
                                                     const std::string& modelCode, const fs::path& path,
                                                     const std::string& folderPath,
                                                     SectionFileChecks* checks) {
    lf_dropTrailingLines(sectionLines);
    const std::string header = sectionLines.empty() ? std::string() : sectionLines.front();
    const std::string pathText = path.string();
    // Returns the empty optional so that a caller can report and leave in one statement. Each
    // reason brings its own leading space.
    const auto reject = [&](std::string_view reason) -> std::optional<LiveryData> {
        std::string line = folderPath;
        line += ' ';
        line += header;
        line += reason;
        lf_addIncompleteSection(std::move(line));
        return std::nullopt;
    };
    // The first three texts also serve as marks that their key was seen: once one is filled, a
    // further key of that kind refuses the section. For model, sim and texture the first non-empty
    // value counts and later ones are ignored.
    std::string title;
    std::string parkingTypes;
    std::string registration;
    std::string modelName;
    std::string textureName;
    std::string simName;
    std::string value;
    for (const std::string& line : sectionLines) {
        if (!title.empty()) {
            if (lf_readTitleKey(line, value)) {
                return reject(" has more than one title key");
            }
        } else if (lf_readTitleKey(line, title)) {
            continue;
        }
        if (!parkingTypes.empty()) {
            if (lf_hasParkingTypesKey(line)) {
                return reject(" has more than one atc_parking_types key");
            }
        } else if (lf_readParkingTypesKey(line, value)) {
            gf_normaliseCommaList(value);
            for (char& c : value) {
                c = lf_upperAscii(c);
            }
            parkingTypes = std::move(value);
            continue;
        }
        if (!registration.empty()) {
            if (lf_hasAtcIdKey(line)) {
                lf_addIncompleteSection(
                    fmt::format("{}, {}, has more than one atc_id key", folderPath, header));
                return std::nullopt;
            }
        } else if (lf_readAtcIdKey(line, value)) {
            // The title is only quoted in log lines and is still empty when atc_id stands above
            // it. A refused value leaves the registration empty, so a later atc_id line is read
            // afresh instead of counting as a second key.
            registration = lf_checkedRegistration(value, title);
            continue;
        }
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
    // The reader of a whole file passes one object for all its sections; without one, a fresh
    // object serves this call alone.
    SectionFileChecks ownChecks;
    SectionFileChecks& files = checks != nullptr ? *checks : ownChecks;
    // The first missing path ends the section, so at most one is reported, in the order model,
    // flight model, texture. This comes before the title test: a section that lacks both a folder
    // and a title is reported for the folder.
    for (const auto& [text, isFolder] : {std::pair{lf_modelFolderText(folderPath, modelName), true},
                                         std::pair{lf_flightModelText(folderPath, simName), false},
                                         std::pair{lf_textureFolderText(folderPath, textureName), true}}) {
        if (!(isFolder ? files.folderExists(text) : files.fileExists(text))) {
            lf_addIncompleteSection(text + " " + header + " does not exist");
            return std::nullopt;
        }
    }
    if (title.empty()) {
        return reject(" misses title");
    }
    // Such a section is left out on purpose, so this function adds no report line.
    if (lf_isDontUseTitle(title)) {
        return std::nullopt;
    }
    std::string airline;
    // The title has precedence over the registration. Three characters found there that are no
    // known airline refuse the section, even if the registration could have supplied one; the data
    // base is asked only when the title yields no candidate.
    if (std::optional<std::string> candidate = lf_ivaoTitleAirline(title, modelCode)) {
        if (!gf_isKnownAirline(*candidate)) {
            lf_addInvalidAirlineCode(*candidate, pathText, header);
            return std::nullopt;
        }
        airline = std::move(*candidate);
        // Applies just to a code read from the title; an airline taken from the data base keeps
        // its registration.
        if (airline == "ZZZ") {
            registration.clear();
        }
    } else if (registration.empty()) {
        return reject(" misses airlinecode in title: " + title + ", and no regcode");
    } else if (const std::optional<DbaseRecord> record = gf_dbaseRecordForReg(registration)) {
        airline = record->airline;
    } else {
        return reject(" misses airlinecode in title: " + title + ", and regcode unknown" + registration);
    }
    // The title is passed without a move because the rejection below still quotes it.
    std::optional<LiveryData> livery =
        lf_makeLiveryData(folderIndex, std::move(airline), modelCode, false, title, std::move(registration));
    if (!livery) {
        return reject(" title already exists: " + title);
    }
    return livery;
}

// Runs on a worker thread as the task of one file and touches the scanned list only through its
// result, which the walk merges on its own thread. A file that fails an early check gives an empty
// list.
std::list<LiveryData> lf_searchIvaoLiveriesInFile(std::int32_t folderIndex, const fs::path& path) {
    // Declared first so that it is destroyed after the other locals, once the work on the file is
    // over.
    const WorkerDone done;
    std::list<LiveryData> result;
    const std::string modelCode = lf_modelFromIvaoFolder(path);
    if (modelCode.empty()) {
        return result;
    }
    const std::string folderPath = lf_folderPathOf(path.string());
    const int encoding = gf_textFileEncoding(path);
    if (encoding == kEncodingCannotOpen) {
        gf_writeLogWarning(fmt::format("no character set found for {}", path.string()));
        return result;
    }
    // This overload throws on failure. The exception travels through the task's future, and the
    // walk logs it when it collects the result.
    const std::uintmax_t bytes = fs::file_size(path);
    if (lf_tooLargeForACfg(path, bytes)) {
        return result;
    }
    std::vector<std::string> lines;
    lines.reserve(lf_lineReserve(bytes, 1024));
    if (!lf_readTextFileByEncoding(encoding, path, lines) || !lf_checkFltsimNumbers(lines, path)) {
        return result;
    }
    std::vector<std::string> section;
    section.reserve(48);
    bool inSection = false;
    SectionFileChecks checks;
    // Clearing the lines, whether the section gave a livery or not, keeps them out of the next
    // section and lets the buffer be reused.
    const auto process = [&]() {
        if (std::optional<LiveryData> livery =
                lf_procesIvaoFltSimSection(folderIndex, section, modelCode, path, folderPath, &checks)) {
            result.push_back(std::move(*livery));
        }
        section.clear();
    };
    for (std::string& line : lines) {
        if (!lf_fltsimHeaderNumber(line).empty()) {
            inSection = true;
            // Lines are left here only when the previous section ran straight into this header;
            // one closed by another kind of header has been processed and cleared already.
            if (!section.empty()) {
                process();
            }
            // The header goes in as the first line, where the section's processing looks for the
            // text it quotes in reports.
            section.push_back(std::move(line));
        } else if (line.find('[') != std::string::npos) {
            // A bracket anywhere in the line closes the section, and what follows is passed over
            // until the next fltsim header.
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
    return result;
}

}  // namespace orv
