#pragma once
// The frames that the SimConnect stand-in client and the stand-in simulator exchange over their local stream
// socket. Every frame is an 8-byte header (body size u32, kind u16, a u16 that must be 0) and a body of at
// most kMaxBodySize bytes. All numbers are little-endian; a text is a u16 byte count and its bytes (no NUL),
// at most kMaxTextSize bytes. A frame of the client starts its body with the packet id (u32) of the call.
// A reader that meets a header or body it cannot take closes the connection: the two sides are built from
// one source, so a bad frame means a broken or foreign peer, never something to be skipped.
// This is the byte level; what each body holds is written down once, in codec.h.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace orv::platform::simconnect::wire {

static_assert(std::endian::native == std::endian::little, "the frames are copied as they lie in memory");

inline constexpr std::uint32_t kProtocolVersion = 1;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint32_t kMaxBodySize = 64 * 1024;
inline constexpr std::size_t kMaxTextSize = 1024;

// What a client asks for. The simulator's messages use the numbers of RecvId (simconnect.h).
enum class Request : std::uint16_t {
    hello = 1,  // protocol version u32, client name
    addToDataDefinition,
    clearDataDefinition,
    subscribeSystemEvent,
    unsubscribeSystemEvent,
    mapClientEvent,
    addClientEventToGroup,
    setGroupPriority,
    requestData,
    requestDataByType,
    setData,
    transmitClientEvent,
    aiCreateNonAtcAircraft,
    aiReleaseControl,
    aiRemoveObject,
    aiSetFlightPlan,
};
inline constexpr std::uint16_t kLastRequest = static_cast<std::uint16_t>(Request::aiSetFlightPlan);

struct FrameHeader {
    std::uint32_t bodySize = 0;
    std::uint16_t kind = 0;
};

// Reads a header; false when the size is over the limit or the spare field is not 0.
[[nodiscard]] bool parseHeader(std::span<const std::byte> bytes, FrameHeader& header);

// The frame at the front of a byte stream, as both sides split what they read.
struct Frame {
    FrameHeader header;
    std::span<const std::byte> body;  // a view into the stream
    std::size_t size = 0;             // header and body: how far the stream moves on
};
enum class FrameStatus {
    complete,    // frame holds it
    incomplete,  // more bytes must come first
    malformed,   // a bad header: nothing after it can be framed again
};
// The header is checked before its body is waited for, so that a bad size never makes a side wait or grow.
[[nodiscard]] FrameStatus nextFrame(std::span<const std::byte> bytes, Frame& frame);

// Appends the frames of one side to a byte buffer, growing it field by field; or writes one frame into room
// made for it beforehand (exactly its size), in place.
class Writer {
  public:
    explicit Writer(std::vector<std::byte>& out) : m_out(&out), m_at(out.size()) {}
    explicit Writer(std::span<std::byte> room) : m_room(room) {}
    // Starts a frame; its size is filled in by endFrame.
    void beginFrame(std::uint16_t kind);
    void endFrame();

    void u8(std::uint8_t value) { put(&value, sizeof value); }
    void u32(std::uint32_t value) { put(&value, sizeof value); }
    void u64(std::uint64_t value) { put(&value, sizeof value); }
    void f32(float value) { put(&value, sizeof value); }
    void f64(double value) { put(&value, sizeof value); }
    // The caller keeps texts within kMaxTextSize.
    void text(std::string_view value);
    void bytes(std::span<const std::byte> value) { put(value.data(), value.size()); }

  private:
    void put(const void* data, std::size_t size) {
        std::byte* base = m_room.data();
        if (m_out != nullptr) {
            m_out->resize(m_at + size);
            base = m_out->data();
        }
        std::memcpy(base + m_at, data, size);
        m_at += size;
    }
    std::vector<std::byte>* m_out = nullptr;  // null: the frame goes into m_room
    std::span<std::byte> m_room;
    std::size_t m_at = 0;  // where the next field goes
    std::size_t m_frameStart = 0;
};

// Reads one body field by field. A read past the end, or a text over kMaxTextSize, fails and leaves the
// reader failed; ok() tells whether every read so far succeeded.
class Reader {
  public:
    explicit Reader(std::span<const std::byte> body) : m_body(body) {}
    bool u8(std::uint8_t& value) { return get(&value, sizeof value); }
    bool u32(std::uint32_t& value) { return get(&value, sizeof value); }
    bool u64(std::uint64_t& value) { return get(&value, sizeof value); }
    bool f32(float& value) { return get(&value, sizeof value); }
    bool f64(double& value) { return get(&value, sizeof value); }
    // A view into the body.
    bool text(std::string_view& value);
    // Everything not read yet.
    std::span<const std::byte> rest();
    [[nodiscard]] bool ok() const { return m_ok; }
    // Every read succeeded and the body is used up: what a well-formed frame gives.
    [[nodiscard]] bool complete() const { return m_ok && m_at == m_body.size(); }

  private:
    bool get(void* data, std::size_t size);
    std::span<const std::byte> m_body;
    std::size_t m_at = 0;
    bool m_ok = true;
};

}  // namespace orv::platform::simconnect::wire
