#pragma once
// Paths written by Windows programs (the simulator's configuration files, the folder settings) and the rules
// of the Windows file system that the readers of those files rely on.
//
// On Windows these texts are the system's own paths: gf_localPath only makes the (wide) path of the UTF-8
// text, and the system finds names whatever their case. What follows is how they map onto a Linux machine.
//
// Drive letters. "X:\..." names a folder of this machine through the drive map, the text file
// <application-data folder>/Velmora_P3D-drives.txt (read afresh at every mapping; missing: no entries):
/*
    ; a comment (also lines starting with '#'); blank lines are ignored
    D=/srv/windows/d
*/
// A drive without a line of its own is the parent folder of the simulator installation, when
// SIM_INSTALL_PATH names a folder of this machine: with "/opt/sims/Prepar3D v5", D:\AI is /opt/sims/AI and
// C:\ProgramData\Lockheed Martin is /opt/sims/ProgramData/Lockheed Martin. A drive that neither gives names
// nothing: its paths map to the empty path, where nothing exists. So do network paths (\\server\share).
// A path rooted without a drive (\AI) is on drive C. Any other text is a path of this machine as it stands,
// absolute (/home/...) or relative to the working folder.
//
// Separators: a backslash and a slash both separate names, in mapped paths and in the rules that cut paths.
//
// Names: Windows finds a name whatever its letter case, and drops the trailing dots and blanks of a name
// ("model." is the folder model). gf_findEntry gives the entry Windows would open at a path.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orv {

inline constexpr const char* kDriveMapFileName = "Velmora_P3D-drives.txt";

[[nodiscard]] constexpr bool gf_isPathSeparator(char c) {
    return c == '\\' || c == '/';
}
// The position of the last backslash or slash; npos when there is none.
[[nodiscard]] std::size_t gf_lastPathSeparator(std::string_view text);

// The folder a drive letter (either case) stands for; empty when the drive is not mapped.
[[nodiscard]] std::filesystem::path gf_driveRoot(char letter);
// The drive map file in use; tests point it elsewhere (std::nullopt: the default file again).
[[nodiscard]] std::filesystem::path gf_driveMapPath();
void gf_setDriveMapPathForTests(std::optional<std::filesystem::path> path);
// The entries of a drive map text, as "letter=folder" (upper-case letters); the parse of the file.
[[nodiscard]] std::optional<std::filesystem::path> gf_driveRootIn(std::string_view mapText, char letter);

// The path of this machine that a Windows path text names (no file-system access).
[[nodiscard]] std::filesystem::path gf_localPath(std::string_view windowsText);
// `relative` below `base`, as Windows joins paths: a `relative` with a drive or a root stands alone.
[[nodiscard]] std::string gf_joinWindowsPath(std::string_view base, std::string_view relative);

// The entry Windows would find at the path: "." and ".." taken out by name first (as Windows does, before
// it looks at any link), the trailing dots and blanks of every other name dropped, and each name looked up
// ignoring the case of ASCII letters: the exact name when it exists, else the first match in byte order.
// Links are followed. Empty when nothing is there (`ec` clear); empty with `ec` set when a look-up failed
// for another reason (access denied, a link loop). `type`, when given, gets the type of what was found
// (not_found when nothing was).
[[nodiscard]] std::filesystem::path gf_findEntry(const std::filesystem::path& path, std::error_code& ec,
                                                 std::filesystem::file_type* type = nullptr);
// The same, empty when nothing is there; a look-up that failed for another reason throws
// std::filesystem::filesystem_error.
[[nodiscard]] std::filesystem::path gf_findExistingEntry(const std::filesystem::path& path);
// What gf_findEntry finds at a path, for the readers that pass over what they cannot use: `found` is empty
// when nothing is there, and `error` is set when the look-up failed for another reason (a link loop, a
// folder that may not be read, a name too long); `type` is what was found, links followed.
struct FoundEntry {
    std::filesystem::path found;
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    std::error_code error;
};
[[nodiscard]] FoundEntry gf_lookUpEntry(const std::filesystem::path& path);
// The line for an entry whose look-up failed: "<shown> cannot be checked (<reason>), skipped!".
[[nodiscard]] std::string gf_uncheckedEntryLine(std::string_view shown, const std::error_code& error);

// Whether gf_findEntry finds a folder / a regular file; any failure but "nothing there" throws
// std::filesystem::filesystem_error.
[[nodiscard]] bool gf_isWindowsFolder(const std::filesystem::path& path);
[[nodiscard]] bool gf_isWindowsFile(const std::filesystem::path& path);

// One entry of a folder listing: its name, and its type as the listing tells it, links not followed
// (symlink for a link; unknown for anything but a link, a folder or a regular file; none when the listing
// did not tell and the look-up failed).
struct ListedEntry {
    std::string name;
    std::filesystem::file_type type = std::filesystem::file_type::none;
};
// The entries directly in a folder in the order Windows lists them: by name with the case of ASCII letters
// ignored, names equal so in byte order. False, with `ec` set and what was listed so far dropped, when the
// folder cannot be listed.
bool gf_listFolderInWindowsOrder(const std::filesystem::path& folder, std::vector<ListedEntry>& entries,
                                 std::error_code& ec);

// The length Windows gives a path text: its UTF-16 code units (a byte that is no part of UTF-8 counts 1).
[[nodiscard]] std::size_t gf_windowsPathLength(std::string_view utf8);

}  // namespace orv
