/*
 * Maps the Linux socket calls onto the program's own interface, with failures numbered as in
 * Winsock. A failure that is reported has its errno translated through a table and kept per
 * thread, where lastError() finds it. The descriptor is held in an atomic: shutdown() only reads
 * it, while close() and the moves swap it for kNoSocket, so one descriptor has one owner.
 * Addresses are in host byte order on the caller's side and are converted next to the system
 * calls.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <cerrno>
#include <utility>

namespace orv::platform::net {

namespace {

// A success does not reset this, so it means something only right after a call that reported
// failure.
thread_local int t_lastError = 0;

struct ErrnoCode {
    int errnoValue;
    int code;
};

// The socket library numbers its errors 10000 + the BSD value, which Linux numbers differently. A send on a
// connection that the peer closed is a reset there.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EAGAIN, 10035},          {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},  {EPIPE, 10054},
};

}  // namespace

int startup(int major, int minor) {
    // Only version 2.x exists on the real platform; anything else is "version out of range".
    return major == 2 && minor >= 0 ? 0 : 10092;
}

void cleanup() {}

int lastError() {
    return t_lastError;
}

// Must run straight after the failing call, before anything else can change errno.
void setLastErrorFromErrno() {
    t_lastError = errorCodeOfErrno(errno);
}

void setLastError(int code) {
    t_lastError = code;
}

// The first match wins. EADDRINUSE gives 10048, while ENOMEM is not in the table and comes back as
// the plain errno value.
int errorCodeOfErrno(int errnoValue) {
    for (const auto& entry : kErrnoCodes) {
        if (entry.errnoValue == errnoValue) {
            return entry.code;
        }
    }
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
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // An interface may have no address at all, and the list also holds other families, whose
        // structures must not be read as sockaddr_in.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            found = ntohl(ipv4->sin_addr.s_addr) == address;
        }
    }
    ::freeifaddrs(list);
    return found;
}

// Any negative result becomes kNoSocket, the one value valid() tests for.
Socket::Socket(NativeSocket descriptor) noexcept : m_descriptor(descriptor < 0 ? kNoSocket : descriptor) {}

Socket::~Socket() {
    close();
}

Socket::Socket(Socket&& other) noexcept : m_descriptor(other.m_descriptor.exchange(kNoSocket)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the socket it is meant to keep.
    if (this != &other) {
        close();
        m_descriptor.store(other.m_descriptor.exchange(kNoSocket), std::memory_order_release);
    }
    return *this;
}

void Socket::shutdown() noexcept {
    const int fd = static_cast<int>(descriptor());
    if (fd >= 0) {
        // An unconnected UDP socket answers ENOTCONN, yet the blocked receive is woken all the same.
        static_cast<void>(::shutdown(fd, SHUT_RDWR));
    }
}

void Socket::close() noexcept {
    // The swap makes a second close, such as the destructor's after an explicit one, do nothing.
    const int fd = static_cast<int>(m_descriptor.exchange(kNoSocket, std::memory_order_acq_rel));
    if (fd >= 0) {
        static_cast<void>(::close(fd));
    }
}

Ipv4Endpoint Socket::localEndpoint() const noexcept {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    if (::getsockname(static_cast<int>(descriptor()), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET) {
        setLastErrorFromErrno();
        return {};
    }
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

int Socket::waitReadable(std::chrono::milliseconds timeout) const noexcept {
    pollfd entry{static_cast<int>(descriptor()), POLLIN, 0};
    // poll takes a negative time as "wait for ever", so it becomes 0, an immediate check. The
    // upper cap of about 23 days keeps the value within int.
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    const int result = ::poll(&entry, 1, ms > 2'000'000'000 ? 2'000'000'000 : static_cast<int>(ms));
    if (result < 0) {
        setLastErrorFromErrno();
        return -1;
    }
    // A hang-up or socket error also counts as ready; the receive or accept that follows then
    // reports it.
    return result > 0 ? 1 : 0;
}

}  // namespace orv::platform::net
