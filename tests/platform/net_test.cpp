/*
 * Runs real TCP and UDP sockets on the local machine to check how blocked calls are woken, how a
 * send to a closed peer ends, and which error codes failures give. Ports are left to the system
 * and asked for afterwards, so the tests need no fixed port. Where a call fails, lastError() is
 * read before the next socket call, which could replace it.
 */
#include <array>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/tcp_socket.h"
#include "platform/net/udp_socket.h"
#include "support/wait.h"

namespace orv::platform::net {
namespace {

using namespace std::chrono_literals;

// Port 0 lets the system choose a free port, which localPort() then tells. The steps are EXPECTs
// because a function that returns a value cannot use ASSERT.
TcpListener listeningOnLoopback() {
    TcpListener listener = TcpListener::open();
    EXPECT_TRUE(listener.setBlocking(true));
    EXPECT_TRUE(listener.setReuseAddress(true));
    EXPECT_TRUE(listener.bind(Ipv4Endpoint{kLoopbackAddress, 0}));
    EXPECT_TRUE(listener.listen());
    return listener;
}

TEST(Net, ShutdownWakesABlockedAcceptAndABlockedReceive) {
    TcpListener listener = listeningOnLoopback();
    // The lambda refers to the listener of the test, so the listener must stay alive until the
    // future is done.
    auto accepted = std::async(std::launch::async, [&] { return listener.accept().valid(); });
    UdpSocket udp = UdpSocket::open();
    ASSERT_TRUE(udp.bind({kLoopbackAddress, 0}));
    auto received = std::async(std::launch::async, [&] {
        std::array<char, 16> buffer{};
        return udp.receive(buffer);
    });
    std::this_thread::sleep_for(50ms);  // both now block

    listener.shutdown();
    udp.shutdown();
    // The wait has a limit, so a call that was not woken is reported here. Calling get() at once
    // would block without a word.
    ASSERT_EQ(accepted.wait_for(test::kPatience), std::future_status::ready);
    EXPECT_FALSE(accepted.get());
    ASSERT_EQ(received.wait_for(test::kPatience), std::future_status::ready);
    // A receive woken by shutdown gives 0, not the -1 of a failure.
    EXPECT_EQ(received.get(), 0);
    // The owner closes afterwards.
    listener.close();
    EXPECT_FALSE(listener.valid());
}

TEST(Net, SendToAClosedPeerFailsWithoutASignal) {
    TcpListener listener = listeningOnLoopback();
    TcpStream client = TcpStream::connectTo({kLoopbackAddress, listener.localPort()});
    ASSERT_TRUE(client.valid());
    TcpStream server = listener.accept();
    ASSERT_TRUE(server.valid());
    EXPECT_TRUE(server.setNoDelay(true));
    ASSERT_EQ(client.send("ping\r\n"), 6);
    std::array<char, 16> buffer{};
    ASSERT_EQ(server.receive(buffer), 6);

    server.close();
    std::ptrdiff_t result = 0;
    for (int i = 0; i < 100 && result >= 0; ++i) {  // the first send after the close may still be taken
        // A send can succeed by merely queueing the bytes. The peer's reset arrives later, so the
        // loop tries up to 100 times with 1 ms between.
        result = client.send("more");
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lastError(), kErrorConnectionReset);
}

TEST(Net, FailuresGiveTheProgramsErrorCodes) {
    UdpSocket first = UdpSocket::open();
    ASSERT_TRUE(first.bind({kAnyAddress, 0}));
    UdpSocket second = UdpSocket::open();
    // The first socket still holds the port, so this bind must fail.
    EXPECT_FALSE(second.bind({kAnyAddress, first.localPort()}));
    EXPECT_EQ(lastError(), kErrorAddressInUse);

    // TCP and UDP have separate port spaces. The UDP socket on this number does not listen for
    // TCP, so the connection is refused.
    EXPECT_FALSE(TcpStream::connectTo({kLoopbackAddress, first.localPort()}).valid());
    EXPECT_EQ(lastError(), kErrorConnectionRefused);

    PassiveAddress address;
    EXPECT_EQ(address.resolve("no-such-service-here"), kErrorTypeNotFound);
    EXPECT_FALSE(address.resolved());
    EXPECT_EQ(address.resolve("10747"), 0);
    EXPECT_TRUE(address.resolved());

    // A startup that succeeds is paired with cleanup(); the one below fails and so has none.
    EXPECT_EQ(startup(2, 2), 0);
    cleanup();
    EXPECT_NE(startup(0, 1), 0);  // below every version there is
}

}  // namespace
}  // namespace orv::platform::net
