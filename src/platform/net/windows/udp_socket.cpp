#include "platform/net/udp_socket.h"

#include "platform/net/windows/winsock.h"

#include <mstcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace orv::platform::net {

namespace {

constexpr auto kForever = std::chrono::milliseconds::max();

int chunkOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

UdpSocket UdpSocket::open() {
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) {
        setLastErrorFromErrno();
    } else {
        // Without this, a datagram sent to a port where nobody listens makes the next receive fail with
        // WSAECONNRESET (the ICMP answer), as if this socket had broken.
        BOOL report = FALSE;
        DWORD returned = 0;
        WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof(report), nullptr, 0, &returned, nullptr, nullptr);
    }
    return UdpSocket(handleOf(socket));
}

bool UdpSocket::bind(Ipv4Endpoint local) {
    const sockaddr_in address = toSockaddr(local);
    return succeeded(::bind(nativeOf(*this), reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
}

std::ptrdiff_t UdpSocket::receive(std::span<char> buffer) {
    // Winsock does not tell the length of a datagram that did not fit: each one is taken into room for the
    // largest, so that its whole length is known as on Linux, and as much as fits is handed over.
    thread_local std::vector<char> whole(65536);
    while (true) {
        const int result =
            ::recvfrom(nativeOf(*this), whole.data(), static_cast<int>(whole.size()), 0, nullptr, nullptr);
        if (result >= 0) {
            std::memcpy(buffer.data(), whole.data(),
                        std::min(buffer.size(), static_cast<std::size_t>(result)));
            return result;
        }
        setLastErrorFromErrno();
        if (lastError() != WSAEWOULDBLOCK) {
            return -1;
        }
        if (waitEvents(FD_READ, kForever) < 0) {
            return lastError() == WSAEINTR ? 0 : -1;  // shutdown(): as an empty datagram on Linux
        }
    }
}

bool UdpSocket::sendTo(std::string_view data, Ipv4Endpoint to) {
    const sockaddr_in address = toSockaddr(to);
    while (true) {
        if (::sendto(nativeOf(*this), data.data(), chunkOf(data.size()), 0,
                     reinterpret_cast<const sockaddr*>(&address), sizeof(address)) >= 0) {
            return true;
        }
        setLastErrorFromErrno();
        if (lastError() != WSAEWOULDBLOCK || waitEvents(FD_WRITE, kForever) < 0) {
            return false;
        }
    }
}

}  // namespace orv::platform::net
