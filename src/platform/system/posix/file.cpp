/*
 * Implements File and the free file functions on Linux descriptors and C streams. The open
 * functions report through their `error` argument and return an empty File on failure, while read,
 * write and releaseToStream leave their error in m_error. A File owns its descriptor until close
 * or releaseToStream gives it up, and the flush functions work on streams and folders apart from
 * it.
 */
#include "platform/system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace orv::platform {

namespace {

int fdOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// A descriptor of the folder ("" is the current one) for its flushes; -1 with errno set.
int openFolder(const std::filesystem::path& folder) {
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

File File::openRead(const std::filesystem::path& path, std::int32_t& error) {
    // O_NONBLOCK: a FIFO at the name does not hold the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return File();
    }
    struct stat status {};
    // The open descriptor is examined, not the path, so the file checked is the one that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &status) != 0) {
        error = errno;
        ::close(fd);
        return File();
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return File();
    }
    // A regular file never blocks; its reads then behave as usual.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) {
        static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    }
    error = 0;
    File file(fd);
    file.m_size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

File File::createTruncate(const std::filesystem::path& path, std::int32_t& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    return fd < 0 ? File() : File(fd);
}

File File::createNew(const std::filesystem::path& path, std::int32_t& error) {
    // O_EXCL makes the check and the creation one step, so two processes creating the same name
    // cannot both succeed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    return fd < 0 ? File() : File(fd);
}

bool File::isExistsError(std::int32_t error) {
    return error == EEXIST;
}

std::ptrdiff_t File::read(std::span<std::byte> buffer) {
    while (true) {
        const ssize_t n = ::read(fdOf(m_handle), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // m_error is not cleared by a later success, so it tells something about this call only
        // when -1 is returned.
        if (n < 0) {
            m_error = errno;
        }
        return n;
    }
}

std::ptrdiff_t File::write(std::span<const std::byte> bytes) {
    while (true) {
        // The loop repeats an interrupted call but does not continue a short write: a caller that
        // passes 100 bytes and gets 60 has to pass the other 40 again.
        const ssize_t n = ::write(fdOf(m_handle), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            m_error = errno;
        }
        return n;
    }
}

void File::close() noexcept {
    if (m_handle != kNone) {
        ::close(fdOf(std::exchange(m_handle, kNone)));
    }
}

std::FILE* File::releaseToStream(const char* mode) {
    if (m_handle == kNone) {
        return nullptr;
    }
    // fdopen does not truncate, even for "w": the stream goes on at the descriptor's current
    // position. When it fails, the descriptor still belongs to this object and has to be closed
    // here.
    std::FILE* stream = ::fdopen(fdOf(m_handle), mode);
    if (stream == nullptr) {
        m_error = errno;
        close();
        return nullptr;
    }
    m_handle = kNone;  // the stream owns the descriptor now
    return stream;
}

std::FILE* openFileStream(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool flushStreamToDisk(std::FILE* stream) {
    // The order matters, since fsync reaches only what has left the stream's buffer. ferror
    // catches a write that failed earlier, when fflush may have nothing left to report.
    return std::fflush(stream) == 0 && std::ferror(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

bool flushFolderToDisk(const std::filesystem::path& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

bool flushWrittenFilesToDisk(std::span<const std::filesystem::path> folders,
                             std::span<const std::filesystem::path> /*files*/) {
    // One flush of each file system takes all of its files together.
    bool flushed = true;
    for (const std::filesystem::path& folder : folders) {
        const int fd = openFolder(folder);
        if (fd < 0) {
            flushed = errno == ENOENT && flushed;
            continue;
        }
        // The call stands before && so that this folder is still flushed after an earlier one
        // failed.
        flushed = ::syncfs(fd) == 0 && flushed;
        ::close(fd);
    }
    return flushed;
}

std::FILE* openFullDiskStreamForTests() {
    cookie_io_functions_t functions{};
    functions.write = [](void* /*cookie*/, const char* /*data*/, std::size_t /*size*/) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    return ::fopencookie(nullptr, "wb", functions);
}

std::int32_t removeFile(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::int32_t replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename works within one file system; across two it fails with EXDEV and `to` stays as it
    // was.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

const std::error_category& fileErrorCategory() {
    return std::generic_category();
}

std::string fileErrorText(std::int32_t error) {
    return std::to_string(error);
}

}  // namespace orv::platform
