#pragma once
// IPv4 TCP sockets: a listening server socket, the passive address it binds to, and a connection.
// Failures return false (or -1, or an invalid socket) and leave their code in lastError().
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/socket.h"

struct addrinfo;

namespace orv::platform::net {

// Where a stream server listens: on every local IPv4 address, or on 127.0.0.1 only (a peer on this PC).
enum class ListenOn : std::uint8_t { allAddresses, loopback };

// The passive address of a port for a stream server.
class PassiveAddress {
  public:
    PassiveAddress() noexcept = default;
    ~PassiveAddress();
    PassiveAddress(const PassiveAddress&) = delete;
    PassiveAddress& operator=(const PassiveAddress&) = delete;

    // Looks the port (a number or a service name) up; 0 on success, else the error code (10109 for a
    // service that is not known, 11001 for a name that is not known).
    [[nodiscard]] int resolve(const std::string& port, ListenOn where = ListenOn::allAddresses);
    void release() noexcept;
    [[nodiscard]] bool resolved() const noexcept { return m_info != nullptr; }
    [[nodiscard]] const addrinfo* info() const noexcept { return m_info; }

  private:
    addrinfo* m_info = nullptr;
};

// A connected stream. Sends never raise SIGPIPE: a closed peer is an error result.
class TcpStream : public Socket {
  public:
    TcpStream() noexcept = default;
    explicit TcpStream(NativeSocket descriptor) noexcept : Socket(descriptor) {}

    // Connects to the endpoint (blocking); an invalid stream when that fails.
    [[nodiscard]] static TcpStream connectTo(Ipv4Endpoint remote);

    bool setNoDelay(bool on);
    // The close that follows ends the connection with a reset instead of an orderly shutdown (a linger of
    // 0 s): the peer's next send fails.
    bool resetOnClose();
    // One send of the data: the number of bytes taken, or -1 on an error.
    [[nodiscard]] std::ptrdiff_t send(std::string_view data);
    // One receive: the number of bytes, 0 when the peer closed (or after shutdown()), -1 on an error.
    [[nodiscard]] std::ptrdiff_t receive(std::span<char> buffer);
};

class TcpListener : public Socket {
  public:
    TcpListener() noexcept = default;

    // A new IPv4 stream socket; an invalid one when the system refuses.
    [[nodiscard]] static TcpListener open();

    bool setBlocking(bool on);
    bool setReuseAddress(bool on);
    bool bind(const PassiveAddress& address);
    bool bind(Ipv4Endpoint local);
    // Listens with the largest backlog the system allows.
    bool listen();
    // Waits for the next connection; an invalid stream on an error, also when shutdown() ends the wait.
    [[nodiscard]] TcpStream accept();

  private:
    explicit TcpListener(NativeSocket descriptor) noexcept : Socket(descriptor) {}
};

}  // namespace orv::platform::net
