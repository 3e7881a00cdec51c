#include "platform/system/app_data.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>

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
    // Only absolute values count, as the XDG rules say; a relative one is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

void setAppDataFolderForTests(std::optional<std::filesystem::path> folder) {
    const std::lock_guard lock(g_overrideMutex);
    g_override = std::move(folder);
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace orv::platform
