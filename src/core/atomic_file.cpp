#include "core/atomic_file.h"

#include <cstdint>
#include <utility>

#include "platform/system/file.h"

namespace orv {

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
    m_file = file.releaseToStream("wb");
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
    const bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    const bool closed = std::fclose(std::exchange(m_file, nullptr)) == 0;
    if (!flushed || !closed) {
        static_cast<void>(platform::removeFile(m_temporary));
        return false;
    }
    if (platform::replaceFile(m_temporary, m_target) != 0) {
        static_cast<void>(platform::removeFile(m_temporary));
        return false;
    }
    return true;
}

void AtomicFile::discard() {
    if (m_file != nullptr) {
        std::fclose(std::exchange(m_file, nullptr));
        static_cast<void>(platform::removeFile(m_temporary));
    }
}

}  // namespace orv
