#pragma once
// Files opened through the system itself, where the standard streams cannot say enough: the log (whole lines
// in one write), files read only when they are regular files and never so that the reader could block, a
// file created new that never writes through a link, the replacement of one file by another, and the
// flushes that put a file and its folder on the disk. Paths are wide on Windows (CreateFileW, MoveFileExW),
// so any name works there whatever the ANSI code page.
//
// Error codes are the system's: errno values on Linux, Windows error codes on Windows; fileErrorText
// describes one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace orv::platform {

class File {
  public:
    File() noexcept = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // An existing regular file for reading, links followed. Anything else is refused without waiting for
    // it: a folder (EISDIR on Linux, access denied on Windows), a pipe or a device (EINVAL on Linux,
    // ERROR_INVALID_PARAMETER on Windows), so that a pipe put in place of a file never blocks its reader.
    [[nodiscard]] static File openRead(const std::filesystem::path& path, std::int32_t& error);
    // A file for writing from its start, created when missing and emptied when there.
    [[nodiscard]] static File createTruncate(const std::filesystem::path& path, std::int32_t& error);
    // A new file for writing; fails (the "exists" error of the system) when anything stands at the name,
    // also a link, which is never followed.
    [[nodiscard]] static File createNew(const std::filesystem::path& path, std::int32_t& error);
    // Whether `error` is the one createNew gives for a name that is taken.
    [[nodiscard]] static bool isExistsError(std::int32_t error);

    [[nodiscard]] bool valid() const noexcept { return m_handle != kNone; }
    // The size the file had when openRead opened it; 0 for a file opened for writing.
    [[nodiscard]] std::uint64_t size() const noexcept { return m_size; }
    // Up to buffer.size() bytes: the count, 0 at the end, -1 on an error (`lastError`).
    [[nodiscard]] std::ptrdiff_t read(std::span<std::byte> buffer);
    // Writes what the system takes in one call: the count, -1 on an error.
    [[nodiscard]] std::ptrdiff_t write(std::span<const std::byte> bytes);
    void close() noexcept;
    // Hands the file over to a C stream opened with `mode`: "wb" for bytes as they are, "w" for the system's
    // text mode (a line feed is written as CR-LF on Windows). The File is empty afterwards. Null (and the
    // file closed) when no stream can be made.
    [[nodiscard]] std::FILE* releaseToStream(const char* mode);
    // The error of the last failed call of this object.
    [[nodiscard]] std::int32_t lastError() const noexcept { return m_error; }

  private:
    static constexpr std::intptr_t kNone = -1;
    explicit File(std::intptr_t handle) noexcept : m_handle(handle) {}
    std::intptr_t m_handle = kNone;  // a descriptor on Linux, a HANDLE on Windows
    std::int32_t m_error = 0;
    std::uint64_t m_size = 0;
};

// A C stream on the file (std::fopen's modes), through the wide name on Windows; null when it cannot be
// opened.
[[nodiscard]] std::FILE* openFileStream(const std::filesystem::path& path, const char* mode);
// Writes the stream's buffer and then asks the system to put the file's data on the disk. False when any
// of it fails.
[[nodiscard]] bool flushStreamToDisk(std::FILE* stream);
// Puts the folder's entries (a rename into it) on the disk; "" is the current folder. False when that
// fails. On Windows a replacement is written through already (replaceFile); the folder is flushed where
// the file system allows it.
[[nodiscard]] bool flushFolderToDisk(const std::filesystem::path& folder);
// Puts files written into these folders, and the folders' entries, on the disk at once, for writers that
// did not wait for each file: Linux flushes each file system that holds a folder (syncfs: one wait for all
// its files), Windows each of the files (FlushFileBuffers; only an administrator may flush a whole volume).
// A folder or a file that is no longer there has nothing to write. False when any flush fails.
[[nodiscard]] bool flushWrittenFilesToDisk(std::span<const std::filesystem::path> folders,
                                           std::span<const std::filesystem::path> files);
// Tests: a stream for writing that takes nothing, as a file on a full disk does: every write of it fails.
// Null when none can be made.
[[nodiscard]] std::FILE* openFullDiskStreamForTests();
// Removes a file, or a link itself (never what it points to): 0 or the error.
std::int32_t removeFile(const std::filesystem::path& path);
// Puts `from` in the place of `to`, replacing a file there, in one step of the file system (rename;
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, tried again for up to a second while
// a reader holds the target open): 0 or the error.
[[nodiscard]] std::int32_t replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// The category of these error codes (for std::error_code).
[[nodiscard]] const std::error_category& fileErrorCategory();
// The error as the log shows it: the errno number on Linux; on Windows the code and the system's text.
[[nodiscard]] std::string fileErrorText(std::int32_t error);

}  // namespace orv::platform
