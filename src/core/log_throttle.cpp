/*
 * Limits how often a line is written by comparing the time now with that of the last line written,
 * and counts what it drops. write() decides under the mutex and calls the writer after releasing
 * it; leaveOut() makes the same test without claiming the turn.
 */
#include "core/log_throttle.h"

#include <atomic>
#include <utility>

#include <fmt/format.h>

namespace orv {

namespace {

std::atomic<bool> g_clockReplaced{false};
std::mutex g_clockMutex;  // guards g_clock; taken alone
std::function<LogThrottle::Clock::time_point()> g_clock;

LogThrottle::Clock::time_point lf_now() {
    if (g_clockReplaced.load(std::memory_order_acquire)) {
        // The flag may be seen before or after g_clock changes, so the function is checked again
        // under the lock. It runs with the lock held and must not call setClockForTests.
        std::lock_guard lock(g_clockMutex);
        if (g_clock) {
            return g_clock();
        }
    }
    return LogThrottle::Clock::now();
}

}  // namespace

void LogThrottle::write(Writer writer, std::string_view line) {
    const Clock::time_point now = lf_now();
    std::uint64_t leftOut = 0;
    {
        std::lock_guard lock(m_mutex);
        // With a one-minute interval and a line at 0 s, lines at 10 s and 59 s are counted, and
        // one at 60 s is written with "(2 more left out)".
        if (m_written && now - m_lastWritten < m_interval) {
            ++m_leftOut;
            return;
        }
        m_written = true;
        m_lastWritten = now;
        leftOut = std::exchange(m_leftOut, 0);
    }
    if (leftOut == 0) {
        writer(line);
    } else {
        writer(fmt::format("{} ({} more left out)", line, leftOut));
    }
}

bool LogThrottle::leaveOut() {
    const Clock::time_point now = lf_now();
    std::lock_guard lock(m_mutex);
    if (m_written && now - m_lastWritten < m_interval) {
        ++m_leftOut;
        return true;
    }
    // Nothing is recorded here; the caller's write() starts the new interval.
    return false;
}

void LogThrottle::reset() {
    std::lock_guard lock(m_mutex);
    m_written = false;
    m_leftOut = 0;
}

void LogThrottle::setClockForTests(std::function<Clock::time_point()> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clockReplaced.store(static_cast<bool>(clock), std::memory_order_release);
    g_clock = std::move(clock);
}

}  // namespace orv
