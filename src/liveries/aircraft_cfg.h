#pragma once
// The scan tasks of a livery rescan: one aircraft.cfg or sim.cfg file each, on a worker thread of the folder
// walk. The ordinary reader takes the file's type code from its atc_model line and the airline of each
// [fltsim.N] section from its parking codes; the reader of IVAO model-matching packages takes the type code
// from the folder IVAO_MTL/IVAO_<code> and the airline from the start of each title. Both report what they
// refuse to the scan's report lists (scan_reports.h) and take every title only once per rescan.
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "liveries/livery_cache.h"

namespace orv {

// ---- The ordinary reader

// The task of one file: its liveries in the order of LiveryData::operator<. Takes itself out of
// g_runningWorkers exactly once on every way out. A file-system error or any other exception is logged
// ("exception in lf_searchLiveriesinFile <path>: <text>") and passed on to the task's future; the file's
// liveries are lost with it.
std::list<LiveryData> lf_searchLiveriesinFile(std::int32_t folderIndex, const std::filesystem::path& path);

// Whether the file's section numbers, sorted, are 0, 1, 2 ...; false skips the file (reported in
// g_invalidCfgFiles, or only logged for a number beyond the int32 range). A file without any header is noted
// in g_emptyCfgFiles and passes.
bool lf_checkFltsimNumbers(const std::vector<std::string>& lines, const std::filesystem::path& path);
// The type code of the file from its first atc_model line, repaired by the data base's fixes; empty (and
// reported) when the line is missing or the code unknown.
std::string lf_modelFromAtcModel(const std::filesystem::path& path, const std::vector<std::string>& lines);
// A code as the data base knows it: the code itself, or its fix (with a line in g_codeFixes); empty and
// reported in g_invalidModelCodes otherwise.
std::string lf_settleModelCode(const std::string& code, std::string_view pathText);

// The folder text of a file path: up to, not including, its last separator; empty without one.
std::string lf_folderPathOf(std::string_view pathText);

// ---- One [fltsim.N] section

// What the sections of one file have found of their model folders, texture folders and flight-model files:
// most sections of a file share them, and each costs one look-up per file.
class SectionFileChecks {
  public:
    bool folderExists(const std::string& pathText);
    bool fileExists(const std::string& pathText);

  private:
    std::unordered_map<std::string, bool> m_folders;
    std::unordered_map<std::string, bool> m_files;
};

// The livery of one section (header line first; its trailing blank and comment lines are dropped here), or
// none with the reason in the report lists or the log. An exception is logged
// ("exception in lf_procesFltSimSection: <text>, file: <path>") and passed on.
// `checks` are those of the file's earlier sections (none: this section looks up its files alone).
std::list<LiveryData> lf_procesFltSimSection(std::int32_t folderIndex, std::vector<std::string>& sectionLines,
                                             const std::string& modelCode, const std::filesystem::path& path,
                                             const std::string& folderPath,
                                             SectionFileChecks* checks = nullptr);
// The record when the title is new in this rescan (the title is then taken); none when it was taken before.
std::optional<LiveryData> lf_makeLiveryData(std::int32_t folderIndex, std::string airline, std::string type,
                                            bool cargo, std::string title, std::string registration);

// Drops the trailing empty lines and comment lines of a section.
void lf_dropTrailingLines(std::vector<std::string>& sectionLines);
// The file checks of a section below its folder, in Windows' terms (letter case ignored, "model." is the
// folder model): the folder "model.<name>", the folder "texture.<name>", the file "<name>.air".
std::string lf_modelFolderText(const std::string& folderPath, const std::string& name);
std::string lf_textureFolderText(const std::string& folderPath, const std::string& name);
std::string lf_flightModelText(const std::string& folderPath, const std::string& name);
bool lf_folderExists(const std::string& pathText);
bool lf_fileExists(const std::string& pathText);

// ---- IVAO model-matching packages

// The task of one file below IVAO_MTL or ivao_x-csl: its liveries in the order of their sections. Takes
// itself out of g_runningWorkers exactly once; an exception passes to the future without a log line.
std::list<LiveryData> lf_searchIvaoLiveriesInFile(std::int32_t folderIndex,
                                                  const std::filesystem::path& path);
// The type code from a path ...IVAO_MTL/IVAO_<code>/aircraft.cfg; empty, and reported, for any other path or
// a code the data base does not know.
std::string lf_modelFromIvaoFolder(const std::filesystem::path& path);
std::optional<LiveryData> lf_procesIvaoFltSimSection(
    std::int32_t folderIndex, std::vector<std::string>& sectionLines, const std::string& modelCode,
    const std::filesystem::path& path, const std::string& folderPath, SectionFileChecks* checks = nullptr);
// The airline candidate of an IVAO title: the three word characters after the model code and any blanks at
// its start (letter case of the code ignored); none when the title does not start so.
std::optional<std::string> lf_ivaoTitleAirline(std::string_view title, std::string_view modelCode);

// A configuration file larger than this is no aircraft.cfg: it is skipped, with a log line naming it.
inline constexpr std::uintmax_t kMaxAircraftCfgBytes = 16U * 1024U * 1024U;
// Whether the file of `bytes` bytes is larger than that; logs "<path> skipped: larger than 16 MiB (<n>
// bytes)".
bool lf_tooLargeForACfg(const std::filesystem::path& path, std::uintmax_t bytes);

// The room reserved for the lines of a file of `bytes` bytes: bytes + `extra`, but never so much that a huge
// file makes the reservation itself fail; the vector grows past it when it must.
std::size_t lf_lineReserve(std::uintmax_t bytes, std::size_t extra);

}  // namespace orv
