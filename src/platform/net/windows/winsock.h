#pragma once
// Private to the Windows socket files: Winsock 2 and the small pieces the three files share.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/socket.h"

namespace orv::platform::net {

inline SOCKET nativeOf(const Socket& socket) {
    return static_cast<SOCKET>(socket.descriptor());
}

inline NativeSocket handleOf(SOCKET socket) {
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<NativeSocket>(socket);
}

inline sockaddr_in toSockaddr(Ipv4Endpoint endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

// The result of a call that gives 0 on success; a failure's code is kept as this thread's last error.
inline bool succeeded(int result) {
    if (result != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

// The events every socket of ours is selected for: the blocking calls wait on them.
inline constexpr long kAllEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

}  // namespace orv::platform::net
