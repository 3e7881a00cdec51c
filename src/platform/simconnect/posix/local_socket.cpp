/*
 * Decides where the simulator's local socket lies and builds the address for it. A path set by
 * setServerSocketPath goes before the default; setting an empty one brings the default back.
 * Without an application data folder the path is empty, which makeLocalAddress refuses.
 */
#include "platform/simconnect/local_socket.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/system/app_data.h"

namespace orv::platform::simconnect {

namespace {

std::mutex g_pathMutex;  // guards g_pathOverride; taken alone
std::filesystem::path g_pathOverride;

}  // namespace

std::filesystem::path defaultServerSocketPath() {
    const std::filesystem::path appData = platform::appDataFolder();
    if (appData.empty()) {
        return {};
    }
    return appData / "Velmora_P3D" / "SimConnect" / "simconnect.sock";
}

std::filesystem::path serverSocketPath() {
    {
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

// A negative number means no descriptor; the one held before is closed first.
void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

bool makeLocalAddress(const std::filesystem::path& path, LocalAddress& out) {
    const std::string& text = path.native();
    out = LocalAddress{};
    // The path and its terminating NUL must fit; a cut path would name another file.
    if (text.empty() || text.size() >= sizeof out.address.sun_path) {
        return false;
    }
    out.address.sun_family = AF_UNIX;
    std::memcpy(out.address.sun_path, text.c_str(), text.size() + 1);
    // The length counts the NUL but not the unused rest of sun_path: "/a/b" gives the offset plus
    // 5.
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return true;
}

}  // namespace orv::platform::simconnect
