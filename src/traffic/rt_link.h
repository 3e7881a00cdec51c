#pragma once
// The TCP link to RealTraffic when it runs on this PC (and AEROWINX is off): the program is the server,
// RealTraffic connects, answers a version request and then receives the user aircraft's position and, when
// its edition allows, the simulator's time, as short text lines ending in CR LF. A position that cannot be
// sent means RealTraffic has gone: the live traffic leaves the simulator and the next contact waits until
// RealTraffic connects again.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fleet/user_aircraft.h"
#include "platform/net/tcp_socket.h"
#include "traffic/rt_socket.h"

namespace orv {

// One receive on the link takes at most this many bytes (the buffer holds one more, the NUL byte).
inline constexpr std::size_t kRtReceiveSize = 8192;

// The listening socket; invalid when no server is open.
extern RtSocket<platform::net::TcpListener> g_rtServerSocket;
// RealTraffic's accepted connection; invalid when none.
extern RtSocket<platform::net::TcpStream> g_rtClientSocket;
// A connection is established and usable for sending. Set only by waitForClient; cleared by a failed send
// and by lf_closeServer.
extern std::atomic<bool> g_rtClientConnected;

// Opens the listening socket on the port (a number or a service name; PORT_NUMBER's value), on 127.0.0.1
// only: RealTraffic runs on this PC. SysErrorException 0 to 6 when a step fails.
void lf_startServer(const std::string& port);
// Blocks until RealTraffic connects; true when a usable connection was made. False at once while connected
// or without a server; false when lf_closeServer ends the wait.
bool waitForClient();
// One receive on the connection: the text up to its first NUL byte; "" when the peer closed or on an error
// (logged).
std::string lf_receive();
// One send of the whole message. A failure is logged, closes the connection and gives false.
bool sendDataPacket(std::string_view text);
// Reads RealTraffic's version reply: the time exchange and the edition text. An empty reply switches the
// time exchange off; a reply that is not a JSON object, or whose "version" is no string or whose "level" is
// no number, raises the JSON library's exception.
void lf_readRtVersionReply(std::string_view reply);
// The run's first connection: waits for RealTraffic and exchanges the version. A reply that does not come
// whole within the time limit closes that connection, and the wait for RealTraffic begins again. Nothing
// when RealTraffic does not run on this PC.
void lf_connectRealTraffic();
// The user position (Qs121) from g_userAircraft; a failed send counts as the loss of RealTraffic. Without
// a connection (and unless an exit is under way) it waits until RealTraffic connects again.
void gf_sendUserPosition();
// The simulator time (Qs123) in milliseconds since 1970 UTC, when connected and the seconds are above 0.
void gf_sendSimTime(std::int64_t seconds);
// Closes the link: "exit" to RealTraffic when connected, then both sockets closed. Any thread (FinalExit);
// it ends a wait in waitForClient or lf_receive.
void lf_closeServer();

// The link as at program start, without a word to RealTraffic (the restart's reset and tests).
void gf_resetRtLink();

// How long the first connection of a run waits for RealTraffic's version reply before it closes the
// connection and waits for RealTraffic again (10 s); 0 restores it.
void gf_setVersionReplyLimitForTests(std::chrono::milliseconds limit);

// The loss of RealTraffic takes every live aircraft out of the simulator (gf_removeAllLiveAircraft). Tests
// put a function of their own in its place; an empty function restores it.
void gf_setLiveRemovalForTests(std::function<void()> removal);

}  // namespace orv
