#include "platform/system/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace orv::platform {

std::filesystem::path defaultSingleInstanceLockFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    return folder / fmt::format("Velmora_P3D-{}.lock", getuid());
}

SingleInstance::SingleInstance() : m_lockFile(defaultSingleInstanceLockFile()) {}

SingleInstance::SingleInstance(std::filesystem::path lockFile) : m_lockFile(std::move(lockFile)) {}

SingleInstance::~SingleInstance() {
    if (m_fd >= 0) {
        ::close(m_fd);  // closing the only descriptor of the open file drops the lock
    }
}

bool SingleInstance::acquire() {
    if (m_fd >= 0) {
        return true;
    }
    // No symbolic link is followed (the fallback folder is shared by all users); close-on-exec, so that a
    // child process does not keep the lock after this one ends.
    const int fd = ::open(m_lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return true;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    m_fd = fd;
    return true;
}

}  // namespace orv::platform
