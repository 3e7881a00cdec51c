#include "traffic/rt_link.h"

#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/panel_values.h"
#include "core/shell.h"
#include "core/text.h"
#include "core/version.h"
#include "traffic/services.h"
#include "traffic/udp_readers.h"

namespace orv {

RtSocket<platform::net::TcpListener> g_rtServerSocket;
RtSocket<platform::net::TcpStream> g_rtClientSocket;
std::atomic<bool> g_rtClientConnected{false};
// The server's start-up of the socket library is undone once, by the close that follows it: on Windows a
// clean-up without its start-up would end the socket library under the readers' sockets.
std::atomic<bool> g_rtSocketLibraryStarted{false};

namespace {

namespace net = platform::net;

// Guards the steps that must not interleave between the main-loop thread and FinalExit: a new server or
// client put in place (a client only while the server is open) and the closing of both sockets, so that a
// connection accepted just as the link closes is never kept. Taken before a socket's own mutex; nothing is
// logged while it is held.
std::mutex g_rtLinkMutex;

// Written and read by the main-loop thread only: one receive at a time.
std::array<char, kRtReceiveSize + 1> g_rtReceiveBuffer{};

std::mutex g_liveRemovalMutex;  // guards g_liveRemoval only
std::function<void()> g_liveRemoval;

// How long RealTraffic may take to answer the version request, and the slices in which the wait looks
// whether the link is being closed. A peer that connects and says nothing must not hold the run for ever.
constexpr std::chrono::milliseconds kVersionReplyLimit{10000};
constexpr std::chrono::milliseconds kVersionReplySlice{100};
std::atomic<std::int64_t> g_versionReplyLimitMs{kVersionReplyLimit.count()};

struct VersionReply {
    enum class End : std::uint8_t { read, timedOut, closing };
    End end = End::read;
    std::string text;
};

// A reply is whole when it parses; one that breaks off at its end waits for more; one that breaks off
// earlier is read as it is, and its reader says what is wrong with it.
bool lf_replyNeedsMore(const std::string& reply) {
    if (nlohmann::json::accept(reply)) {
        return false;
    }
    try {
        [[maybe_unused]] const nlohmann::json parsed = nlohmann::json::parse(reply);
    } catch (const nlohmann::json::parse_error& e) {
        return e.byte > reply.size();
    }
    return false;
}

// RealTraffic's version reply, read until it is whole, has passed the size of one receive, or RealTraffic
// closed the link; timedOut when the limit passed first, closing when the link is being closed meanwhile.
VersionReply lf_receiveVersionReply() {
    VersionReply reply;
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_versionReplyLimitMs.load());
    for (;;) {
        int ready = -1;
        if (!g_rtClientSocket.use(
                [&](net::TcpStream& client) { ready = client.waitReadable(kVersionReplySlice); })) {
            return reply;  // RealTraffic's connection has gone: what came is the reply
        }
        if (ready == 0) {
            if (g_exiting.load() || !g_rtServerSocket.valid()) {
                reply.end = VersionReply::End::closing;
                return reply;
            }
            if (std::chrono::steady_clock::now() >= limit) {
                reply.end = VersionReply::End::timedOut;
                return reply;
            }
            continue;
        }
        const std::string piece = lf_receive();
        if (piece.empty()) {
            return reply;  // closed, or an error (logged)
        }
        reply.text += piece;
        if (reply.text.size() > kRtReceiveSize || !lf_replyNeedsMore(reply.text)) {
            return reply;
        }
    }
}

// The connection that gave no version reply in time is dropped; RealTraffic may connect again.
void lf_dropClient() {
    const std::lock_guard lock(g_rtLinkMutex);
    g_rtClientSocket.close();
    g_rtClientConnected.store(false);
}

void lf_showWaitingForRealTraffic() {
    gf_showStatus(fmt::format("Waiting for RealTraffic to connect to {} ...", kProductName), true);
}

void lf_setRtConnected(bool on) {
    g_mainWindow.rtConnected.store(on);
    gf_repaintStrip(PanelStrip::connection);
}

void lf_removeLiveTraffic() {
    std::function<void()> removal;
    {
        const std::lock_guard lock(g_liveRemovalMutex);
        removal = g_liveRemoval;
    }
    if (removal) {
        removal();
    } else {
        gf_removeAllLiveAircraft();
    }
}

// Qs121: pitch and bank in 1e-5 radian, true heading in radians, altitude in 1/1000 foot, ground speed in
// 1/1000 knot, latitude and longitude in radians. The fields in small units go as whole numbers: in general
// notation with one significant digit they would tell RealTraffic 36000 ft as 40000 ft; the ground speed
// goes in its shortest exact form.
std::string lf_userPositionMessage(const UserAircraftData& user) {
    return fmt::format("Qs121={:.0f};{:.0f};{:.6f};{:.0f};{};{:.6f};{:.6f}\r\n", user.pitch * 100000.0,
                       user.bank * 100000.0, user.heading, user.altitude * 1000.0, user.groundSpeed * 1000.0,
                       user.lat * kPi / 180.0, user.lon * kPi / 180.0);
}

// Puts the accepted connection in place unless the link was closed while the accept ran.
bool lf_takeClient(net::TcpStream accepted) {
    const std::lock_guard lock(g_rtLinkMutex);
    if (!g_rtServerSocket.valid()) {
        return false;
    }
    g_rtClientSocket.set(std::move(accepted));
    g_rtClientConnected.exchange(true);
    return true;
}

}  // namespace

void lf_startServer(const std::string& port) {
    const int started = net::startup(2, 2);
    if (started != 0) {
        throw SysErrorException(0, fmt::format("WSAStartup failed with error {}", started));
    }
    net::PassiveAddress address;
    g_rtSocketLibraryStarted = true;
    const int resolved = address.resolve(port, net::ListenOn::loopback);
    if (resolved != 0) {
        g_rtSocketLibraryStarted = false;
        net::cleanup();
        throw SysErrorException(1, fmt::format("getaddrinfo failed with error {}", resolved));
    }
    net::TcpListener listener = net::TcpListener::open();
    // Every later failure: the address released, the socket closed, the socket library cleaned up and no
    // server kept.
    const auto fail = [&](int code, const std::string& text) {
        address.release();
        listener.close();
        g_rtSocketLibraryStarted = false;
        net::cleanup();
        g_rtServerSocket.close();
        throw SysErrorException(code, text);
    };
    if (!listener.valid()) {
        fail(2, "socket failed with error " + gf_winsockErrorText(net::lastError()));
    }
    if (!listener.setBlocking(true)) {
        fail(3, "ioctlsocket failed with error " + gf_winsockErrorText(net::lastError()));
    }
    if (!listener.setReuseAddress(true)) {
        fail(4, "setsockopt(SO_REUSEADDR) failed");
    }
    if (!listener.bind(address)) {
        fail(5, "Bind failed at port " + port + " with error " + gf_winsockErrorText(net::lastError()));
    }
    address.release();
    if (!listener.listen()) {
        fail(6, "listen failed with error " + gf_winsockErrorText(net::lastError()));
    }
    const std::lock_guard lock(g_rtLinkMutex);
    g_rtServerSocket.set(std::move(listener));
}

bool waitForClient() {
    if (g_rtClientConnected.load()) {
        return false;
    }
    net::TcpStream accepted;
    // No server, or one closed meanwhile: the accept fails at once, without a log line.
    if (!g_rtServerSocket.use([&](net::TcpListener& server) { accepted = server.accept(); }) ||
        !accepted.valid()) {
        return false;
    }
    if (!accepted.setNoDelay(true)) {
        try {
            throw SysErrorException(7, fmt::format("{} setsockopt failed with error {}", gf_utcClockText(),
                                                   gf_winsockErrorText(net::lastError())));
        } catch (const SysErrorException& e) {
            gf_writeLogString(fmt::format("waitForClient interrupted: {}", e.what()));
        }
        return false;  // the connection is not used: it closes here
    }
    return lf_takeClient(std::move(accepted));
}

std::string lf_receive() {
    std::ptrdiff_t received = -1;
    const std::span<char> room(g_rtReceiveBuffer.data(), kRtReceiveSize);
    if (!g_rtClientSocket.use([&](net::TcpStream& client) { received = client.receive(room); }) ||
        received < 0) {
        gf_writeLogString(fmt::format("receive: {}", gf_winsockErrorText(net::lastError())));
        return {};
    }
    if (received == 0) {
        return {};  // closed by RealTraffic, or woken by the close of the link
    }
    g_rtReceiveBuffer[static_cast<std::size_t>(received)] = '\0';
    return {g_rtReceiveBuffer.data(), std::strlen(g_rtReceiveBuffer.data())};
}

bool sendDataPacket(std::string_view text) {
    std::ptrdiff_t sent = -1;
    // A part sent counts as sent: only an error is a failure.
    if (g_rtClientSocket.use([&](net::TcpStream& client) { sent = client.send(text); }) && sent >= 0) {
        return true;
    }
    gf_writeLogString(
        fmt::format("sendDataPacket to RealTraffic failed: {}", gf_winsockErrorText(net::lastError())));
    g_rtClientConnected.exchange(false);
    g_rtClientSocket.close();
    gf_writeLogString("RealTraffic client socket closed");
    return false;
}

void lf_readRtVersionReply(std::string_view reply) {
    using nlohmann::json;
    if (reply.empty()) {
        gf_showStatus("No RealTraffic version received?", true);
        g_rtTimeExchange.store(false);
        return;
    }
    const json document = json::parse(reply);
    if (!document.is_object()) {
        throw json::type_error::create(
            302, fmt::format("type must be object, but is {}", document.type_name()), &document);
    }
    std::string versionText = "?";
    if (const auto found = document.find("version"); found != document.end() && !found->is_null()) {
        versionText = found->get<std::string>();
    }
    bool timeExchange = true;
    if (const auto found = document.find("level"); found != document.end() && !found->is_null()) {
        // The library would read true as 1; a level is a number only.
        if (!found->is_number()) {
            throw json::type_error::create(
                302, fmt::format("type must be number, but is {}", found->type_name()), &*found);
        }
        timeExchange = *found == 2;
    }
    g_rtTimeExchange.store(timeExchange);
    g_mainWindow.rtEditionText.set(
        fmt::format("RT{} edition: {}", timeExchange ? " prof" : " stnd", versionText));
    gf_repaintStrip(PanelStrip::connection);
}

void lf_connectRealTraffic() {
    if (!g_rtOnThisPc.load()) {
        return;
    }
    lf_showWaitingForRealTraffic();
    gf_resetTrafficReaders();
    while (waitForClient()) {
        static_cast<void>(sendDataPacket("Qs999=version\r\n"));
        const VersionReply reply = lf_receiveVersionReply();
        if (reply.end == VersionReply::End::closing) {
            break;
        }
        if (reply.end == VersionReply::End::timedOut) {
            gf_writeLogWarning(
                fmt::format("RealTraffic gave no version reply within {} s: its connection is closed",
                            static_cast<double>(g_versionReplyLimitMs.load()) / 1000.0));
            lf_dropClient();
            lf_showWaitingForRealTraffic();
            continue;
        }
        lf_readRtVersionReply(reply.text);
        lf_setRtConnected(true);
        g_beforeFirstRtConnection.exchange(false);
        gf_writeLogString("RealTraffic connected");
        break;
    }
    gf_clearStatus();
}

void gf_sendUserPosition() {
    if (!g_rtOnThisPc.load()) {
        return;
    }
    const UserAircraftData user = g_userAircraft;
    if (gf_inNoFlightBox(user.lat, user.lon)) {
        return;
    }
    if (g_rtClientConnected.load()) {
        if (sendDataPacket(lf_userPositionMessage(user))) {
            return;
        }
        // RealTraffic has gone: its traffic leaves the simulator until it is back.
        lf_setRtConnected(false);
        lf_removeLiveTraffic();
        gf_resetTrafficReaders();
        gf_showStatus(
            fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", gf_utcClockText()),
            true);
        return;
    }
    if (g_exitReason.load() != ExitReason::NotYetSet) {
        return;
    }
    // Blocks (no engine tick runs meanwhile) until RealTraffic is back or the link is closed. The
    // version is not asked again, and this call sends no position.
    if (waitForClient()) {
        lf_setRtConnected(true);
        gf_showStatus(fmt::format("{} RealTraffic re-connected", gf_utcClockText()), true);
        gf_clearStatus();
    }
}

void gf_sendSimTime(std::int64_t seconds) {
    // A time so far off that its milliseconds overflow is no time RealTraffic could play; it is not sent.
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
    if (!g_rtClientConnected.load() || seconds <= 0 || seconds > kMaxSeconds) {
        return;
    }
    static_cast<void>(sendDataPacket(fmt::format("Qs123={}\r\n", seconds * 1000)));
}

void lf_closeServer() {
    if (g_rtClientConnected.load()) {
        static_cast<void>(sendDataPacket("exit\r\n"));
    }
    {
        const std::lock_guard lock(g_rtLinkMutex);
        g_rtServerSocket.close();
        g_rtClientSocket.close();
        g_rtClientConnected.exchange(false);
    }
    if (g_rtSocketLibraryStarted.exchange(false)) {
        net::cleanup();
    }
}

void gf_resetRtLink() {
    const std::lock_guard lock(g_rtLinkMutex);
    g_rtServerSocket.close();
    g_rtClientSocket.close();
    g_rtClientConnected.store(false);
}

void gf_setVersionReplyLimitForTests(std::chrono::milliseconds limit) {
    g_versionReplyLimitMs.store(limit.count() > 0 ? limit.count() : kVersionReplyLimit.count());
}

void gf_setLiveRemovalForTests(std::function<void()> removal) {
    const std::lock_guard lock(g_liveRemovalMutex);
    g_liveRemoval = std::move(removal);
}

}  // namespace orv
