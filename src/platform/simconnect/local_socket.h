#pragma once
// Where the stand-in simulator listens, and the stream connections between it and its client.
//
// Linux: a Unix-domain stream socket at a fixed place below the user's application-data folder,
//     <application-data folder>/Velmora_P3D/SimConnect/simconnect.sock
// The folder is the user's alone (0700) and the socket 0600; the server also checks that every peer runs
// as the same user.
//
// Windows (Wine has no Unix-domain sockets): a TCP connection on 127.0.0.1. The server listens on a port
// the system chooses and writes the port and a key of random digits to the address file at the same place,
//     <application-data folder>\Velmora_P3D\SimConnect\simconnect.address
// in the user's own profile. A client reads the file, connects and sends the key before anything else;
// the server drops a connection whose first bytes are not the key, so only a process that can read the
// user's files reaches the simulator.
//
// Every socket here is non-blocking: a send or receive that cannot go on now says so (wouldBlock), and the
// server waits for its sockets with a LinkPoller. A test points the client at a server of its own with
// setServerSocketPath.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace orv::platform::simconnect {

// The fixed path; empty when there is no application-data folder.
[[nodiscard]] std::filesystem::path defaultServerSocketPath();
// The path SimConnect_Open connects to: the one set last, else the fixed path.
[[nodiscard]] std::filesystem::path serverSocketPath();
// An empty path returns to the fixed path.
void setServerSocketPath(const std::filesystem::path& path);
// Whether a server can listen at the path: not empty, and on Linux short enough for a socket address.
[[nodiscard]] bool usableServerSocketPath(const std::filesystem::path& path);

enum class IoStatus {
    done,        // `bytes` were sent or received
    wouldBlock,  // nothing can be sent or received now
    closed,      // the peer ended the connection (a receive)
    failed,      // the connection failed
    refused,     // a server's connection whose peer did not show the key (Windows)
};
struct IoResult {
    IoStatus status = IoStatus::failed;
    std::size_t bytes = 0;
};

class LinkListener;
class LinkPoller;

// One end of a connection; closed when the object ends. Moving hands the connection over.
class LinkSocket {
  public:
    LinkSocket() noexcept = default;
    ~LinkSocket();
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;
    LinkSocket(LinkSocket&& other) noexcept;
    LinkSocket& operator=(LinkSocket&& other) noexcept;

    [[nodiscard]] bool valid() const noexcept { return m_handle != kNone; }
    // Sends what the socket takes now; never raises a signal.
    [[nodiscard]] IoResult send(std::span<const std::byte> bytes);
    [[nodiscard]] IoResult receive(std::span<std::byte> buffer);
    // Ends both directions (the peer sees the end) and leaves the socket open, so that its number is not
    // handed to another socket while another thread may still use it.
    void shutdown() noexcept;
    void close() noexcept;
    // The size of the system's send buffer (tests make it small to fill a queue quickly).
    void setSendBufferBytes(int bytes);

  private:
    friend class LinkListener;
    friend class LinkPoller;
    friend LinkSocket connectToServer(const std::filesystem::path& path);
    static constexpr std::intptr_t kNone = -1;
    explicit LinkSocket(std::intptr_t handle) noexcept : m_handle(handle) {}
    void moveFrom(LinkSocket& other) noexcept;

    std::intptr_t m_handle = kNone;  // a descriptor on Linux, a SOCKET on Windows
#ifdef _WIN32
    // A server's connection: the key its peer must send first, and how much of it has come.
    std::string m_expectedKey;
    std::size_t m_keyMatched = 0;
#endif
};

// The client's end, connected to the server at the path; invalid when none listens there. Never waits
// longer than a local connection takes.
[[nodiscard]] LinkSocket connectToServer(const std::filesystem::path& path);

struct AcceptResult {
    enum class Status {
        accepted,  // the connection is in the socket
        none,      // no connection waits
        lostPeer,  // the peer gave up before it was taken: only that connection is lost
        refused,   // a peer of another user (Linux), closed at once; `why` says who
        failed,    // the system cannot take connections now (no descriptor left ...); `why` says why
    };
    Status status = Status::none;
    std::string why;
};

// The server's listening end.
class LinkListener {
  public:
    // Makes the folder of the path the user's alone (Linux; a folder of another user, or one that others
    // may write to, is refused rather than changed) and listens there. Throws std::runtime_error when it
    // cannot, also when another server listens there already.
    explicit LinkListener(const std::filesystem::path& path);
    // Removes what it made at the path, unless another server has taken the path since.
    ~LinkListener();
    LinkListener(const LinkListener&) = delete;
    LinkListener& operator=(const LinkListener&) = delete;

    [[nodiscard]] AcceptResult accept(LinkSocket& out);

  private:
    friend class LinkPoller;
    std::filesystem::path m_path;
    LinkSocket m_socket;
#ifdef _WIN32
    std::string m_key;
    std::string m_addressText;  // what the address file holds
#else
    std::uint64_t m_device = 0;  // the socket file made, told apart from a later one at the same path
    std::uint64_t m_inode = 0;
#endif
};

// What a wait looks at: a socket, and whether it waits to send as well.
struct PollEntry {
    const LinkSocket* socket = nullptr;
    bool write = false;
};

// Waits for sockets, and for a wake-up from another thread.
class LinkPoller {
  public:
    // Throws std::runtime_error when the wake-up cannot be made.
    LinkPoller();
    ~LinkPoller();
    LinkPoller(const LinkPoller&) = delete;
    LinkPoller& operator=(const LinkPoller&) = delete;

    // Any thread: ends the current or the next wait.
    void wake() noexcept;
    // Waits up to `wait` until the listener (none: not looked at) has a connection, a socket can be read
    // (or written, when asked), or wake() was called. Returns whether the listener has a connection.
    // Throws std::system_error when the wait itself fails.
    bool wait(const LinkListener* listener, std::span<const PollEntry> sockets,
              std::chrono::nanoseconds wait);

  private:
    struct Entries;  // the system's poll entries, kept to reuse their room

    LinkSocket m_wake;  // Linux: an event descriptor; Windows: a datagram socket that sends to itself
    std::unique_ptr<Entries> m_entries;
};

#ifndef _WIN32
// Linux tests reach the socket with the system's own calls.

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
#endif

}  // namespace orv::platform::simconnect
