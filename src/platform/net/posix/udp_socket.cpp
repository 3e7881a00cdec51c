#include "platform/net/udp_socket.h"

#include <sys/socket.h>

#include <netinet/in.h>

#include "platform/net/posix/address.h"

namespace orv::platform::net {

UdpSocket UdpSocket::open() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        setLastErrorFromErrno();
    }
    return UdpSocket(fd);
}

bool UdpSocket::bind(Ipv4Endpoint local) {
    const sockaddr_in address = toSockaddr(local);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    if (::bind(fdOf(*this), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

std::ptrdiff_t UdpSocket::receive(std::span<char> buffer) {
    // MSG_TRUNC: the result is the datagram's real length, so that an oversized one is recognised.
    const ssize_t result = ::recvfrom(fdOf(*this), buffer.data(), buffer.size(), MSG_TRUNC, nullptr, nullptr);
    if (result < 0) {
        setLastErrorFromErrno();
        return -1;
    }
    return result;
}

bool UdpSocket::sendTo(std::string_view data, Ipv4Endpoint to) {
    const sockaddr_in address = toSockaddr(to);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's address type
    const ssize_t result = ::sendto(fdOf(*this), data.data(), data.size(), MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (result < 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

}  // namespace orv::platform::net
