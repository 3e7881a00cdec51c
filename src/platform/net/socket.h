#pragma once
// Sockets: an owning socket handle, the socket library's start-up and clean-up, and the error code of the
// last failed call in the numbering of Winsock, which the program's messages use (10048 for an address in
// use, and so on). Winsock 2 on Windows, the BSD sockets on Linux.
//
// Closing a socket does not reliably wake a thread that is blocked in accept or a receive on it, and the
// handle may be reused at once. So the side that stops calls shutdown(), which wakes the blocked call, and
// the thread that owns the socket closes it. On Windows the blocking calls wait on the socket's network
// events and on a stop event of its own, which shutdown() sets.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::platform::net {

inline constexpr int kErrorInterrupted = 10004;
inline constexpr int kErrorBadHandle = 10009;
inline constexpr int kErrorInvalidArgument = 10022;
inline constexpr int kErrorWouldBlock = 10035;
inline constexpr int kErrorNotASocket = 10038;
inline constexpr int kErrorMessageSize = 10040;
inline constexpr int kErrorAddressInUse = 10048;
inline constexpr int kErrorAddressNotAvailable = 10049;
inline constexpr int kErrorConnectionReset = 10054;
inline constexpr int kErrorNotConnected = 10057;
inline constexpr int kErrorConnectionRefused = 10061;
inline constexpr int kErrorTypeNotFound = 10109;
inline constexpr int kErrorHostNotFound = 11001;

// The socket library's start-up for version major.minor: 0 on success, else the error code. Linux has
// nothing to start, but callers keep the start-up and clean-up balanced as on Windows.
int startup(int major, int minor);
void cleanup();

// The error code of the last failed socket call of this thread.
[[nodiscard]] int lastError();
// Stores the code of the system's last error (errno on Linux), or the code given, as this thread's last
// error.
void setLastErrorFromErrno();
void setLastError(int code);
// Linux: errno values to the program's error codes; a value without a counterpart is returned unchanged.
[[nodiscard]] int errorCodeOfErrno(int errnoValue);

// The system's socket handle: a descriptor on Linux, a SOCKET on Windows; -1 for none.
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

// An IPv4 address and port, both in host byte order.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};
inline constexpr std::uint32_t kLoopbackAddress = 0x7f000001;  // 127.0.0.1
inline constexpr std::uint32_t kAnyAddress = 0;                // 0.0.0.0

// A dotted IPv4 address ("a.b.c.d") in host byte order; std::nullopt for any other text.
[[nodiscard]] std::optional<std::uint32_t> parseIpv4(const std::string& text);
// Whether the address is one of this machine's own: the loopback network 127.0.0.0/8 or the address of one
// of its interfaces.
[[nodiscard]] bool isAddressOfThisMachine(std::uint32_t address);

// Owns one socket; closed when the object ends. Moving hands the socket over.
class Socket {
  public:
    Socket() noexcept = default;
    explicit Socket(NativeSocket descriptor) noexcept;
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    [[nodiscard]] bool valid() const noexcept { return descriptor() != kNoSocket; }
    [[nodiscard]] NativeSocket descriptor() const noexcept {
        return m_descriptor.load(std::memory_order_acquire);
    }

    // Any thread: ends both directions, so that a thread blocked in accept or a receive on this socket
    // returns (a receive then gives 0, an accept fails). The socket stays open.
    void shutdown() noexcept;
    // The owning thread only: closes the descriptor and marks the socket invalid.
    void close() noexcept;

    // The local address and port after a bind (the port also when the system chose it for port 0);
    // all 0 when unknown.
    [[nodiscard]] Ipv4Endpoint localEndpoint() const noexcept;
    [[nodiscard]] std::uint16_t localPort() const noexcept { return localEndpoint().port; }
    // Waits until a receive (or an accept) would not block: 1 ready, 0 time out, -1 error.
    [[nodiscard]] int waitReadable(std::chrono::milliseconds timeout) const noexcept;

  protected:
    // Windows: waits until the socket has one of the network events (FD_READ ...) or shutdown() was
    // called: 1 an event, 0 time out, -1 stopped (kErrorInterrupted) or an error.
    [[nodiscard]] int waitEvents(long events, std::chrono::milliseconds timeout) const noexcept;
    // Windows: whether calls give kErrorWouldBlock instead of waiting.
    bool m_nonBlocking = false;

  private:
    void moveFrom(Socket& other) noexcept;

    std::atomic<NativeSocket> m_descriptor{kNoSocket};
    std::intptr_t m_networkEvent = 0;  // Windows: the event of the socket's network events
    std::intptr_t m_stopEvent = 0;     // Windows: set by shutdown()
};

}  // namespace orv::platform::net
