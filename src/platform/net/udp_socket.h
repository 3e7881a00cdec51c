#pragma once
// An IPv4 UDP socket. Failures return false (or -1) and leave their code in lastError().
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/net/socket.h"

namespace orv::platform::net {

class UdpSocket : public Socket {
  public:
    UdpSocket() noexcept = default;

    // A new IPv4 UDP socket; an invalid one when the system refuses.
    [[nodiscard]] static UdpSocket open();

    bool bind(Ipv4Endpoint local);
    // Receives one datagram into the buffer, sender not kept. Gives the datagram's whole length, which is
    // larger than the buffer when the datagram did not fit (the rest is lost); 0 for an empty datagram
    // and after shutdown(); -1 on an error.
    [[nodiscard]] std::ptrdiff_t receive(std::span<char> buffer);
    // Sends one datagram; false on an error.
    bool sendTo(std::string_view data, Ipv4Endpoint to);

  private:
    explicit UdpSocket(NativeSocket descriptor) noexcept : Socket(descriptor) {}
};

}  // namespace orv::platform::net
