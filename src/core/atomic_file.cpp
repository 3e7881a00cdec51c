#include "core/atomic_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>

#include "platform/system/file.h"

namespace orv {

namespace {

std::mutex g_fullDiskMutex;  // guards g_fullDisk; taken alone
std::function<bool(const std::filesystem::path&)> g_fullDisk;

std::mutex g_deferredMutex;  // guards g_deferred and the files each of them holds; taken alone
std::vector<DeferredFlush*> g_deferred;

bool lf_onFullDisk(const std::filesystem::path& target) {
    const std::lock_guard lock(g_fullDiskMutex);
    return g_fullDisk && g_fullDisk(target);
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::string suffix, FileFlush flush)
    : m_target(std::move(target)), m_temporary(m_target), m_flush(flush) {
    m_temporary += suffix;
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(StreamMode mode) {
    if (m_file != nullptr) {
        return true;
    }
    std::int32_t error = 0;
    platform::File file = platform::File::createNew(m_temporary, error);
    if (!file.valid() && platform::File::isExistsError(error)) {
        // The removal takes a link itself, never what it points to; a folder in the way stays and fails
        // below.
        static_cast<void>(platform::removeFile(m_temporary));
        file = platform::File::createNew(m_temporary, error);
    }
    if (!file.valid()) {
        return false;
    }
    if (lf_onFullDisk(m_target)) {
        file.close();
        m_file = platform::openFullDiskStreamForTests();
    } else {
        m_file = file.releaseToStream(mode == StreamMode::text ? "w" : "wb");
    }
    if (m_file == nullptr) {
        static_cast<void>(platform::removeFile(m_temporary));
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
    const bool waitForDisk = m_flush == FileFlush::toDisk && !DeferredFlush::takes(m_target);
    const bool flushed = waitForDisk ? platform::flushStreamToDisk(m_file)
                                     : (std::fflush(m_file) == 0 && std::ferror(m_file) == 0);
    const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
    if (!flushed || !closed) {
        static_cast<void>(platform::removeFile(m_temporary));
        return false;
    }
    if (platform::replaceFile(m_temporary, m_target) != 0) {
        static_cast<void>(platform::removeFile(m_temporary));
        return false;
    }
    // The rename itself reaches the disk with the folder. The file is complete either way, so a folder that
    // cannot be flushed does not undo it.
    if (waitForDisk) {
        static_cast<void>(platform::flushFolderToDisk(m_target.parent_path()));
    }
    return true;
}

void AtomicFile::discard() {
    if (m_file != nullptr) {
        std::fclose(std::exchange(m_file, nullptr));
        static_cast<void>(platform::removeFile(m_temporary));
    }
}

DeferredFlush::DeferredFlush(std::vector<std::filesystem::path> folders) : m_folders(std::move(folders)) {
    const std::lock_guard lock(g_deferredMutex);
    g_deferred.push_back(this);
}

DeferredFlush::~DeferredFlush() {
    static_cast<void>(flush());
}

bool DeferredFlush::takes(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::lock_guard lock(g_deferredMutex);
    for (DeferredFlush* deferred : g_deferred) {
        if (std::find(deferred->m_folders.begin(), deferred->m_folders.end(), folder) !=
            deferred->m_folders.end()) {
            deferred->m_files.push_back(target);
            return true;
        }
    }
    return false;
}

bool DeferredFlush::flush() {
    std::vector<std::filesystem::path> files;
    {
        const std::lock_guard lock(g_deferredMutex);
        const auto it = std::find(g_deferred.begin(), g_deferred.end(), this);
        if (it == g_deferred.end()) {
            return true;
        }
        g_deferred.erase(it);
        files = std::move(m_files);
    }
    return platform::flushWrittenFilesToDisk(m_folders, files);
}

bool gf_copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::int32_t error = 0;
    platform::File in = platform::File::openRead(from, error);
    AtomicFile out(to, ".tmp", FileFlush::toDisk);
    if (!in.valid() || !out.open()) {
        return false;
    }
    std::array<std::byte, 65536> buffer{};
    std::ptrdiff_t got = 0;
    while ((got = in.read(buffer)) > 0) {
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
