#include "platform/net/socket.h"

#include "platform/net/windows/winsock.h"

#include <array>
#include <utility>

namespace orv::platform::net {

namespace {

// Winsock is started once for the whole process as well, so that a socket made before (or without) the
// caller's own startup() works as on Linux; startup() and cleanup() keep their counted pairs on top.
struct ProcessWinsock {
    ProcessWinsock() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~ProcessWinsock() { WSACleanup(); }
    ProcessWinsock(const ProcessWinsock&) = delete;
    ProcessWinsock& operator=(const ProcessWinsock&) = delete;
};
const ProcessWinsock g_processWinsock;

}  // namespace

int startup(int major, int minor) {
    WSADATA data{};
    return WSAStartup(MAKEWORD(major, minor), &data);
}

void cleanup() {
    WSACleanup();
}

namespace {

// Winsock's own last error is the thread's system error, which any later system call (a sleep, a log
// write) may overwrite; the code of our last failed call is kept apart, as on Linux.
thread_local int t_lastError = 0;

}  // namespace

int lastError() {
    return t_lastError;
}

void setLastErrorFromErrno() {
    t_lastError = WSAGetLastError();
}

void setLastError(int code) {
    t_lastError = code;
    WSASetLastError(code);
}

int errorCodeOfErrno(int errnoValue) {
    return errnoValue;
}

std::optional<std::uint32_t> parseIpv4(const std::string& text) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return std::nullopt;
    }
    return ntohl(parsed.s_addr);
}

bool isAddressOfThisMachine(std::uint32_t address) {
    if ((address & 0xff000000U) == (kLoopbackAddress & 0xff000000U)) {
        return true;
    }
    // Only an address of this machine can be bound.
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET) {
        return false;
    }
    const sockaddr_in local = toSockaddr({address, 0});
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
    closesocket(probe);
    return bound;
}

Socket::Socket(NativeSocket descriptor) noexcept : m_descriptor(descriptor) {
    if (descriptor == kNoSocket) {
        return;
    }
    // Every call waits on the socket's network events and on the stop event, so that shutdown() from
    // another thread ends a blocked accept or receive; the socket itself never blocks.
    const WSAEVENT network = WSACreateEvent();
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (network == WSA_INVALID_EVENT || stop == nullptr ||
        WSAEventSelect(static_cast<SOCKET>(descriptor), network, kAllEvents) != 0) {
        setLastErrorFromErrno();
        if (network != WSA_INVALID_EVENT) {
            WSACloseEvent(network);
        }
        if (stop != nullptr) {
            CloseHandle(stop);
        }
        closesocket(static_cast<SOCKET>(descriptor));
        m_descriptor.store(kNoSocket);
        return;
    }
    m_networkEvent = reinterpret_cast<std::intptr_t>(network);
    m_stopEvent = reinterpret_cast<std::intptr_t>(stop);
}

Socket::~Socket() {
    close();
}

void Socket::moveFrom(Socket& other) noexcept {
    m_descriptor.store(other.m_descriptor.exchange(kNoSocket), std::memory_order_release);
    m_networkEvent = std::exchange(other.m_networkEvent, 0);
    m_stopEvent = std::exchange(other.m_stopEvent, 0);
    m_nonBlocking = std::exchange(other.m_nonBlocking, false);
}

Socket::Socket(Socket&& other) noexcept {
    moveFrom(other);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        moveFrom(other);
    }
    return *this;
}

void Socket::shutdown() noexcept {
    const NativeSocket socket = descriptor();
    if (socket == kNoSocket) {
        return;
    }
    // A connected stream tells its peer; a listener or an unconnected datagram socket answers WSAENOTCONN,
    // which does not matter: the stop event wakes the waiting call.
    static_cast<void>(::shutdown(static_cast<SOCKET>(socket), SD_BOTH));
    if (m_stopEvent != 0) {
        SetEvent(reinterpret_cast<HANDLE>(m_stopEvent));
    }
}

void Socket::close() noexcept {
    const NativeSocket socket = m_descriptor.exchange(kNoSocket, std::memory_order_acq_rel);
    if (socket != kNoSocket) {
        static_cast<void>(closesocket(static_cast<SOCKET>(socket)));
    }
    if (m_networkEvent != 0) {
        WSACloseEvent(reinterpret_cast<WSAEVENT>(std::exchange(m_networkEvent, 0)));
    }
    if (m_stopEvent != 0) {
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(m_stopEvent, 0)));
    }
}

Ipv4Endpoint Socket::localEndpoint() const noexcept {
    sockaddr_in address{};
    int length = sizeof(address);
    if (::getsockname(nativeOf(*this), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
        setLastErrorFromErrno();
        return {};
    }
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

int Socket::waitEvents(long events, std::chrono::milliseconds timeout) const noexcept {
    if (m_networkEvent == 0 || m_stopEvent == 0) {
        setLastError(WSAENOTSOCK);
        return -1;
    }
    const std::array<HANDLE, 2> handles{reinterpret_cast<HANDLE>(m_stopEvent),
                                        reinterpret_cast<HANDLE>(m_networkEvent)};
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    const DWORD wait = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    const DWORD result =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                               timeout == std::chrono::milliseconds::max() ? INFINITE : wait);
    if (result == WAIT_OBJECT_0) {
        setLastError(WSAEINTR);
        return -1;
    }
    if (result == WAIT_TIMEOUT) {
        return 0;
    }
    if (result != WAIT_OBJECT_0 + 1) {
        setLastError(static_cast<int>(GetLastError()));
        return -1;
    }
    // Resets the event; the caller tries its call again whatever the event was, so none is lost.
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(nativeOf(*this), reinterpret_cast<WSAEVENT>(m_networkEvent), &happened) != 0) {
        setLastErrorFromErrno();
        return -1;
    }
    static_cast<void>(events);
    return 1;
}

int Socket::waitReadable(std::chrono::milliseconds timeout) const noexcept {
    // A receive that would not block: data waiting, or the peer closed. Asked of the socket itself, since
    // a network event may have been taken by an earlier wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        WSAPOLLFD entry{nativeOf(*this), POLLRDNORM, 0};
        const int ready = WSAPoll(&entry, 1, 0);
        if (ready < 0) {
            setLastErrorFromErrno();
            return -1;
        }
        if (ready > 0) {
            return 1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        const int waited = waitEvents(FD_READ | FD_ACCEPT | FD_CLOSE, left);
        if (waited <= 0) {
            return waited;
        }
    }
}

}  // namespace orv::platform::net
