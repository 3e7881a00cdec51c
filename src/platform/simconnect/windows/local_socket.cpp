#include "platform/simconnect/local_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/system/file.h"
#include "platform/system/win_error.h"

namespace orv::platform::simconnect {

namespace {

// Two hex digits for each of the 16 random bytes lf_newKey draws. Writer, reader and the check in
// receive share this length, so they must change together.
constexpr std::size_t kKeyDigits = 32;
// Far above what lf_addressText writes: a five-digit port, a space, 32 digits and a newline make
// 39 bytes.
constexpr std::size_t kMaxAddressFileBytes = 256;
// How long a client waits for the connection on 127.0.0.1 to complete. Windows answers a port where
// nobody listens only after its retries, which take about two seconds.
constexpr int kConnectWaitMs = 3000;

// Winsock, started once for the process on first use (never from DllMain, where it must not be started,
// when this code lies in the stand-in SimConnect.dll); it stays up until the process ends.
bool lf_winsock() {
    // A function-local static is initialised once even when several threads arrive together. A
    // failed start is remembered too, so later calls return false without trying again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET lf_socket(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

std::intptr_t lf_handle(SOCKET socket) {
    // INVALID_SOCKET is an unsigned all-ones value, so it is mapped by name to -1 rather than left
    // to the cast.
    return socket == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(socket);
}

// Gives the system's message with the number behind it, so that a bind on a taken port ends in
// "(10048)". The code is passed in because a later Winsock call could replace the last error.
std::string lf_errorText(int code) {
    return fmt::format("{} ({})", platform::windowsErrorCategory().message(code), code);
}

// Never returns, so code behind a check that ends here may rely on what was checked.
[[noreturn]] void lf_fail(const std::string& what) {
    throw std::runtime_error(what);
}

bool lf_setNonBlocking(SOCKET socket) {
    u_long nonBlocking = 1;
    return ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) == 0;
}

// A non-blocking socket of the kind, not handed to child processes.
SOCKET lf_newSocket(int type, int protocol) {
    if (!lf_winsock()) {
        return INVALID_SOCKET;
    }
    const SOCKET socket = WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // A socket that stayed blocking could hang send, receive or accept, so it is closed and
    // reported like one that was never created.
    if (socket != INVALID_SOCKET && !lf_setNonBlocking(socket)) {
        closesocket(socket);
        return INVALID_SOCKET;
    }
    return socket;
}

// Port and address go in network byte order. Port 0 asks bind to choose a free port, which
// lf_localPort then reads back. Binding to the loopback address keeps other machines from reaching
// the socket.
sockaddr_in lf_loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Works once the socket is bound. It returns 0 on failure, a port that lf_readAddress does not
// accept.
std::uint16_t lf_localPort(SOCKET socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// Small writes of the link (a frame's few commands) go out at once instead of waiting for the peer's
// acknowledgement of the last ones.
void lf_noDelay(SOCKET socket) {
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// Winsock takes lengths as int. A larger buffer is cut to INT_MAX bytes instead of turning
// negative, and the caller sees the shorter count in the result.
int lf_chunk(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

std::string lf_newKey() {
    unsigned char random[kKeyDigits / 2];
    // The key comes from the system's cryptographic generator; without it the listener is not
    // built at all, rather than given a weaker key.
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        lf_fail("cannot make the key of the address file");
    }
    std::string key;
    for (const unsigned char byte : random) {
        // Two digits with a leading zero, so byte 10 becomes "0a" and the key has 32 digits
        // whatever the bytes are.
        key += fmt::format("{:02x}", byte);
    }
    return key;
}

struct ServerAddress {
    std::uint16_t port = 0;
    std::string key;
};

// The address file: the port and the key on one line, "port key".
std::string lf_addressText(const ServerAddress& address) {
    return fmt::format("{} {}\n", address.port, address.key);
}

// Returns the file's bytes, or nothing if it cannot be opened or read. At most 257 bytes are read:
// a result longer than kMaxAddressFileBytes tells the caller that the file is too big, without
// loading the rest.
std::optional<std::string> lf_readSmallFile(const std::filesystem::path& path) {
    std::int32_t error = 0;
    platform::File file = platform::File::openRead(path, error);
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string text(kMaxAddressFileBytes + 1, '\0');
    std::size_t size = 0;
    // One read may deliver less than asked, so reading goes on until the buffer is full or a read
    // returns 0 at the end of the file.
    while (size < text.size()) {
        const std::ptrdiff_t got =
            file.read(std::as_writable_bytes(std::span(text.data() + size, text.size() - size)));
        if (got <= 0) {
            if (got < 0) {
                return std::nullopt;
            }
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return text;
}

// Accepts "port key" with optional line ends behind it. A missing, oversized or malformed file
// gives nothing, which callers treat as no server being known.
std::optional<ServerAddress> lf_readAddress(const std::filesystem::path& path) {
    const std::optional<std::string> text = lf_readSmallFile(path);
    if (!text || text->size() > kMaxAddressFileBytes) {
        return std::nullopt;
    }
    ServerAddress address;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [afterPort, error] = std::from_chars(begin, end, address.port);
    // from_chars reports a number that does not fit 16 bits, such as 70000, as an error. The test
    // against end comes before the dereference, since a file holding just a port leaves afterPort
    // at the end of the text.
    if (error != std::errc() || address.port == 0 || afterPort == end || *afterPort != ' ') {
        return std::nullopt;
    }
    address.key.assign(afterPort + 1, end);
    while (!address.key.empty() && (address.key.back() == '\n' || address.key.back() == '\r')) {
        address.key.pop_back();
    }
    // Only the length is checked here; whether the key is right is decided by the server in
    // receive.
    if (address.key.size() != kKeyDigits) {
        return std::nullopt;
    }
    return address;
}

// Connects a fresh socket to the port on 127.0.0.1, waiting at most kConnectWaitMs.
SOCKET lf_connectLoopback(std::uint16_t port) {
    const SOCKET socket = lf_newSocket(SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    const sockaddr_in address = lf_loopback(port);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // On a non-blocking socket WSAEWOULDBLOCK means that the connection is under way. Any
        // other error is final.
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            closesocket(socket);
            return INVALID_SOCKET;
        }
        WSAPOLLFD entry{socket, POLLWRNORM, 0};
        int error = 0;
        int length = sizeof error;
        // A timeout makes WSAPoll return 0. A socket that is ready may still have failed to
        // connect, so both the poll flags and SO_ERROR must be clear before it counts as
        // connected.
        if (WSAPoll(&entry, 1, kConnectWaitMs) != 1 || (entry.revents & (POLLERR | POLLHUP)) != 0 ||
            getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
            error != 0) {
            closesocket(socket);
            return INVALID_SOCKET;
        }
    }
    lf_noDelay(socket);
    return socket;
}

}  // namespace

bool usableServerSocketPath(const std::filesystem::path& path) {
    return !path.empty();
}

// ---- LinkSocket

LinkSocket::~LinkSocket() {
    close();
}

// Takes the handle and leaves kNone behind, so only one object closes it. The key and the count of
// matched digits move along, so a connection whose key has arrived in part carries on where it
// was. The caller must have closed its own handle first.
void LinkSocket::moveFrom(LinkSocket& other) noexcept {
    m_handle = std::exchange(other.m_handle, kNone);
    m_expectedKey = std::move(other.m_expectedKey);
    m_keyMatched = std::exchange(other.m_keyMatched, 0);
}

LinkSocket::LinkSocket(LinkSocket&& other) noexcept {
    moveFrom(other);
}

LinkSocket& LinkSocket::operator=(LinkSocket&& other) noexcept {
    // Without this test, assigning a socket to itself would close its own connection.
    if (this != &other) {
        close();
        moveFrom(other);
    }
    return *this;
}

// May take fewer bytes than offered; the result's count says how many, and the caller must send
// the rest later. wouldBlock means that the system's buffer is full and nothing was taken.
IoResult LinkSocket::send(std::span<const std::byte> bytes) {
    const int sent =
        ::send(lf_socket(m_handle), reinterpret_cast<const char*>(bytes.data()), lf_chunk(bytes.size()), 0);
    if (sent >= 0) {
        return {IoStatus::done, static_cast<std::size_t>(sent)};
    }
    return {WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::wouldBlock : IoStatus::failed, 0};
}

IoResult LinkSocket::receive(std::span<std::byte> buffer) {
    // A server's connection shows the key first; nothing of it reaches the reader.
    while (m_keyMatched < m_expectedKey.size()) {
        char key[kKeyDigits];
        // Asks for no more than the missing digits, so data sent right behind the key stays in the
        // system's buffer for the read below. If 10 digits have come, the next call asks for 22.
        const int wanted = static_cast<int>(std::min(sizeof key, m_expectedKey.size() - m_keyMatched));
        const int got = recv(lf_socket(m_handle), key, wanted, 0);
        if (got == 0) {
            return {IoStatus::closed, 0};
        }
        if (got < 0) {
            return {WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::wouldBlock : IoStatus::failed, 0};
        }
        // Each piece is compared as it arrives, so a wrong digit is refused before the whole key
        // is there.
        if (!std::equal(key, key + got, m_expectedKey.begin() + static_cast<std::ptrdiff_t>(m_keyMatched))) {
            return {IoStatus::refused, 0};
        }
        m_keyMatched += static_cast<std::size_t>(got);
    }
    // With the key matched, or on a socket that expects none, this reads the data. A return of 0
    // counts as the peer having closed, so the buffer must not be empty.
    const int got =
        recv(lf_socket(m_handle), reinterpret_cast<char*>(buffer.data()), lf_chunk(buffer.size()), 0);
    if (got > 0) {
        return {IoStatus::done, static_cast<std::size_t>(got)};
    }
    if (got == 0) {
        return {IoStatus::closed, 0};
    }
    return {WSAGetLastError() == WSAEWOULDBLOCK ? IoStatus::wouldBlock : IoStatus::failed, 0};
}

// Ends both directions but keeps the handle, which close must still release. Until then the system
// cannot give the same number to a new socket.
void LinkSocket::shutdown() noexcept {
    if (valid()) {
        ::shutdown(lf_socket(m_handle), SD_BOTH);
    }
}

void LinkSocket::close() noexcept {
    // The handle is replaced by kNone before it is closed, so a second call, or the destructor
    // after an explicit close, does nothing.
    if (valid()) {
        closesocket(lf_socket(std::exchange(m_handle, kNone)));
    }
}

void LinkSocket::setSendBufferBytes(int bytes) {
    setsockopt(lf_socket(m_handle), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
               sizeof bytes);
}

// Returns an empty socket when the address cannot be read, nobody answers or the key does not go
// out whole. The server's verdict on the key is not awaited, so a stale key shows up only in later
// traffic.
LinkSocket connectToServer(const std::filesystem::path& path) {
    const std::optional<ServerAddress> address = lf_readAddress(path);
    if (!address) {
        return {};
    }
    LinkSocket socket(lf_handle(lf_connectLoopback(address->port)));
    // The key goes first; a fresh connection's buffer takes its few bytes at once.
    if (!socket.valid() || socket.send(std::as_bytes(std::span(address->key))).bytes != address->key.size()) {
        return {};
    }
    return socket;
}

// ---- LinkListener

LinkListener::LinkListener(const std::filesystem::path& path) : m_path(path), m_key(lf_newKey()) {
    if (!usableServerSocketPath(path)) {
        lf_fail("the address file's path is empty");
    }
    // The folder lies in the user's profile (or a test's folder), which other users cannot read.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        lf_fail(
            fmt::format("cannot create the folder \"{}\": {}", path.parent_path().string(), error.message()));
    }
    // A file left by a server that has ended names a port where nobody answers; the probe then
    // fails and the file is replaced below. The probe closes without sending a key.
    if (const std::optional<ServerAddress> other = lf_readAddress(path)) {
        const SOCKET probe = lf_connectLoopback(other->port);
        if (probe != INVALID_SOCKET) {
            closesocket(probe);
            lf_fail(fmt::format("another simulator listens at \"{}\"", path.string()));
        }
    }
    // The socket is held by a local object until everything has succeeded, so an exception on the
    // way closes it.
    LinkSocket socket(lf_handle(lf_newSocket(SOCK_STREAM, IPPROTO_TCP)));
    const sockaddr_in any = lf_loopback(0);
    if (!socket.valid() ||
        bind(lf_socket(socket.m_handle), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        listen(lf_socket(socket.m_handle), SOMAXCONN) != 0) {
        lf_fail(fmt::format("cannot listen on 127.0.0.1: {}", lf_errorText(WSAGetLastError())));
    }
    // The socket already listens at this point, so a client that reads the new file at once finds
    // an open port.
    m_addressText = lf_addressText({lf_localPort(lf_socket(socket.m_handle)), m_key});
    // Written beside and moved into place, so that a client never reads half of it.
    std::filesystem::path fresh = path;
    fresh += ".new";
    std::int32_t fileError = 0;
    platform::File file = platform::File::createTruncate(fresh, fileError);
    const bool written = file.valid() && file.write(std::as_bytes(std::span(m_addressText))) ==
                                             static_cast<std::ptrdiff_t>(m_addressText.size());
    file.close();
    // The move is tried only after a complete write. If either fails, the ".new" file is removed
    // and the file at path is not replaced by a partial one.
    if (!written || (fileError = platform::replaceFile(fresh, path)) != 0) {
        platform::removeFile(fresh);
        lf_fail(fmt::format("cannot write the address file \"{}\": {}", path.string(),
                            platform::fileErrorText(fileError != 0 ? fileError : file.lastError())));
    }
    m_socket = std::move(socket);
}

LinkListener::~LinkListener() {
    m_socket.close();
    // Only the address this server wrote: another one may have taken the path since.
    if (lf_readSmallFile(m_path) == m_addressText) {
        platform::removeFile(m_path);
    }
}

// Never waits. none means that no client is queued, lostPeer that one client was lost while the
// listener can go on, and failed carries the error's text. out is assigned only with accepted.
AcceptResult LinkListener::accept(LinkSocket& out) {
    const SOCKET accepted = ::accept(lf_socket(m_socket.m_handle), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            return {AcceptResult::Status::none, {}};
        }
        if (error == WSAECONNRESET) {
            return {AcceptResult::Status::lostPeer, {}};
        }
        return {AcceptResult::Status::failed, lf_errorText(error)};
    }
    // Owned from here on, so the early return below closes the connection.
    LinkSocket socket(lf_handle(accepted));
    if (!lf_setNonBlocking(accepted)) {
        return {AcceptResult::Status::lostPeer, {}};
    }
    lf_noDelay(accepted);
    // This makes receive demand the key before it hands out data.
    socket.m_expectedKey = m_key;
    out = std::move(socket);
    return {AcceptResult::Status::accepted, {}};
}

// ---- LinkPoller

struct LinkPoller::Entries {
    std::vector<WSAPOLLFD> fds;
};

LinkPoller::LinkPoller() : m_entries(std::make_unique<Entries>()) {
    // A datagram socket connected to itself: a byte sent to it wakes a wait on it.
    LinkSocket wake(lf_handle(lf_newSocket(SOCK_DGRAM, IPPROTO_UDP)));
    const sockaddr_in any = lf_loopback(0);
    if (!wake.valid() ||
        bind(lf_socket(wake.m_handle), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        lf_fail(fmt::format("cannot make the wake-up socket: {}", lf_errorText(WSAGetLastError())));
    }
    // Once connected to its own address, the socket can use plain send, and the system drops
    // datagrams from other senders.
    const sockaddr_in self = lf_loopback(lf_localPort(lf_socket(wake.m_handle)));
    if (connect(lf_socket(wake.m_handle), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
        lf_fail(fmt::format("cannot make the wake-up socket: {}", lf_errorText(WSAGetLastError())));
    }
    m_wake = std::move(wake);
}

LinkPoller::~LinkPoller() = default;

void LinkPoller::wake() noexcept {
    const char one = 1;
    // A full buffer holds a wake-up already.
    ::send(lf_socket(m_wake.m_handle), &one, 1, 0);
}

// Returns true only if the listener has a client to accept. Readiness of the other sockets is not
// reported, so after any return the caller tries them and takes wouldBlock as not ready. A timeout
// and a wake-up look the same to it.
bool LinkPoller::wait(const LinkListener* listener, std::span<const PollEntry> sockets,
                      std::chrono::nanoseconds wait) {
    std::vector<WSAPOLLFD>& fds = m_entries->fds;
    // The vector is kept between calls, so its memory is reused. The order is fixed: the wake-up
    // socket at 0, then the listener at 1 if there is one; the checks after the poll rely on it.
    fds.clear();
    fds.push_back({lf_socket(m_wake.m_handle), POLLRDNORM, 0});
    if (listener != nullptr) {
        fds.push_back({lf_socket(listener->m_socket.m_handle), POLLRDNORM, 0});
    }
    for (const PollEntry& entry : sockets) {
        fds.push_back({lf_socket(entry.socket->m_handle),
                       static_cast<SHORT>(entry.write ? POLLRDNORM | POLLWRNORM : POLLRDNORM), 0});
    }
    // Whole milliseconds, rounded up, so that a short wait still waits.
    const auto nanoseconds = std::max<std::int64_t>(wait.count(), 0);
    // A wait of 1 ns becomes 1 ms and 1,500,000 ns become 2 ms, while zero or a negative wait
    // polls without waiting.
    const auto milliseconds = std::min<std::int64_t>((nanoseconds + 999'999) / 1'000'000, INT_MAX);
    if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(milliseconds)) == SOCKET_ERROR) {
        throw std::system_error(WSAGetLastError(), platform::windowsErrorCategory(), "WSAPoll");
    }
    if ((fds[0].revents & POLLRDNORM) != 0) {
        char drained[64];
        // Takes out all queued wake-ups, so several calls of wake cost one return. The socket is
        // non-blocking, so the loop ends once it is empty.
        while (recv(lf_socket(m_wake.m_handle), drained, sizeof drained, 0) > 0) {
        }
    }
    return listener != nullptr && (fds[1].revents & POLLRDNORM) != 0;
}

}  // namespace orv::platform::simconnect
