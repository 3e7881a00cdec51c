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

}  // namespace

File File::openRead(const std::filesystem::path& path, std::int32_t& error) {
    // O_NONBLOCK: a FIFO at the name does not hold the open until a writer comes; a plain file reads as
    // usual with it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return File();
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        error = EISDIR;
        return File();
    }
    error = 0;
    return File(fd);
}

File File::createTruncate(const std::filesystem::path& path, std::int32_t& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    return fd < 0 ? File() : File(fd);
}

File File::createNew(const std::filesystem::path& path, std::int32_t& error) {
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
        if (n < 0) {
            m_error = errno;
        }
        return n;
    }
}

std::ptrdiff_t File::write(std::span<const std::byte> bytes) {
    while (true) {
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
    return std::fflush(stream) == 0 && std::ferror(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

std::int32_t removeFile(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::int32_t replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::int32_t copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? ec.value() : 0;
}

const std::error_category& fileErrorCategory() {
    return std::generic_category();
}

std::string fileErrorText(std::int32_t error) {
    return std::to_string(error);
}

}  // namespace orv::platform
