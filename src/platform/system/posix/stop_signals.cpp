/*
 * Turns SIGINT and SIGTERM into calls of a function on a watching thread. That thread polls a
 * signalfd for the signals and an eventfd through which stop() wakes it.
 */
#include "platform/system/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace orv::platform {

namespace {

sigset_t lf_stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Resetting to -1 lets stop() run again without closing a number that may since belong to another
// file.
void lf_close(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

StopSignals::~StopSignals() {
    stop();
}

bool StopSignals::start(std::function<void(int)> onSignal) {
    if (m_thread.joinable()) {
        return false;
    }
    const sigset_t set = lf_stopSet();
    // Blocking comes first: an unblocked signal would take its normal action instead of waiting
    // for the signalfd.
    if (pthread_sigmask(SIG_BLOCK, &set, &m_previousMask) != 0) {
        return false;
    }
    m_maskChanged = true;
    m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_wakeFd < 0) {
        // stop() undoes a partial start as well: it skips the thread and closes whichever
        // descriptor was made.
        stop();
        return false;
    }
    m_onSignal = std::move(onSignal);
    try {
        m_thread = std::thread(&StopSignals::watch, this);
    } catch (...) {
        stop();
        return false;
    }
    return true;
}

void StopSignals::stop() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // A fresh eventfd takes this write; the watching thread wakes on it and ends.
        static_cast<void>(::write(m_wakeFd, &one, sizeof one));
        // Joined before the descriptors are closed, because the thread still polls them.
        m_thread.join();
    }
    lf_close(m_signalFd);
    lf_close(m_wakeFd);
    if (m_maskChanged) {
        // The mask belongs to a thread, so stop() has to run on the one that called start().
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        m_maskChanged = false;
    }
}

void StopSignals::watch() {
    std::array<pollfd, 2> fds{{{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}}};
    while (true) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before the signal, so a stop request wins when both are ready.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                m_onSignal(static_cast<int>(info.ssi_signo));
            }
        }
    }
}

}  // namespace orv::platform
