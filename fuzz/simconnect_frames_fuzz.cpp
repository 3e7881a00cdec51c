// The frames of the simulator link on arbitrary bytes, split and decoded as each side does it: the first
// byte chooses the side (bit 0 clear: the client reading the simulator's messages; set: the simulator
// reading a client's requests), the rest is the byte stream that side receives. Never a crash or a read
// out of bounds, and what a side accepts is exactly what the one layout writes back, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/simconnect/codec.h"

namespace {

namespace sc = orv::platform::simconnect;
namespace codec = sc::codec;
namespace wire = sc::wire;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkWrittenBack(std::span<const std::byte> frame, const std::vector<std::byte>& again) {
    check(std::ranges::equal(frame, again));
}

// Reads a data block value by value, in an order of types that the input chooses, to its end.
void readValues(std::span<const std::byte> block, unsigned order) {
    sc::DataReader in(block);
    std::size_t text = 0;
    for (unsigned step = order;; ++step) {
        bool read = false;
        switch (step % 6) {
            case 0:
                read = in.int32().has_value();
                break;
            case 1:
                read = in.int64().has_value();
                break;
            case 2:
                read = in.float32().has_value();
                break;
            case 3:
                read = in.float64().has_value();
                break;
            case 4: {
                const auto value = in.string32();
                read = value.has_value();
                check(!read || value->size() <= 32);  // a field without its NUL is read whole
                break;
            }
            default: {
                const auto value = in.stringV();
                read = value.has_value();
                text += read ? value->size() + 1 : 0;
                break;
            }
        }
        if (!read) {
            break;
        }
    }
    check(text <= block.size());
}

void clientSide(const wire::Frame& frame, std::span<const std::byte> bytes, unsigned order) {
    codec::AnyMessage message;
    const sc::Recv* decoded = codec::decodeAnyMessage(frame.header.kind, frame.body, message);
    if (decoded == nullptr) {
        return;
    }
    check(static_cast<std::uint16_t>(decoded->id) == frame.header.kind);
    std::visit(
        [&](const auto& m) {
            check(codec::messageFits(m));
            check(codec::messageFrameSize(m) == frame.size);
            std::vector<std::byte> again;
            codec::encodeMessage(again, m);
            checkWrittenBack(bytes.first(frame.size), again);
            if constexpr (std::is_base_of_v<sc::RecvSimObjectData, std::remove_cvref_t<decltype(m)>>) {
                readValues(m.data, order);
            }
        },
        message);
}

void simulatorSide(const wire::Frame& frame, std::span<const std::byte> bytes, unsigned order) {
    codec::AnyRequest request;
    std::uint32_t packet = 0;
    if (!codec::decodeAnyRequest(frame.header.kind, frame.body, packet, request)) {
        return;
    }
    check(codec::isRequestKind(frame.header.kind));
    std::visit(
        [&](const auto& r) {
            check(codec::requestFits(r));
            check(codec::requestFrameSize(r) == frame.size);
            std::vector<std::byte> again;
            codec::encodeRequest(again, packet, r);
            checkWrittenBack(bytes.first(frame.size), again);
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(r)>, codec::SetData>) {
                readValues(r.block, order);
            }
        },
        request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool requests = (data[0] & 1U) != 0;
    const unsigned order = data[0] >> 1U;
    std::span<const std::byte> stream(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
    // As on a connection: frame after frame, until the bytes run out or a header cannot be framed. A side
    // hangs up at a body it cannot read; going on past one reaches more frames per input.
    wire::Frame frame;
    while (wire::nextFrame(stream, frame) == wire::FrameStatus::complete) {
        check(frame.size <= stream.size() && frame.body.size() <= wire::kMaxBodySize);
        if (requests) {
            simulatorSide(frame, stream, order);
        } else {
            clientSide(frame, stream, order);
        }
        stream = stream.subspan(frame.size);
    }
    return 0;
}
