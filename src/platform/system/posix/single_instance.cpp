/*
 * Holds a per-user lock by keeping a file open under flock(). Candidate files are tried in order:
 * one that cannot be opened or locked adds a line to the failure text and the next is tried, while
 * one locked elsewhere ends the search.
 */
#include "platform/system/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/system/app_data.h"

namespace orv::platform {

std::vector<std::filesystem::path> defaultSingleInstanceLockFiles(std::string_view lockName) {
    const std::string name = fmt::format("{}-{}.lock", lockName, getuid());
    std::vector<std::filesystem::path> files;
    // A variable set to an empty text counts as unset; it would otherwise give a path relative to
    // the working directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        files.emplace_back(std::filesystem::path(runtime) / name);
    }
    if (const std::filesystem::path appData = appDataFolder(); !appData.empty()) {
        files.emplace_back(appData / name);
    }
    return files;
}

SingleInstance::SingleInstance() : m_candidates(defaultSingleInstanceLockFiles()) {}

SingleInstance::SingleInstance(std::string_view name) : m_candidates(defaultSingleInstanceLockFiles(name)) {}

SingleInstance::SingleInstance(std::vector<std::filesystem::path> candidates)
    : m_candidates(std::move(candidates)) {}

SingleInstance::~SingleInstance() {
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));  // closing the only descriptor of the open file drops the lock
    }
}

SingleInstance::Result SingleInstance::acquire() {
    // Opening the file again would make a second lock owner, which would conflict with the lock
    // this object already holds.
    if (m_handle >= 0) {
        return Result::acquired;
    }
    m_failure.clear();
    if (m_candidates.empty()) {
        m_failure =
            "no folder of this user for the lock file ($XDG_RUNTIME_DIR, $XDG_CONFIG_HOME and $HOME unset)";
        return Result::failed;
    }
    for (const std::filesystem::path& file : m_candidates) {
        // The application-data folder may not exist yet at the very first start.
        std::error_code ignored;
        // The error can be ignored, since a folder that is still missing makes open() below fail
        // and be recorded.
        std::filesystem::create_directories(file.parent_path(), ignored);
        // No symbolic link is followed; close-on-exec, so that a child process does not keep the lock after
        // this one ends.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_failure += fmt::format("{}: {}\n", file.string(), std::strerror(errno));
            continue;
        }
        int rc = 0;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            m_handle = fd;
            m_held = file;
            return Result::acquired;
        }
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            // Going on to the next file could let two running programs each hold a different lock.
            return Result::heldByAnother;
        }
        m_failure += fmt::format("{}: {}\n", file.string(), std::strerror(error));
    }
    return Result::failed;
}

}  // namespace orv::platform
