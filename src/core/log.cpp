#include "core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/version.h"

namespace orv {

Logger g_logger;

Logger::~Logger() {
    close();
}

bool Logger::open() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = ::open(kLogFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_midLine = false;
    return m_fd >= 0;
}

void Logger::close() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Logger::closeWithLastLine(std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        return;
    }
    writeLocked({}, text);
    ::close(m_fd);
    m_fd = -1;
}

bool Logger::isOpen() {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

void Logger::writeLine(std::string_view prefix, std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        writeLocked(prefix, text);
    }
}

void Logger::writeLocked(std::string_view prefix, std::string_view text) {
    m_line.clear();
    const std::size_t start = m_midLine ? 1 : 0;
    if (m_midLine) {
        m_line += '\n';  // the cut line of a failed write ends here
    }
    m_line.append(prefix).append(text).append(1, '\n');
    std::size_t written = 0;
    while (written < m_line.size()) {
        const ssize_t n = ::write(m_fd, m_line.data() + written, m_line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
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
    const std::string text = path.string();
    const auto dot = text.rfind('.');
    if (dot == std::string::npos) {
        return;
    }
    const fs::path first = text.substr(0, dot) + "0" + text.substr(dot);
    const fs::path second = text.substr(0, dot) + "00" + text.substr(dot);
    // Each copy replaces the older one only when whole; a copy that fails throws as the file system would.
    const auto copy = [](const fs::path& from, const fs::path& to) {
        if (fs::exists(from) && !gf_copyFileAtomically(from, to)) {
            throw fs::filesystem_error("copy_file", from, to, std::make_error_code(std::errc::io_error));
        }
    };
    copy(first, second);
    copy(path, first);
}

std::string gf_utcTimeText(std::time_t seconds) {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // Years beyond four digits would break the fixed-width form that callers cut by position.
    if (gmtime_r(&seconds, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) {
        const std::time_t epoch = 0;
        gmtime_r(&epoch, &tm);
    }
    return fmt::format("{} {} {:2} {:02}:{:02}:{:02} {:04}", kDays.at(static_cast<std::size_t>(tm.tm_wday)),
                       kMonths.at(static_cast<std::size_t>(tm.tm_mon)), tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec, tm.tm_year + 1900);
}

std::string gf_utcTimeTextNow() {
    return gf_utcTimeText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace orv
