#include "platform/system/app_data.h"
#include "platform/system/app_data_system.h"

#include <unistd.h>

#include <cstdlib>

namespace orv::platform {

std::filesystem::path systemAppDataFolder() {
    // Only absolute values count, as the XDG rules say; a relative one is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace orv::platform
