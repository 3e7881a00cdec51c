#pragma once
// The user's application-data folder: $XDG_CONFIG_HOME, else ~/.config.
#include <filesystem>

namespace orv::platform {

// An empty path when neither $XDG_CONFIG_HOME nor $HOME gives a folder.
std::filesystem::path appDataFolder();

}  // namespace orv::platform
