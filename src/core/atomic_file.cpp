#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orv {

namespace {

int lf_createExclusive(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::string suffix)
    : m_target(std::move(target)), m_temporary(m_target) {
    m_temporary += suffix;
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open() {
    if (m_file != nullptr) {
        return true;
    }
    int fd = lf_createExclusive(m_temporary);
    if (fd < 0 && errno == EEXIST) {
        // unlink removes a link itself, never what it points to; a folder in the way stays and fails below.
        ::unlink(m_temporary.c_str());
        fd = lf_createExclusive(m_temporary);
    }
    if (fd < 0) {
        return false;
    }
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        ::close(fd);
        ::unlink(m_temporary.c_str());
        return false;
    }
    return true;
}

bool AtomicFile::commit() {
    if (m_file == nullptr) {
        return false;
    }
    const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
    if (!flushed || !closed) {
        ::unlink(m_temporary.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(m_temporary, m_target, ec);
    if (ec) {
        ::unlink(m_temporary.c_str());
        return false;
    }
    return true;
}

void AtomicFile::discard() {
    if (m_file != nullptr) {
        std::fclose(std::exchange(m_file, nullptr));
        ::unlink(m_temporary.c_str());
    }
}

}  // namespace orv
