#pragma once
// Private to the app-data files: the system's own folder, below the tests' override.
#include <filesystem>

namespace orv::platform {

// An empty path when the system gives no folder.
[[nodiscard]] std::filesystem::path systemAppDataFolder();

}  // namespace orv::platform
