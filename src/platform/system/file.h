#pragma once
// Files opened through the system itself, where the standard streams cannot say enough: the log (whole lines
// in one write), the first bytes of a text file (its byte-order mark), a file created new that never writes
// through a link, and the replacement of one file by another. Paths are wide on Windows (CreateFileW,
// MoveFileExW), so any name works there whatever the ANSI code page.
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

    // An existing file for reading; a folder is refused. Never waits for a writer (a FIFO on Linux).
    [[nodiscard]] static File openRead(const std::filesystem::path& path, std::int32_t& error);
    // A file for writing from its start, created when missing and emptied when there.
    [[nodiscard]] static File createTruncate(const std::filesystem::path& path, std::int32_t& error);
    // A new file for writing; fails (the "exists" error of the system) when anything stands at the name,
    // also a link, which is never followed.
    [[nodiscard]] static File createNew(const std::filesystem::path& path, std::int32_t& error);
    // Whether `error` is the one createNew gives for a name that is taken.
    [[nodiscard]] static bool isExistsError(std::int32_t error);

    [[nodiscard]] bool valid() const noexcept { return m_handle != kNone; }
    // Up to buffer.size() bytes: the count, 0 at the end, -1 on an error (`lastError`).
    [[nodiscard]] std::ptrdiff_t read(std::span<std::byte> buffer);
    // Writes what the system takes in one call: the count, -1 on an error.
    [[nodiscard]] std::ptrdiff_t write(std::span<const std::byte> bytes);
    void close() noexcept;
    // Hands the file over to a C stream opened with `mode` ("wb"); the File is empty afterwards. Null (and
    // the file closed) when no stream can be made.
    [[nodiscard]] std::FILE* releaseToStream(const char* mode);
    // The error of the last failed call of this object.
    [[nodiscard]] std::int32_t lastError() const noexcept { return m_error; }

  private:
    static constexpr std::intptr_t kNone = -1;
    explicit File(std::intptr_t handle) noexcept : m_handle(handle) {}
    std::intptr_t m_handle = kNone;  // a descriptor on Linux, a HANDLE on Windows
    std::int32_t m_error = 0;
};

// A C stream on the file (std::fopen's modes), through the wide name on Windows; null when it cannot be
// opened.
[[nodiscard]] std::FILE* openFileStream(const std::filesystem::path& path, const char* mode);
// Writes the stream's buffer and then asks the system to put the file's data on the disk. False when any
// of it fails.
[[nodiscard]] bool flushStreamToDisk(std::FILE* stream);
// Removes a file, or a link itself (never what it points to): 0 or the error.
std::int32_t removeFile(const std::filesystem::path& path);
// Puts `from` in the place of `to`, replacing a file there, in one step of the file system (rename;
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, tried again for up to a second while
// a reader holds the target open): 0 or the error.
[[nodiscard]] std::int32_t replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies `from` to `to`, replacing a file there: 0 or the error. (The standard library's copy_file cannot
// replace a file on Windows.)
[[nodiscard]] std::int32_t copyFileReplacing(const std::filesystem::path& from,
                                             const std::filesystem::path& to);
// The category of these error codes (for std::error_code).
[[nodiscard]] const std::error_category& fileErrorCategory();
// The error as the log shows it: the errno number on Linux; on Windows the code and the system's text.
[[nodiscard]] std::string fileErrorText(std::int32_t error);

}  // namespace orv::platform
