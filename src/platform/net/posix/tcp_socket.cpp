/*
 * Implements TCP over the system calls: looking up the address to listen on, the listener, and the
 * connected stream. A server resolves a PassiveAddress, opens a listener, binds, listens, and then
 * takes one TcpStream from each successful accept(); a client gets its stream from connectTo().
 * The streams and listeners inherit descriptor ownership from Socket, so a failed step leaves
 * nothing to free by hand. Socket call failures go to lastError(), whereas resolve() returns its
 * code directly.
 */
#include "platform/net/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>

#include "platform/net/posix/address.h"

namespace orv::platform::net {

namespace {

// getaddrinfo's failures in the numbering of the program's messages.
int codeOfLookupError(int result) {
    // The lookup has its own error numbers, separate from errno; only EAI_SYSTEM means that errno
    // holds the reason, so it is read before another call can change it.
    switch (result) {
        case EAI_NONAME:
            return kErrorHostNotFound;
        case EAI_SERVICE:
            return kErrorTypeNotFound;
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
        case EAI_FAMILY:
            return 10047;
        case EAI_SOCKTYPE:
            return 10044;
        case EAI_BADFLAGS:
            return kErrorInvalidArgument;
        case EAI_MEMORY:
            return 8;
        case EAI_SYSTEM:
            return errorCodeOfErrno(errno);
        default:
            return kErrorHostNotFound;
    }
}

bool setIntOption(int fd, int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof(value)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

}  // namespace

PassiveAddress::~PassiveAddress() {
    release();
}

int PassiveAddress::resolve(const std::string& port, ListenOn where) {
    // Frees the result of an earlier lookup, which getaddrinfo would otherwise overwrite and leak.
    release();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const bool loopback = where == ListenOn::loopback;
    hints.ai_flags = loopback ? AI_NUMERICHOST : AI_PASSIVE;
    const int result = ::getaddrinfo(loopback ? "127.0.0.1" : nullptr, port.c_str(), &hints, &m_info);
    if (result != 0) {
        // After a failure the pointer's content is not defined; null keeps resolved() false and
        // stops release() from freeing it.
        m_info = nullptr;
        return codeOfLookupError(result);
    }
    return 0;
}

void PassiveAddress::release() noexcept {
    if (m_info != nullptr) {
        ::freeaddrinfo(m_info);
        m_info = nullptr;
    }
}

TcpStream TcpStream::connectTo(Ipv4Endpoint remote) {
    TcpStream stream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!stream.valid()) {
        setLastErrorFromErrno();
        return stream;
    }
    const sockaddr_in address = toSockaddr(remote);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    if (::connect(fdOf(stream), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // The code is saved before close(), which may change errno.
        setLastErrorFromErrno();
        stream.close();
    }
    return stream;
}

bool TcpStream::setNoDelay(bool on) {
    return setIntOption(fdOf(*this), IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool TcpStream::resetOnClose() {
    // The fields are l_onoff = 1 and l_linger = 0. Data not yet sent is discarded at the close, so
    // this is not for a connection whose last bytes must arrive.
    const linger abort{1, 0};
    if (::setsockopt(fdOf(*this), SOL_SOCKET, SO_LINGER, &abort, sizeof(abort)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

// The system may take only part of the data: if 600 of 1000 bytes are taken, the result is 600 and
// the caller has to send the other 400.
std::ptrdiff_t TcpStream::send(std::string_view data) {
    const ssize_t result = ::send(fdOf(*this), data.data(), data.size(), MSG_NOSIGNAL);
    if (result < 0) {
        setLastErrorFromErrno();
        return -1;
    }
    return result;
}

// An empty buffer can also give 0, so callers need room in it to read 0 as the end of the stream.
std::ptrdiff_t TcpStream::receive(std::span<char> buffer) {
    const ssize_t result = ::recv(fdOf(*this), buffer.data(), buffer.size(), 0);
    if (result < 0) {
        setLastErrorFromErrno();
        return -1;
    }
    return result;
}

TcpListener TcpListener::open() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        setLastErrorFromErrno();
    }
    // A failed open passes -1 on, which makes the listener invalid; the code is already stored.
    return TcpListener(fd);
}

bool TcpListener::setBlocking(bool on) {
    const int flags = ::fcntl(fdOf(*this), F_GETFL);
    if (flags < 0) {
        setLastErrorFromErrno();
        return false;
    }
    // Only O_NONBLOCK is changed; the other status flags are written back as they were read.
    const int wanted = on ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (::fcntl(fdOf(*this), F_SETFL, wanted) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

// Takes effect only when set before bind(). On Linux it lets a restarted server bind its port
// while old connections are still in TIME_WAIT.
bool TcpListener::setReuseAddress(bool on) {
    return setIntOption(fdOf(*this), SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

bool TcpListener::bind(const PassiveAddress& address) {
    // There is no system call to fail here, so the code is set by hand; going on would dereference
    // a null info().
    if (!address.resolved()) {
        setLastError(kErrorInvalidArgument);
        return false;
    }
    // Uses the first entry of the lookup's list. The system call copies the address, so the
    // PassiveAddress may be released afterwards.
    if (::bind(fdOf(*this), address.info()->ai_addr, address.info()->ai_addrlen) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool TcpListener::bind(Ipv4Endpoint local) {
    const sockaddr_in address = toSockaddr(local);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    if (::bind(fdOf(*this), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool TcpListener::listen() {
    if (::listen(fdOf(*this), SOMAXCONN) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

TcpStream TcpListener::accept() {
    // The peer's address is not kept. The new stream blocks even when the listener does not,
    // because Linux does not hand O_NONBLOCK on; a non-blocking listener with nobody waiting gives
    // 10035.
    const int fd = ::accept4(fdOf(*this), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        setLastErrorFromErrno();
    }
    return TcpStream(fd);
}

}  // namespace orv::platform::net
