#pragma once
// "Log.txt": one plain-text log in the working folder, written whole line by whole line by every thread.
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/file.h"

namespace orv {

class Logger {
  public:
    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    virtual ~Logger();

    // Opens "Log.txt" (truncated) in the working folder; false when it cannot be created.
    bool open();
    void close();
    // Writes the line and closes the log under one hold of the mutex, so that no other thread's line can
    // follow it.
    void closeWithLastLine(std::string_view text);
    // Writes prefix + text + end of line straight to the file; nothing when the log is not open. A write
    // that fails (a full disk) loses that line only: the next line is written again, on a line of its own.
    void writeLine(std::string_view prefix, std::string_view text);
    [[nodiscard]] bool isOpen();

  private:
    void writeLocked(std::string_view prefix, std::string_view text);

    std::mutex m_mutex;      // guards the members below; taken alone, never while another lock is held
    platform::File m_file;   // the open log file; invalid while closed
    bool m_midLine = false;  // a failed write left part of its line in the file
    std::string m_line;      // the line being written, kept to reuse its room
};

extern Logger g_logger;

inline constexpr const char* kLogFileName = "Log.txt";
inline constexpr std::string_view kWarningPrefix = "===> ";
inline constexpr std::string_view kIndent = "          ";

// Backs up "Log.txt" to Log0.txt / Log00.txt, opens it and writes the header line.
// Throws SysErrorException 40 when the file cannot be created.
void gf_startLog();
void gf_writeLogLine(std::string_view text);
void gf_writeLogString(const std::string& text);
void gf_writeLogWarning(std::string_view text);
void gf_writeLogIndented(std::string_view text);
// Writes the UTC time text of now as the last line and closes the log.
void gf_closeLog();

// Keeps two generations: name0.ext is copied over name00.ext, then the file over name0.ext.
// The zeros go before the last '.'; a path without '.' is left alone.
void gf_backupTwoGenerations(const std::filesystem::path& path);

// "Www Mmm dd hh:mm:ss yyyy" (24 characters) for a time in seconds since 1970, UTC.
// A time that cannot be turned into such a date gives the text of 1970-01-01 00:00:00.
std::string gf_utcTimeText(std::time_t seconds);
// The same for the PC clock now.
std::string gf_utcTimeTextNow();

}  // namespace orv
