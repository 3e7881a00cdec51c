#pragma once
// The user's application-data folder: %APPDATA% on Windows (SHGetFolderPathW), $XDG_CONFIG_HOME, else
// ~/.config, on Linux.
#include <filesystem>
#include <optional>

namespace orv::platform {

// An empty path when the system gives no folder.
std::filesystem::path appDataFolder();
// Tests: another folder in its place (std::nullopt: the system's again). On Windows the only way to move
// it, since the system's folder does not follow the environment.
void setAppDataFolderForTests(std::optional<std::filesystem::path> folder);

// The id of this process.
[[nodiscard]] unsigned long processId();

}  // namespace orv::platform
