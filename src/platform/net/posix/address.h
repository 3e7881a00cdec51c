#pragma once
// Private to the socket files: the conversion of an endpoint to the system's address type.
#include <netinet/in.h>

#include "platform/net/socket.h"

namespace orv::platform::net {

// The descriptor of a socket (always within int on this platform).
inline int fdOf(const Socket& socket) {
    return static_cast<int>(socket.descriptor());
}

inline sockaddr_in toSockaddr(Ipv4Endpoint endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

}  // namespace orv::platform::net
