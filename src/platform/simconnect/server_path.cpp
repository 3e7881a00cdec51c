/*
 * Chooses the path of the file through which the simulator is reached: the override if one is set,
 * otherwise a default whose file name depends on the platform.
 */
#include <mutex>

#include "platform/simconnect/local_socket.h"
#include "platform/system/app_data.h"

namespace orv::platform::simconnect {

namespace {

#ifdef _WIN32
constexpr const char* kServerFileName = "simconnect.address";
#else
constexpr const char* kServerFileName = "simconnect.sock";
#endif

std::mutex g_pathMutex;  // guards g_pathOverride; taken alone
std::filesystem::path g_pathOverride;

}  // namespace

// Empty when there is no application data folder, rather than a path relative to the working
// directory.
std::filesystem::path defaultServerSocketPath() {
    const std::filesystem::path appData = platform::appDataFolder();
    if (appData.empty()) {
        return {};
    }
    return appData / "Velmora_P3D" / "SimConnect" / kServerFileName;
}

std::filesystem::path serverSocketPath() {
    {
        // The lock ends before the default is worked out, so appDataFolder never runs under it.
        std::lock_guard lock(g_pathMutex);
        if (!g_pathOverride.empty()) {
            return g_pathOverride;
        }
    }
    return defaultServerSocketPath();
}

void setServerSocketPath(const std::filesystem::path& path) {
    std::lock_guard lock(g_pathMutex);
    g_pathOverride = path;
}

}  // namespace orv::platform::simconnect
