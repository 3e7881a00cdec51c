#pragma once
// Reading zip packages (read-only) through libzip. Entry names come from outside and are only compared and
// shown, never used as paths; entry sizes are capped by the caller.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace orv {

struct ZipEntry {
    std::uint64_t index = 0;
    std::string name;
    std::uint64_t size = 0;  // uncompressed, as the archive states it

    // A name ending with "/" marks a folder.
    [[nodiscard]] bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

class ZipArchive {
  public:
    static constexpr std::size_t kChunkBytes = 524288;
    // Results of stream() and readWhole() besides 0 (done) and libzip's own error codes (ZIP_ER_*, above 0).
    static constexpr int kTooLarge = -1;     // the entry is larger than the caller allows
    static constexpr int kSinkRefused = -2;  // the sink did not take a chunk

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens read-only, without a consistency check and without a password. False when the file is not a
    // readable zip archive. A package that was open before is closed first.
    bool open(const std::filesystem::path& path);
    void close();
    [[nodiscard]] bool isOpen() const { return m_archive != nullptr; }

    // The entries in index order; an entry whose facts cannot be read is left out.
    [[nodiscard]] std::vector<ZipEntry> entries() const;

    // Hands the entry's content to `sink` in chunks of up to kChunkBytes. An entry that states, or turns out
    // to hold, more than `maxBytes` gives kTooLarge.
    int stream(const ZipEntry& entry, std::uint64_t maxBytes,
               const std::function<bool(std::string_view chunk)>& sink) const;
    // The whole content into `content` (emptied first).
    int readWhole(const ZipEntry& entry, std::uint64_t maxBytes, std::string& content) const;

  private:
    ::zip* m_archive = nullptr;
};

}  // namespace orv
