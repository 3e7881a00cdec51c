#pragma once
// The file operations of this system that the readers and writers of core need beyond the standard library:
// opening a file for reading without ever blocking (a pipe or a device put in place of a file would block the
// reader for ever), and flushing a file and its folder to the disk before a rename makes it the real one.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace orv::platform {

// An open file for reading, closed when it goes.
class ReadFile {
  public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // Opens the file, links followed, only when it is a regular file; anything else (a folder, a pipe, a
    // device) is refused without waiting for it. Not open, with `ec` set, when it cannot be opened.
    static ReadFile open(const std::filesystem::path& path, std::error_code& ec);

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // The size the file had when it was opened.
    [[nodiscard]] std::uintmax_t size() const { return m_size; }
    // Reads up to `count` bytes; the number read (0 at the end of the file), or -1 with `ec` set.
    std::int64_t read(char* data, std::size_t count, std::error_code& ec);

  private:
    int m_fd = -1;
    std::uintmax_t m_size = 0;
};

// Writes what the system holds of the open file (a descriptor of the standard library's stream) to the disk.
bool syncFile(int fd);
// Writes the folder's entries (a rename into it) to the disk; false when that fails.
bool syncFolder(const std::filesystem::path& folder);
// Writes everything the system holds of the file system that holds the folder to the disk; false when that
// fails (a folder that does not exist has nothing to write: true).
bool syncFileSystem(const std::filesystem::path& folder);

}  // namespace orv::platform
