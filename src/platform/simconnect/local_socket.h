#pragma once
// Where the stand-in simulator listens, and the small socket pieces that its client and server share.
//
// The socket lies at a fixed place below the user's application-data folder:
//     <application-data folder>/Velmora_P3D/SimConnect/simconnect.sock
// The folder is the user's alone (0700) and the socket 0600; the server also checks that every peer runs
// as the same user. A test points the client at a socket of its own with setServerSocketPath.
#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>

namespace orv::platform::simconnect {

// The fixed path; empty when there is no application-data folder.
[[nodiscard]] std::filesystem::path defaultServerSocketPath();
// The path SimConnect_Open connects to: the one set last, else the fixed path.
[[nodiscard]] std::filesystem::path serverSocketPath();
// An empty path returns to the fixed path.
void setServerSocketPath(const std::filesystem::path& path);

// Owns a descriptor; closed when the object ends.
class UniqueFd {
  public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }
    [[nodiscard]] bool valid() const noexcept { return m_fd >= 0; }
    int release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) noexcept;

  private:
    int m_fd = -1;
};

struct LocalAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};
// The socket address of a path; false when the path is empty or too long for a local socket address.
[[nodiscard]] bool makeLocalAddress(const std::filesystem::path& path, LocalAddress& out);

}  // namespace orv::platform::simconnect
