/*
 * Writes text lines to one log file that all threads share. The gf_ writing functions go through
 * g_logger, whose writeLine takes the mutex and hands over to writeLocked, where the bytes go out.
 * gf_startLog has to come first, because a line sent while the file is closed is dropped. It saves
 * two older generations, truncates the file and writes a header with the UTC time; gf_closeLog
 * ends the log with such a time text.
 */
#include "core/log.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/version.h"
#include "platform/system/utf8_path.h"

namespace orv {

Logger g_logger;

Logger::~Logger() {
    close();
}

// Closing first lets a second call start over. Clearing m_midLine keeps a cut line of the former
// file from putting an empty line at the top of the new one.
bool Logger::open() {
    std::lock_guard lock(m_mutex);
    m_file.close();
    std::int32_t error = 0;
    m_file = platform::File::createTruncate(kLogFileName, error);
    m_midLine = false;
    return m_file.valid();
}

void Logger::close() {
    std::lock_guard lock(m_mutex);
    m_file.close();
}

void Logger::closeWithLastLine(std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (!m_file.valid()) {
        return;
    }
    writeLocked({}, text);
    m_file.close();
}

bool Logger::isOpen() {
    std::lock_guard lock(m_mutex);
    return m_file.valid();
}

void Logger::writeLine(std::string_view prefix, std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (m_file.valid()) {
        writeLocked(prefix, text);
    }
}

// The caller holds m_mutex and has checked that the file is valid.
void Logger::writeLocked(std::string_view prefix, std::string_view text) {
    m_line.clear();
    const std::size_t start = m_midLine ? 1 : 0;
    if (m_midLine) {
        m_line += '\n';  // the cut line of a failed write ends here
    }
    m_line.append(prefix).append(text).append(1, '\n');
    std::size_t written = 0;
    // A write may take fewer bytes than offered; the loop goes on from the first byte not yet
    // written.
    while (written < m_line.size()) {
        const std::ptrdiff_t n =
            m_file.write(std::as_bytes(std::span(m_line.data() + written, m_line.size() - written)));
        if (n <= 0) {
            // The leading newline is no part of the new line. With start at 1, a failure after 1
            // byte has ended the old cut line and clears the flag, while one after 2 bytes leaves
            // a new cut line and sets it. With nothing written the flag stays as it was.
            if (written > 0) {
                m_midLine = written > start;
            }
            return;
        }
        written += static_cast<std::size_t>(n);
    }
    m_midLine = false;
}

void gf_startLog() {
    // The backup must precede open(), which empties the file. If it throws, open() is not reached.
    gf_backupTwoGenerations(kLogFileName);
    if (!g_logger.open()) {
        throw SysErrorException(40, std::string("Failed to write file ") + kLogFileName);
    }
    gf_writeLogString(fmt::format("{} (utc) {} version {} for {}", gf_utcTimeTextNow(), kProductName,
                                  g_programVersion.text(), "Prepar3D v5/v6"));
}

void gf_writeLogLine(std::string_view text) {
    g_logger.writeLine({}, text);
}
void gf_writeLogString(const std::string& text) {
    g_logger.writeLine({}, text);
}
void gf_writeLogWarning(std::string_view text) {
    g_logger.writeLine(kWarningPrefix, text);
}
void gf_writeLogIndented(std::string_view text) {
    g_logger.writeLine(kIndent, text);
}

void gf_closeLog() {
    g_logger.closeWithLastLine(gf_utcTimeTextNow());
}

void gf_backupTwoGenerations(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const std::string text = platform::utf8FromPath(path);
    const auto dot = text.rfind('.');
    if (dot == std::string::npos) {
        return;
    }
    const fs::path first = platform::pathFromUtf8(text.substr(0, dot) + "0" + text.substr(dot));
    const fs::path second = platform::pathFromUtf8(text.substr(0, dot) + "00" + text.substr(dot));
    // Each copy replaces the older one only when whole; a copy that fails throws as the file system would.
    const auto copy = [](const fs::path& from, const fs::path& to) {
        if (fs::exists(from) && !gf_copyFileAtomically(from, to)) {
            throw fs::filesystem_error("copy_file", from, to, std::make_error_code(std::errc::io_error));
        }
    };
    // The older copy moves on first; the other way round both generations would hold the present
    // file. For Log.txt, dot is 3, which gives Log0.txt and Log00.txt. A source that does not
    // exist yet is skipped.
    copy(first, second);
    copy(path, first);
}

std::string gf_utcTimeText(std::time_t seconds) {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    namespace chr = std::chrono;
    using Seconds = chr::duration<std::int64_t>;
    // The calendar of the standard library, the same on every system (Windows has no gmtime_r).
    // Years beyond four digits would break the fixed-width form that callers cut by position: the times
    // from 0000-01-01 to 9999-12-31 23:59:59 are shown, any other as the epoch.
    constexpr std::int64_t kFirst = -62'167'219'200;
    constexpr std::int64_t kLast = 253'402'300'799;
    const auto value = static_cast<std::int64_t>(seconds);
    const chr::sys_time<Seconds> time{Seconds{value < kFirst || value > kLast ? 0 : value}};
    const chr::year_month_day date{chr::floor<chr::days>(time)};
    // Rounding down, not towards zero, keeps the clock part from 0 to 86399 seconds before 1970
    // too: -1 becomes day -1 plus 86399, "Wed Dec 31 23:59:59 1969".
    const chr::sys_days day = chr::floor<chr::days>(time);
    const chr::hh_mm_ss clock{time - day};
    return fmt::format("{} {} {:2} {:02}:{:02}:{:02} {:04}", kDays.at(chr::weekday{day}.c_encoding()),
                       kMonths.at(static_cast<unsigned>(date.month()) - 1), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       static_cast<int>(date.year()));
}

std::string gf_utcTimeTextNow() {
    return gf_utcTimeText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace orv
