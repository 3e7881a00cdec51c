/*
 * Splits received bytes into frames, builds outgoing frames and reads a body field by field.
 * nextFrame hands back a body, which a Reader can walk, and the size by which the stream moves on.
 * A Writer needs beginFrame, then the body's fields, then endFrame, because the size in the header
 * is known only at the end.
 */
#include "platform/simconnect/wire.h"

#include <cassert>

namespace orv::platform::simconnect::wire {

bool parseHeader(std::span<const std::byte> bytes, FrameHeader& header) {
    if (bytes.size() < kHeaderSize) {
        return false;
    }
    std::uint16_t spare = 0;
    std::memcpy(&header.bodySize, bytes.data(), 4);
    std::memcpy(&header.kind, bytes.data() + 4, 2);
    std::memcpy(&spare, bytes.data() + 6, 2);
    return header.bodySize <= kMaxBodySize && spare == 0;
}

FrameStatus nextFrame(std::span<const std::byte> bytes, Frame& frame) {
    if (bytes.size() < kHeaderSize) {
        return FrameStatus::incomplete;
    }
    if (!parseHeader(bytes, frame.header)) {
        return FrameStatus::malformed;
    }
    // The first check keeps this subtraction from wrapping. With a bodySize of 12, 15 bytes leave
    // 7 after the header and give incomplete; 20 bytes give complete with a frame.size of 20.
    if (bytes.size() - kHeaderSize < frame.header.bodySize) {
        return FrameStatus::incomplete;
    }
    frame.body = bytes.subspan(kHeaderSize, frame.header.bodySize);
    frame.size = kHeaderSize + frame.header.bodySize;
    return FrameStatus::complete;
}

void Writer::beginFrame(std::uint16_t kind) {
    m_frameStart = m_at;
    const std::uint32_t size = 0;
    const std::uint16_t spare = 0;
    put(&size, sizeof size);
    put(&kind, sizeof kind);
    put(&spare, sizeof spare);
}

void Writer::endFrame() {
    // A frame written into room made for it fills the room exactly.
    assert(m_out != nullptr || m_at == m_room.size());
    const std::size_t body = m_at - m_frameStart - kHeaderSize;
    assert(body <= kMaxBodySize);
    const auto size = static_cast<std::uint32_t>(body);
    // The buffer's address is taken only now, since fields added after beginFrame may have made
    // the vector move its storage.
    std::memcpy((m_out != nullptr ? m_out->data() : m_room.data()) + m_frameStart, &size, sizeof size);
}

void Writer::text(std::string_view value) {
    assert(value.size() <= kMaxTextSize);
    const auto size = static_cast<std::uint16_t>(value.size());
    put(&size, sizeof size);
    put(value.data(), value.size());
}

bool Reader::get(void* data, std::size_t size) {
    // m_at never passes the end, so the difference cannot wrap. After one failure later reads fail
    // too, even if they would fit.
    if (!m_ok || m_body.size() - m_at < size) {
        m_ok = false;
        return false;
    }
    std::memcpy(data, m_body.data() + m_at, size);
    m_at += size;
    return true;
}

bool Reader::text(std::string_view& value) {
    std::uint16_t size = 0;
    if (!get(&size, sizeof size)) {
        return false;
    }
    if (size > kMaxTextSize || m_body.size() - m_at < size) {
        m_ok = false;
        return false;
    }
    value = std::string_view(reinterpret_cast<const char*>(m_body.data() + m_at), size);
    m_at += size;
    return true;
}

std::span<const std::byte> Reader::rest() {
    if (!m_ok) {
        return {};
    }
    auto rest = m_body.subspan(m_at);
    // Counting the rest as read lets complete() hold afterwards.
    m_at = m_body.size();
    return rest;
}

}  // namespace orv::platform::simconnect::wire
