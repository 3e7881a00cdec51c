/*
 * Blocking TCP for IPv4 on top of sockets that stay non-blocking underneath. Send, receive and
 * accept try the Winsock call first, and on WSAEWOULDBLOCK either return the failure
 * (m_nonBlocking) or sleep in waitEvents and try again; connectTo waits with select instead.
 * Failures travel through the thread's last error, so callers test the returned value or valid()
 * and then read lastError(). A listener is opened, bound to a resolved PassiveAddress or an
 * endpoint, set listening, and then accepts streams.
 */
#include "platform/net/tcp_socket.h"

#include "platform/net/windows/winsock.h"

#include <mstcpip.h>

#include <chrono>
#include <climits>

namespace orv::platform::net {

namespace {

constexpr auto kForever = std::chrono::milliseconds::max();

// Serves options whose value is a plain int; SO_LINGER takes a struct and is set directly in
// resetOnClose().
bool setIntOption(SOCKET socket, int level, int name, int value) {
    return succeeded(::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof(value)));
}

// Winsock takes lengths as int, so a larger size is capped: 3000000000 bytes become 2147483647.
// Callers see the cap as a short count.
int chunkOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

PassiveAddress::~PassiveAddress() {
    release();
}

// Returns 0 or getaddrinfo's code, which is not stored as the last error. An earlier result is
// freed first, so the object can be resolved again.
int PassiveAddress::resolve(const std::string& port, ListenOn where) {
    release();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const bool loopback = where == ListenOn::loopback;
    // AI_NUMERICHOST parses the literal address without a name lookup. AI_PASSIVE with a null host
    // yields the wildcard address, which listens on all interfaces.
    hints.ai_flags = loopback ? AI_NUMERICHOST : AI_PASSIVE;
    // getaddrinfo's failures are Winsock codes already (11001 for a name that is not known ...).
    const int result = ::getaddrinfo(loopback ? "127.0.0.1" : nullptr, port.c_str(), &hints, &m_info);
    if (result != 0) {
        // Keeps release() from freeing a list that was never made.
        m_info = nullptr;
        return result;
    }
    return 0;
}

void PassiveAddress::release() noexcept {
    if (m_info != nullptr) {
        ::freeaddrinfo(m_info);
        // Clearing the pointer makes a second release() harmless, as when resolve() and later the
        // destructor both call it.
        m_info = nullptr;
    }
}

// A failure gives back a stream that is not valid, with the reason in lastError().
TcpStream TcpStream::connectTo(Ipv4Endpoint remote) {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        setLastErrorFromErrno();
        return TcpStream();
    }
    TcpStream stream(handleOf(socket));
    if (!stream.valid()) {
        return stream;
    }
    const sockaddr_in address = toSockaddr(remote);
    if (::connect(nativeOf(stream), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        return stream;
    }
    setLastErrorFromErrno();
    // WSAEWOULDBLOCK only means the connect is under way; other codes are final.
    if (lastError() != WSAEWOULDBLOCK) {
        stream.close();
        return stream;
    }
    // Blocking, as the caller expects: the connect completes (or fails) with FD_CONNECT.
    while (true) {
        // select overwrites both sets with its results, so they are filled anew on each pass.
        // Windows reports a failed connect in the third set, not the writable one; without it a
        // refused connect would wait forever.
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(nativeOf(stream), &writable);
        FD_SET(nativeOf(stream), &failed);
        const int ready = ::select(0, nullptr, &writable, &failed, nullptr);
        if (ready < 0) {
            setLastErrorFromErrno();
            stream.close();
            return stream;
        }
        if (FD_ISSET(nativeOf(stream), &failed)) {
            // SO_ERROR holds the reason for the failure and must be read while the socket is still
            // open. If it yields 0, WSAECONNREFUSED stands in, so the caller finds an error code.
            int error = 0;
            int length = sizeof(error);
            ::getsockopt(nativeOf(stream), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            stream.close();
            setLastError(error != 0 ? error : WSAECONNREFUSED);
            return stream;
        }
        if (FD_ISSET(nativeOf(stream), &writable)) {
            return stream;
        }
    }
}

bool TcpStream::setNoDelay(bool on) {
    return setIntOption(nativeOf(*this), IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool TcpStream::resetOnClose() {
    // Linger on with a timeout of zero: closing drops unsent data and sends a reset instead of the
    // normal shutdown.
    const linger abort{1, 0};
    return succeeded(::setsockopt(nativeOf(*this), SOL_SOCKET, SO_LINGER,
                                  reinterpret_cast<const char*>(&abort), sizeof(abort)));
}

// May accept fewer bytes than given; the caller sends the rest from the returned count on.
std::ptrdiff_t TcpStream::send(std::string_view data) {
    while (true) {
        const int result = ::send(nativeOf(*this), data.data(), chunkOf(data.size()), 0);
        if (result >= 0) {
            return result;
        }
        setLastErrorFromErrno();
        // The order matters: Winsock signals FD_WRITE again only after a send has failed with
        // WSAEWOULDBLOCK, so the wait follows a failed attempt. FD_CLOSE wakes the sender when the
        // connection ends, and the next attempt reports the outcome.
        if (lastError() != WSAEWOULDBLOCK || m_nonBlocking || waitEvents(FD_WRITE | FD_CLOSE, kForever) < 0) {
            return -1;
        }
    }
}

std::ptrdiff_t TcpStream::receive(std::span<char> buffer) {
    while (true) {
        const int result = ::recv(nativeOf(*this), buffer.data(), chunkOf(buffer.size()), 0);
        if (result >= 0) {
            return result;
        }
        setLastErrorFromErrno();
        if (lastError() != WSAEWOULDBLOCK || m_nonBlocking) {
            return -1;
        }
        const int waited = waitEvents(FD_READ | FD_CLOSE, kForever);
        if (waited < 0) {
            // Woken by shutdown(): as on Linux, the receive ends as if the peer had closed.
            return lastError() == WSAEINTR ? 0 : -1;
        }
    }
}

TcpListener TcpListener::open() {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        setLastErrorFromErrno();
    }
    // handleOf turns INVALID_SOCKET into kNoSocket, so a failed open is recognised by the
    // listener's handle.
    return TcpListener(handleOf(socket));
}

bool TcpListener::setBlocking(bool on) {
    if (!valid()) {
        setLastError(WSAENOTSOCK);
        return false;
    }
    // The socket itself stays non-blocking (its events are selected); the calls wait or not.
    m_nonBlocking = !on;
    return true;
}

bool TcpListener::setReuseAddress(bool /*on*/) {
    // What the option gives on Linux, a new server on a port whose old connections are still in TIME_WAIT,
    // Windows gives without it; its SO_REUSEADDR would instead let another program take over a port in use.
    if (!valid()) {
        setLastError(WSAENOTSOCK);
        return false;
    }
    return true;
}

bool TcpListener::bind(const PassiveAddress& address) {
    // An unresolved address has no info() to read the sockaddr from.
    if (!address.resolved()) {
        setLastError(WSAEINVAL);
        return false;
    }
    return succeeded(
        ::bind(nativeOf(*this), address.info()->ai_addr, static_cast<int>(address.info()->ai_addrlen)));
}

bool TcpListener::bind(Ipv4Endpoint local) {
    // The endpoint is in host order and toSockaddr swaps it: port 8080 (0x1F90) goes out as bytes
    // 1F 90.
    const sockaddr_in address = toSockaddr(local);
    return succeeded(::bind(nativeOf(*this), reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
}

bool TcpListener::listen() {
    return succeeded(::listen(nativeOf(*this), SOMAXCONN));
}

TcpStream TcpListener::accept() {
    while (true) {
        const SOCKET accepted = ::accept(nativeOf(*this), nullptr, nullptr);
        if (accepted != INVALID_SOCKET) {
            // An accepted socket inherits the listener's event selection; the stream makes its own.
            WSAEventSelect(accepted, nullptr, 0);
            return TcpStream(handleOf(accepted));
        }
        setLastErrorFromErrno();
        // A pending connection can vanish between the event and the accept, so a wake-up leads to
        // another attempt rather than to an assumed success.
        if (lastError() != WSAEWOULDBLOCK || m_nonBlocking || waitEvents(FD_ACCEPT, kForever) < 0) {
            return TcpStream();
        }
    }
}

}  // namespace orv::platform::net
