// The application-data folder and the tests' override of it, the same on every system.
#include "platform/system/app_data.h"

#include <mutex>
#include <utility>

#include "platform/system/app_data_system.h"

namespace orv::platform {

namespace {

std::mutex g_overrideMutex;  // guards g_override; taken alone
std::optional<std::filesystem::path> g_override;

}  // namespace

std::filesystem::path appDataFolder() {
    {
        const std::lock_guard lock(g_overrideMutex);
        if (g_override) {
            return *g_override;
        }
    }
    return systemAppDataFolder();
}

void setAppDataFolderForTests(std::optional<std::filesystem::path> folder) {
    const std::lock_guard lock(g_overrideMutex);
    g_override = std::move(folder);
}

}  // namespace orv::platform
