/*
 * Holds a scenery file as bytes padded to whole words and assembles little-endian numbers from
 * them, whatever the byte order of the machine. An image is built from bytes in memory or by
 * readFile; after that the accessors do not change it. The numeric reads go through check, the
 * signed and float ones by way of u32, while bytesUpTo shortens its result instead of throwing.
 */
#include "airports/bgl/bgl_stream.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/system/file.h"

namespace orv {

namespace {

constexpr std::size_t kWordBytes = 4;

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8 and 0 stays 0.
std::size_t lf_wholeWords(std::size_t bytes) {
    return (bytes + kWordBytes - 1) / kWordBytes * kWordBytes;
}

}  // namespace

BglStream::BglStream(std::string_view bytes) : m_bytes(lf_wholeWords(bytes.size()), 0) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(m_bytes.data(), bytes.data(), bytes.size());
    }
}

std::optional<BglStream> BglStream::readFile(const std::filesystem::path& path) {
    // Only a regular file, opened so that a pipe in its place cannot block the task; read straight into the
    // image.
    std::int32_t error = 0;
    platform::File file = platform::File::openRead(path, error);
    if (!file.valid()) {
        return std::nullopt;
    }
    const auto fileSize = static_cast<std::size_t>(file.size());
    std::optional<BglStream> stream(std::in_place);
    stream->m_bytes.assign(lf_wholeWords(fileSize), 0);
    // A file that shrank since its size was taken is read as far as it goes.
    const std::span<std::byte> image = std::as_writable_bytes(std::span(stream->m_bytes)).first(fileSize);
    std::size_t got = 0;
    // One read may return less than asked for, so the loop goes on from `got` until the image is
    // full or a read gives nothing.
    while (got < fileSize) {
        const std::ptrdiff_t n = file.read(image.subspan(got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < fileSize) {
        // The image was zeroed before reading, so the padding is zero here too: 10 bytes got out
        // of 20 leave 12, the last two of them zero.
        stream->m_bytes.resize(lf_wholeWords(got));
    }
    return stream;
}

void BglStream::check(std::size_t offset, std::size_t count) const {
    if (!has(offset, count)) {
        throw std::out_of_range(
            fmt::format("scenery file read of {} bytes at offset {} is past its end ({} bytes)", count,
                        offset, m_bytes.size()));
    }
}

std::uint8_t BglStream::u8(std::size_t offset) const {
    check(offset, 1);
    return m_bytes[offset];
}

std::uint16_t BglStream::u16(std::size_t offset) const {
    check(offset, 2);
    return static_cast<std::uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8U));
}

std::uint32_t BglStream::u32(std::size_t offset) const {
    check(offset, 4);
    return static_cast<std::uint32_t>(m_bytes[offset]) |
           (static_cast<std::uint32_t>(m_bytes[offset + 1]) << 8U) |
           (static_cast<std::uint32_t>(m_bytes[offset + 2]) << 16U) |
           (static_cast<std::uint32_t>(m_bytes[offset + 3]) << 24U);
}

std::int32_t BglStream::i32(std::size_t offset) const {
    return std::bit_cast<std::int32_t>(u32(offset));
}

float BglStream::f32(std::size_t offset) const {
    return std::bit_cast<float>(u32(offset));
}

std::string_view BglStream::bytesUpTo(std::size_t offset, std::size_t count) const {
    // Without this test the subtraction below would wrap around for an offset past the end.
    if (offset >= m_bytes.size()) {
        return {};
    }
    const std::size_t available = m_bytes.size() - offset;
    // The view points into m_bytes, so it must not outlive the stream.
    return {reinterpret_cast<const char*>(m_bytes.data() + offset), count < available ? count : available};
}

}  // namespace orv
