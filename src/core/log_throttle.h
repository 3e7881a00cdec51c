#pragma once
// At most one log line of a kind per interval, for lines that outside input can cause at any rate (a flood
// of bad datagrams must not fill the disk). The lines of that kind in between are counted and left out; the
// next line written says how many were.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

class LogThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    using Writer = void (*)(std::string_view);

    explicit LogThrottle(Clock::duration interval = std::chrono::minutes(1)) : m_interval(interval) {}

    // Writes the line with `writer` unless a line of this kind was written less than an interval ago; a line
    // written after others were left out ends in " (N more left out)".
    void write(Writer writer, std::string_view line);
    // Counts a line of this kind as left out when one was written less than an interval ago, and then
    // gives true: the caller need not make the line at all. False when the next line would be written.
    bool leaveOut();
    // As at the start: the next line is written.
    void reset();

    // Tests: the clock of every throttle; an empty function restores the steady clock.
    static void setClockForTests(std::function<Clock::time_point()> clock);

  private:
    const Clock::duration m_interval;
    std::mutex m_mutex;  // guards the members below; taken alone, released before the line is written
    bool m_written = false;
    Clock::time_point m_lastWritten;
    std::uint64_t m_leftOut = 0;
};

}  // namespace orv
