#include "platform/system/app_data.h"
#include "platform/system/app_data_system.h"

#include <windows.h>

#include <shlobj.h>

namespace orv::platform {

std::filesystem::path systemAppDataFolder() {
    // The roaming application-data folder of the user (%APPDATA%), as a wide path: a user name outside the
    // ANSI code page is kept as it is.
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return {};
    }
    return std::filesystem::path(folder);
}

unsigned long processId() {
    return GetCurrentProcessId();
}

}  // namespace orv::platform
