#pragma once
// Paths and the program's UTF-8 texts. The program keeps every text in UTF-8; Windows names files in UTF-16.
// A path made from a narrow string by the standard library would take the narrow string in the ANSI code
// page on Windows (and a name outside it would be lost), so texts become paths, and paths texts, through
// these two only. On Linux both keep the bytes as they are.
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::platform {

// The path a UTF-8 text names. Windows: a byte that is no part of UTF-8 becomes U+FFFD (such a name does
// not exist), never an exception.
[[nodiscard]] std::filesystem::path pathFromUtf8(std::string_view utf8);
// The UTF-8 text of a path. Windows: a lone surrogate of a name becomes U+FFFD.
[[nodiscard]] std::string utf8FromPath(const std::filesystem::path& path);
// The UTF-8 text of the path's last name (what follows its last separator).
[[nodiscard]] std::string utf8FileName(const std::filesystem::path& path);
// True where file names are the system's Windows names (drive letters, any letter case): on Windows.
[[nodiscard]] bool windowsFileSystem();

}  // namespace orv::platform
