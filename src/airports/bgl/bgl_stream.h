#pragma once
// A scenery file held whole in memory and read at byte offsets as little-endian values. The file is outside
// input: every read is checked against the end of the image and throws std::out_of_range instead of
// leaving it, whatever offsets and sizes the file itself gives.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class BglStream {
  public:
    BglStream() = default;
    // A copy of the bytes; a last partial word is padded with zero bytes, as the format reads whole words.
    explicit BglStream(std::string_view bytes);

    // The whole file read at once; none when it cannot be opened or read.
    static std::optional<BglStream> readFile(const std::filesystem::path& path);

    // The size of the image in bytes: the file's size rounded up to whole 4-byte words.
    [[nodiscard]] std::size_t size() const { return m_bytes.size(); }
    [[nodiscard]] std::size_t words() const { return m_bytes.size() / 4; }
    // The `count` bytes from `offset` lie inside the image.
    [[nodiscard]] bool has(std::size_t offset, std::size_t count) const {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }

    [[nodiscard]] std::uint8_t u8(std::size_t offset) const;
    [[nodiscard]] std::uint16_t u16(std::size_t offset) const;
    [[nodiscard]] std::uint32_t u32(std::size_t offset) const;
    [[nodiscard]] std::int32_t i32(std::size_t offset) const;
    [[nodiscard]] float f32(std::size_t offset) const;
    // Up to `count` bytes from `offset`, fewer where the image ends; empty from an offset past the end.
    [[nodiscard]] std::string_view bytesUpTo(std::size_t offset, std::size_t count) const;

  private:
    // Throws std::out_of_range unless has(offset, count).
    void check(std::size_t offset, std::size_t count) const;

    std::vector<std::uint8_t> m_bytes;
};

}  // namespace orv
