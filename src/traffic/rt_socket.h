#pragma once
// A socket of the RealTraffic link. The main-loop thread blocks on it (an accept that waits for RealTraffic,
// a receive that waits for its reply, a send) while FinalExit may close it. On Linux closing a descriptor
// does not wake a call blocked on it, and the number may be reused at once; so every call counts itself in
// as a user, closing shuts the socket down (which wakes the blocked call) and the last user out closes the
// descriptor.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/net/socket.h"

namespace orv {

template <class S>
class RtSocket {
  public:
    RtSocket() = default;
    RtSocket(const RtSocket&) = delete;
    RtSocket& operator=(const RtSocket&) = delete;
    ~RtSocket() = default;

    // Puts a new socket in the place of the one held, which is closed first (a call still using it is
    // woken and let out).
    void set(S socket) {
        std::unique_lock lock(m_mutex);
        if (m_users > 0) {
            m_closing = true;
            m_socket.shutdown();
            m_unused.wait(lock, [this] { return m_users == 0; });
        }
        m_socket = std::move(socket);
        m_closing = false;
    }

    // Any thread: the socket is invalid from now on. A call blocked on it returns, and the descriptor is
    // closed as soon as no call uses it.
    void close() {
        const std::lock_guard lock(m_mutex);
        if (!m_socket.valid()) {
            return;
        }
        if (m_users == 0) {
            m_socket.close();
            m_closing = false;
            return;
        }
        m_closing = true;
        m_socket.shutdown();
    }

    [[nodiscard]] bool valid() const {
        const std::lock_guard lock(m_mutex);
        return m_socket.valid() && !m_closing;
    }

    // A call is using the socket (for the tests: the wait for RealTraffic has begun).
    [[nodiscard]] bool inUse() const {
        const std::lock_guard lock(m_mutex);
        return m_users > 0;
    }

    // The bound port; 0 when there is no socket.
    [[nodiscard]] std::uint16_t localPort() const {
        const std::lock_guard lock(m_mutex);
        return m_socket.valid() ? m_socket.localPort() : std::uint16_t{0};
    }

    // Runs call(socket) counted as a user; the call must not throw. Without a valid socket the call is not
    // made, the last error is "not a socket" (as a call on an invalid socket gives), and the result is false.
    template <class Call>
    bool use(Call&& call) {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_socket.valid() || m_closing) {
                platform::net::setLastError(platform::net::kErrorNotASocket);
                return false;
            }
            ++m_users;
        }
        std::forward<Call>(call)(m_socket);
        {
            const std::lock_guard lock(m_mutex);
            --m_users;
            if (m_users == 0 && m_closing) {
                m_socket.close();
                m_closing = false;
            }
        }
        m_unused.notify_all();
        return true;
    }

  private:
    // Guards every member below: the socket's replacement and closing (not the calls made on it), the
    // count of users and the closing mark. Taken alone, after the link's own mutex when both are held.
    mutable std::mutex m_mutex;
    std::condition_variable m_unused;
    S m_socket;
    int m_users = 0;
    bool m_closing = false;  // shut down; the last user closes it
};

}  // namespace orv
