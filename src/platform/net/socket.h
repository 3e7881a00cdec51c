#pragma once
// Sockets of the platform stand-in: an owning socket handle, the socket library's start-up and clean-up,
// and the error code of the last failed call in the numbering the program's messages use (10048 for an
// address in use, and so on).
//
// On Linux closing a socket does not wake a thread that is blocked in accept or a receive on it, and the
// descriptor number may be reused at once. So the side that stops calls shutdown(), which wakes the blocked
// call, and the thread that owns the socket closes it.
#include <atomic>
#include <chrono>
#include <cstdint>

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

// The socket library's start-up for version major.minor: 0 on success. Nothing to start on this platform,
// but callers keep the start-up and clean-up balanced as on the real one.
int startup(int major, int minor);
void cleanup();

// The error code of the last failed socket call of this thread.
[[nodiscard]] int lastError();
// Stores the code of errno (as it is now), or the code given, as this thread's last error.
void setLastErrorFromErrno();
void setLastError(int code);
// errno values to the program's error codes; a value without a counterpart is returned unchanged.
[[nodiscard]] int errorCodeOfErrno(int errnoValue);

// An IPv4 address and port, both in host byte order.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};
inline constexpr std::uint32_t kLoopbackAddress = 0x7f000001;  // 127.0.0.1
inline constexpr std::uint32_t kAnyAddress = 0;                // 0.0.0.0

// Owns one socket descriptor; closed when the object ends. Moving hands the descriptor over.
class Socket {
  public:
    Socket() noexcept = default;
    explicit Socket(int descriptor) noexcept : m_descriptor(descriptor) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    [[nodiscard]] bool valid() const noexcept { return descriptor() >= 0; }
    [[nodiscard]] int descriptor() const noexcept { return m_descriptor.load(std::memory_order_acquire); }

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

  private:
    std::atomic<int> m_descriptor{-1};
};

}  // namespace orv::platform::net
