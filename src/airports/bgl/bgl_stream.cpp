#include "airports/bgl/bgl_stream.h"
#include "platform/system/file.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace orv {

namespace {

constexpr std::size_t kWordBytes = 4;

std::size_t lf_wholeWords(std::size_t bytes) {
    return (bytes + kWordBytes - 1) / kWordBytes * kWordBytes;
}

}  // namespace

BglStream::BglStream(std::string_view bytes) : m_bytes(lf_wholeWords(bytes.size()), 0) {
    if (!bytes.empty()) {
        std::memcpy(m_bytes.data(), bytes.data(), bytes.size());
    }
}

std::optional<BglStream> BglStream::readFile(const std::filesystem::path& path) {
    // Unbuffered: the file is read in one call into the image, without a copy through a stream buffer.
    std::FILE* file = platform::openFileStream(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::optional<BglStream> stream;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            const auto fileSize = static_cast<std::size_t>(end);
            stream.emplace();
            stream->m_bytes.assign(lf_wholeWords(fileSize), 0);
            // A file that shrank since its size was taken is read as far as it goes.
            const std::size_t got = std::fread(stream->m_bytes.data(), 1, fileSize, file);
            if (got < fileSize) {
                stream->m_bytes.resize(lf_wholeWords(got));
            }
        }
    }
    std::fclose(file);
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
    if (offset >= m_bytes.size()) {
        return {};
    }
    const std::size_t available = m_bytes.size() - offset;
    return {reinterpret_cast<const char*>(m_bytes.data() + offset), count < available ? count : available};
}

}  // namespace orv
