/*
 * Turns a frame kind known only at run time into the matching struct of AnyRequest or AnyMessage,
 * and appends values to data blocks. The decoders walk the variant's alternatives at compile time
 * and hand the body to the templates of codec.h. Decoded texts and blocks point into the body,
 * which must outlive them.
 */
#include "platform/simconnect/codec.h"

#include <algorithm>
#include <cstring>

namespace orv::platform::simconnect {

namespace codec {

namespace {

// Checks each position against its kind: index 0 must be kind 1, index 1 kind 2, and so on.
// lf_decodeRequest relies on this.
template <std::size_t... I>
constexpr bool lf_requestsInOrder(std::index_sequence<I...>) {
    return ((static_cast<std::size_t>(Layout<std::variant_alternative_t<I, AnyRequest>>::kKind) == I + 1) &&
            ...);
}
// Ties the variant to the range isRequestKind accepts, so a request added on one side alone does
// not compile.
static_assert(std::variant_size_v<AnyRequest> == wire::kLastRequest);
static_assert(lf_requestsInOrder(std::make_index_sequence<std::variant_size_v<AnyRequest>>{}),
              "alternative i of AnyRequest must be request kind i + 1");

// Kind 3 passes N = 0 and 1, then N = 2 emplaces ClearDataDefinition and ends the fold. Kind 0 or
// one past the last matches nothing, leaving packetId and request untouched.
template <std::size_t... I>
bool lf_decodeRequest(std::uint16_t kind, std::span<const std::byte> body, std::uint32_t& packetId,
                      AnyRequest& request, std::index_sequence<I...>) {
    bool decoded = false;
    // Only the alternative of the kind is made and read.
    const auto one = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        if (kind != N + 1) {
            return false;
        }
        // The old alternative is replaced before decoding, so after a bad body the request may be
        // partly filled.
        decoded = decodeRequest(body, packetId, request.emplace<N>());
        return true;
    };
    (one(std::integral_constant<std::size_t, I>{}) || ...);
    return decoded;
}

template <std::size_t... I>
const Recv* lf_decodeMessage(std::uint16_t kind, std::span<const std::byte> body, AnyMessage& message,
                             std::index_sequence<I...>) {
    const Recv* decoded = nullptr;
    const auto one = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        using M = std::variant_alternative_t<N, AnyMessage>;
        // Messages are matched by their RecvId, not by position, so their order in AnyMessage is
        // free.
        if (kind != static_cast<std::uint16_t>(Layout<M>::kKind)) {
            return false;
        }
        auto& m = message.emplace<N>();
        // The pointer refers into the caller's variant and dies when that is next given another
        // message.
        decoded = decodeMessage(body, m) ? &m : nullptr;
        return true;
    };
    (one(std::integral_constant<std::size_t, I>{}) || ...);
    return decoded;
}

}  // namespace

// Reads only the leading four bytes, so the id is available even if the rest would not decode.
bool decodePacketId(std::span<const std::byte> body, std::uint32_t& packetId) {
    wire::Reader in(body);
    return in.u32(packetId);
}

bool isRequestKind(std::uint16_t kind) {
    return kind >= 1 && kind <= wire::kLastRequest;
}

bool decodeAnyRequest(std::uint16_t kind, std::span<const std::byte> body, std::uint32_t& packetId,
                      AnyRequest& request) {
    return lf_decodeRequest(kind, body, packetId, request,
                            std::make_index_sequence<std::variant_size_v<AnyRequest>>{});
}

const Recv* decodeAnyMessage(std::uint16_t kind, std::span<const std::byte> body, AnyMessage& message) {
    return lf_decodeMessage(kind, body, message, std::make_index_sequence<std::variant_size_v<AnyMessage>>{});
}

// Written out because std::span has no operator==; blocks are equal when their bytes are, wherever
// they lie.
bool operator==(const SetData& a, const SetData& b) {
    return a.defineId == b.defineId && a.objectId == b.objectId && a.flags == b.flags &&
           std::ranges::equal(a.block, b.block);
}

void DataWriter::put(const void* data, std::size_t size) {
    // An offset, not a pointer, since resize may move the buffer.
    const std::size_t at = m_out.size();
    m_out.resize(at + size);
    std::memcpy(m_out.data() + at, data, size);
}

void DataWriter::string32(std::string_view text) {
    // Zeroed first, so the tail is NULs: 40 characters keep 31 and one NUL, 5 are followed by 27.
    char field[32] = {};
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
    put(field, sizeof field);
}

void DataWriter::stringV(std::string_view text) {
    const std::size_t size = std::min(text.size(), kMaxTextSize);
    put(text.data(), size);
    // Written even after an empty or cut text, since the NUL marks where the field ends.
    const char end = '\0';
    put(&end, 1);
}

}  // namespace codec

}  // namespace orv::platform::simconnect
