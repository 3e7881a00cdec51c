#include "platform/simconnect/local_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace orv::platform::simconnect {

namespace {

[[noreturn]] void lf_fail(const std::string& what) {
    throw std::runtime_error(what);
}

int lf_fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

bool makeLocalAddress(const std::filesystem::path& path, LocalAddress& out) {
    const std::string& text = path.native();
    out = LocalAddress{};
    // The path and its terminating NUL must fit; a cut path would name another file.
    if (text.empty() || text.size() >= sizeof out.address.sun_path) {
        return false;
    }
    out.address.sun_family = AF_UNIX;
    std::memcpy(out.address.sun_path, text.c_str(), text.size() + 1);
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return true;
}

bool usableServerSocketPath(const std::filesystem::path& path) {
    LocalAddress address;
    return makeLocalAddress(path, address);
}

// ---- LinkSocket

LinkSocket::~LinkSocket() {
    close();
}

void LinkSocket::moveFrom(LinkSocket& other) noexcept {
    m_handle = std::exchange(other.m_handle, kNone);
}

LinkSocket::LinkSocket(LinkSocket&& other) noexcept {
    moveFrom(other);
}

LinkSocket& LinkSocket::operator=(LinkSocket&& other) noexcept {
    if (this != &other) {
        close();
        moveFrom(other);
    }
    return *this;
}

IoResult LinkSocket::send(std::span<const std::byte> bytes) {
    for (;;) {
        const ssize_t sent = ::send(lf_fd(m_handle), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return {IoStatus::done, static_cast<std::size_t>(sent)};
        }
        if (errno == EINTR) {
            continue;
        }
        return {errno == EAGAIN || errno == EWOULDBLOCK ? IoStatus::wouldBlock : IoStatus::failed, 0};
    }
}

IoResult LinkSocket::receive(std::span<std::byte> buffer) {
    for (;;) {
        const ssize_t got = ::recv(lf_fd(m_handle), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
            return {IoStatus::done, static_cast<std::size_t>(got)};
        }
        if (got == 0) {
            return {IoStatus::closed, 0};
        }
        if (errno == EINTR) {
            continue;
        }
        return {errno == EAGAIN || errno == EWOULDBLOCK ? IoStatus::wouldBlock : IoStatus::failed, 0};
    }
}

void LinkSocket::shutdown() noexcept {
    if (valid()) {
        ::shutdown(lf_fd(m_handle), SHUT_RDWR);
    }
}

void LinkSocket::close() noexcept {
    if (valid()) {
        ::close(lf_fd(std::exchange(m_handle, kNone)));
    }
}

void LinkSocket::setSendBufferBytes(int bytes) {
    ::setsockopt(lf_fd(m_handle), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

LinkSocket connectToServer(const std::filesystem::path& path) {
    LocalAddress address;
    if (!makeLocalAddress(path, address)) {
        return {};
    }
    LinkSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        return {};
    }
    // A local connect completes at once or fails (nothing listens, or its queue is full): never waits.
    if (::connect(lf_fd(socket.m_handle), reinterpret_cast<const sockaddr*>(&address.address),
                  address.length) != 0) {
        return {};
    }
    return socket;
}

// ---- LinkListener

LinkListener::LinkListener(const std::filesystem::path& path) : m_path(path) {
    LocalAddress address;
    if (!makeLocalAddress(path, address)) {
        lf_fail(fmt::format("the socket path \"{}\" is empty or too long", path.string()));
    }
    // The socket's folder is the user's alone; one that is not the user's, or that others may write to, is
    // refused rather than changed: someone else could swap the socket.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code error;
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        lf_fail(fmt::format("cannot create the folder \"{}\": {}", folder.string(), std::strerror(errno)));
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        lf_fail(fmt::format("the folder \"{}\" is not this user's alone", folder.string()));
    }
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
            lf_fail(fmt::format("\"{}\" is in the way and is not a socket of this user", path.string()));
        }
        if (connectToServer(path).valid()) {
            lf_fail(fmt::format("another simulator listens at \"{}\"", path.string()));
        }
        ::unlink(path.c_str());  // left by a simulator that ended without cleaning up
    }
    LinkSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    struct stat bound {};
    if (!socket.valid() ||
        ::bind(lf_fd(socket.m_handle), reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
            0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(lf_fd(socket.m_handle), 64) != 0 ||
        ::lstat(path.c_str(), &bound) != 0) {
        lf_fail(fmt::format("cannot listen at \"{}\": {}", path.string(), std::strerror(errno)));
    }
    m_socket = std::move(socket);
    m_device = static_cast<std::uint64_t>(bound.st_dev);
    m_inode = static_cast<std::uint64_t>(bound.st_ino);
}

LinkListener::~LinkListener() {
    m_socket.close();
    // Only the socket this server made: another one may have taken the path since.
    struct stat now {};
    if (::lstat(m_path.c_str(), &now) == 0 && static_cast<std::uint64_t>(now.st_ino) == m_inode &&
        static_cast<std::uint64_t>(now.st_dev) == m_device) {
        ::unlink(m_path.c_str());
    }
}

AcceptResult LinkListener::accept(LinkSocket& out) {
    for (;;) {
        const int accepted =
            ::accept4(lf_fd(m_socket.m_handle), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return {AcceptResult::Status::none, {}};
            }
            if (errno == ECONNABORTED || errno == EPROTO) {
                return {AcceptResult::Status::lostPeer, {}};
            }
            return {AcceptResult::Status::failed, std::strerror(errno)};
        }
        LinkSocket socket(accepted);
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(accepted, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
            return {AcceptResult::Status::refused, fmt::format("user {}", peer.uid)};
        }
        out = std::move(socket);
        return {AcceptResult::Status::accepted, {}};
    }
}

// ---- LinkPoller

struct LinkPoller::Entries {
    std::vector<pollfd> fds;
};

LinkPoller::LinkPoller()
    : m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_entries(std::make_unique<Entries>()) {
    if (!m_wake.valid()) {
        lf_fail(fmt::format("cannot make the wake-up descriptor: {}", std::strerror(errno)));
    }
}

LinkPoller::~LinkPoller() = default;

void LinkPoller::wake() noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(lf_fd(m_wake.m_handle), &one, sizeof one);
}

bool LinkPoller::wait(const LinkListener* listener, std::span<const PollEntry> sockets,
                      std::chrono::nanoseconds wait) {
    std::vector<pollfd>& fds = m_entries->fds;
    fds.clear();
    fds.push_back({lf_fd(m_wake.m_handle), POLLIN, 0});
    // A listener at rest is not polled, or a connection that cannot be taken would end every wait.
    fds.push_back({listener != nullptr ? lf_fd(listener->m_socket.m_handle) : -1, POLLIN, 0});
    for (const PollEntry& entry : sockets) {
        const short events = entry.write ? POLLIN | POLLOUT : POLLIN;
        fds.push_back({lf_fd(entry.socket->m_handle), events, 0});
    }
    const auto nanoseconds = std::max<std::int64_t>(wait.count(), 0);
    const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                           static_cast<long>(nanoseconds % 1'000'000'000)};
    if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) {
        throw std::system_error(errno, std::generic_category(), "ppoll");
    }
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(lf_fd(m_wake.m_handle), &count, sizeof count);
    }
    return (fds[1].revents & POLLIN) != 0;
}

}  // namespace orv::platform::simconnect
