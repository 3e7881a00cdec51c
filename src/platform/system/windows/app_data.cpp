#include "platform/system/app_data.h"

#include <windows.h>

#include <shlobj.h>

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
    // The roaming application-data folder of the user (%APPDATA%), as a wide path: a user name outside the
    // ANSI code page is kept as it is.
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return {};
    }
    return std::filesystem::path(folder);
}

void setAppDataFolderForTests(std::optional<std::filesystem::path> folder) {
    const std::lock_guard lock(g_overrideMutex);
    g_override = std::move(folder);
}

unsigned long processId() {
    return GetCurrentProcessId();
}

}  // namespace orv::platform
