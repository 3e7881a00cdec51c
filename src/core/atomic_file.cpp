#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/system/files.h"

namespace orv {

namespace {

std::mutex g_fullDiskMutex;  // guards g_fullDisk; taken alone
std::function<bool(const std::filesystem::path&)> g_fullDisk;

std::mutex g_deferredMutex;  // guards g_deferredFolders; taken alone
std::vector<std::filesystem::path> g_deferredFolders;

bool lf_flushDeferred(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::lock_guard lock(g_deferredMutex);
    for (const std::filesystem::path& deferred : g_deferredFolders) {
        if (deferred == folder) {
            return true;
        }
    }
    return false;
}

bool lf_onFullDisk(const std::filesystem::path& target) {
    const std::lock_guard lock(g_fullDiskMutex);
    return g_fullDisk && g_fullDisk(target);
}

// The stream of a file on a full disk: it takes nothing.
std::FILE* lf_fullDiskStream() {
    cookie_io_functions_t functions{};
    functions.write = [](void* /*cookie*/, const char* /*data*/, std::size_t /*size*/) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    return ::fopencookie(nullptr, "wb", functions);
}

int lf_createExclusive(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::string suffix, FileFlush flush)
    : m_target(std::move(target)), m_temporary(m_target), m_flush(flush) {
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
    if (lf_onFullDisk(m_target)) {
        ::close(fd);
        m_file = lf_fullDiskStream();
    } else {
        m_file = ::fdopen(fd, "wb");
        if (m_file == nullptr) {
            ::close(fd);
        }
    }
    if (m_file == nullptr) {
        ::unlink(m_temporary.c_str());
        return false;
    }
    return true;
}

bool AtomicFile::commit() {
    if (m_file == nullptr) {
        return false;
    }
    // On the disk before the rename: otherwise a power cut can leave the target renamed but empty. Into a
    // folder of a DeferredFlush that comes later, for all its files at once.
    const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    const bool deferred = m_flush == FileFlush::none || lf_flushDeferred(m_target);
    const int fd = ::fileno(m_file);
    const bool synced = flushed && (deferred || fd < 0 || platform::syncFile(fd));
    const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
    if (!flushed || !synced || !closed) {
        ::unlink(m_temporary.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(m_temporary, m_target, ec);
    if (ec) {
        ::unlink(m_temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder. The file is complete either way, so a folder that
    // cannot be flushed does not undo it.
    if (!deferred) {
        static_cast<void>(platform::syncFolder(m_target.parent_path()));
    }
    return true;
}

void AtomicFile::discard() {
    if (m_file != nullptr) {
        std::fclose(std::exchange(m_file, nullptr));
        ::unlink(m_temporary.c_str());
    }
}

DeferredFlush::DeferredFlush(std::vector<std::filesystem::path> folders) : m_folders(std::move(folders)) {
    const std::lock_guard lock(g_deferredMutex);
    g_deferredFolders.insert(g_deferredFolders.end(), m_folders.begin(), m_folders.end());
}

DeferredFlush::~DeferredFlush() {
    static_cast<void>(flush());
}

bool DeferredFlush::flush() {
    if (!m_active) {
        return true;
    }
    m_active = false;
    {
        const std::lock_guard lock(g_deferredMutex);
        for (const std::filesystem::path& folder : m_folders) {
            const auto it = std::find(g_deferredFolders.begin(), g_deferredFolders.end(), folder);
            if (it != g_deferredFolders.end()) {
                g_deferredFolders.erase(it);
            }
        }
    }
    bool flushed = true;
    for (const std::filesystem::path& folder : m_folders) {
        flushed = platform::syncFileSystem(folder) && flushed;
    }
    return flushed;
}

bool gf_copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    platform::ReadFile in = platform::ReadFile::open(from, ec);
    AtomicFile out(to, ".tmp", FileFlush::toDisk);
    if (!in.isOpen() || !out.open()) {
        return false;
    }
    std::array<char, 65536> buffer{};
    std::int64_t got = 0;
    while ((got = in.read(buffer.data(), buffer.size(), ec)) > 0) {
        const auto count = static_cast<std::size_t>(got);
        if (std::fwrite(buffer.data(), 1, count, out.file()) != count) {
            return false;
        }
    }
    return got == 0 && out.commit();
}

void gf_setFullDiskForTests(std::function<bool(const std::filesystem::path&)> full) {
    const std::lock_guard lock(g_fullDiskMutex);
    g_fullDisk = std::move(full);
}

}  // namespace orv
