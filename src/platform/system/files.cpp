/*
 * Opens regular files for reading and flushes files, folders and whole file systems through
 * descriptors. A ReadFile owns one descriptor, with -1 for none: open fills it, read uses it, a
 * move hands it on and the destructor closes it. The sync functions keep no state and report
 * success or failure without an error code.
 */
#include "platform/system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orv::platform {

ReadFile::~ReadFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ReadFile::ReadFile(ReadFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
    // A move onto itself must not close the descriptor that it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ReadFile ReadFile::open(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    ReadFile file;
    // Opening a pipe for reading waits for a writer unless it is opened without blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ec.assign(errno, std::generic_category());
        return file;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // errno is taken before close, which could overwrite it. Until m_fd is set below, each
        // early return has to close fd itself.
        ec.assign(errno, std::generic_category());
        ::close(fd);
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        ec = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                          : std::errc::invalid_argument);
        ::close(fd);
        return file;
    }
    // A regular file never blocks; reads of it then behave as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    }
    file.m_fd = fd;
    file.m_size = static_cast<std::uintmax_t>(status.st_size);
    return file;
}

std::int64_t ReadFile::read(char* data, std::size_t count, std::error_code& ec) {
    ec.clear();
    while (true) {
        const ssize_t n = ::read(m_fd, data, count);
        if (n >= 0) {
            return n;
        }
        // A signal that interrupts the read before any data came is no failure, so the call is
        // repeated.
        if (errno != EINTR) {
            ec.assign(errno, std::generic_category());
            return -1;
        }
    }
}

bool syncFile(int fd) {
    return ::fsync(fd) == 0;
}

bool syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool syncFileSystem(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A path that does not exist counts as success; a folder that is there but cannot be
        // opened, for example with EACCES, gives false.
        return errno == ENOENT;
    }
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace orv::platform
