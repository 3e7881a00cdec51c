// The parts of the files that are the same on every system.
#include "platform/system/file.h"

#include <utility>

namespace orv::platform {

File::~File() {
    close();
}

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNone)),
      m_error(other.m_error),
      m_size(std::exchange(other.m_size, 0)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, kNone);
        m_error = other.m_error;
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

}  // namespace orv::platform
