#pragma once
// The body of every frame on the simulator link, written down once for both sides: one plain struct per
// request (wire::Request) and per message of the simulator (the Recv structs of simconnect.h), and one field
// list per struct (Layout<T>) from which the size, the encoding and the decoding all follow. The client and
// the stand-in simulator read and write frames only through these functions, so the two sides cannot come
// to disagree about a layout.
//
// A decode takes the whole body or nothing: a field past the end, a text over kMaxTextSize or a byte left
// over refuses the frame. The one exception is a data block (SetData, the data messages), which is the rest
// of the body by definition; its layout is the client's data definition (DataReader, DataWriter).
// Texts and blocks of a decoded struct are views into the body.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/simconnect/simconnect.h"
#include "platform/simconnect/wire.h"

namespace orv::platform::simconnect::codec {

static_assert(kMaxTextSize == wire::kMaxTextSize);

using Request = wire::Request;
using Block = std::span<const std::byte>;

// ---- requests, each body after the packet id of the call

struct Hello {
    std::uint32_t protocolVersion = wire::kProtocolVersion;
    std::string_view name;
    bool operator==(const Hello&) const = default;
};
struct AddToDataDefinition {
    std::uint32_t defineId = 0;
    std::string_view variable;
    std::string_view unit;
    DataType type = DataType::float64;
    float epsilon = 0.0f;
    std::uint32_t datumId = kUnusedDatum;
    bool operator==(const AddToDataDefinition&) const = default;
};
struct ClearDataDefinition {
    std::uint32_t defineId = 0;
    bool operator==(const ClearDataDefinition&) const = default;
};
struct SubscribeSystemEvent {
    std::uint32_t eventId = 0;
    std::string_view name;
    bool operator==(const SubscribeSystemEvent&) const = default;
};
struct UnsubscribeSystemEvent {
    std::uint32_t eventId = 0;
    bool operator==(const UnsubscribeSystemEvent&) const = default;
};
struct MapClientEvent {
    std::uint32_t eventId = 0;
    std::string_view name;
    bool operator==(const MapClientEvent&) const = default;
};
struct AddClientEventToGroup {
    std::uint32_t groupId = 0;
    std::uint32_t eventId = 0;
    std::uint8_t maskable = 0;  // 0 or 1; kept as the byte it is, so that a frame reads back as it was sent
    bool operator==(const AddClientEventToGroup&) const = default;
};
struct SetGroupPriority {
    std::uint32_t groupId = 0;
    std::uint32_t priority = 0;
    bool operator==(const SetGroupPriority&) const = default;
};
struct RequestData {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0;
    Period period = Period::once;
    bool operator==(const RequestData&) const = default;
};
struct RequestDataByType {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t radiusMeters = 0;
    SimObjectType type = SimObjectType::aircraft;
    bool operator==(const RequestDataByType&) const = default;
};
struct SetData {
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0;
    std::uint32_t flags = 0;
    Block block;  // laid out as the definition; the rest of the body
};
bool operator==(const SetData& a, const SetData& b);
struct TransmitClientEvent {
    std::uint32_t objectId = 0;
    std::uint32_t eventId = 0;
    std::uint32_t data = 0;
    std::uint32_t groupId = 0;
    std::uint32_t flags = 0;
    bool operator==(const TransmitClientEvent&) const = default;
};
struct AiCreateNonAtcAircraft {
    std::string_view containerTitle;
    std::string_view tailNumber;
    InitPosition position;
    std::uint32_t requestId = 0;
    bool operator==(const AiCreateNonAtcAircraft&) const = default;
};
struct AiReleaseControl {
    std::uint32_t objectId = 0;
    std::uint32_t requestId = 0;
    bool operator==(const AiReleaseControl&) const = default;
};
struct AiRemoveObject {
    std::uint32_t objectId = 0;
    std::uint32_t requestId = 0;
    bool operator==(const AiRemoveObject&) const = default;
};
struct AiSetFlightPlan {
    std::uint32_t objectId = 0;
    std::string_view planPath;
    std::uint32_t requestId = 0;
    bool operator==(const AiSetFlightPlan&) const = default;
};

// Every request, in the order of wire::Request: alternative i is request kind i + 1.
using AnyRequest =
    std::variant<Hello, AddToDataDefinition, ClearDataDefinition, SubscribeSystemEvent,
                 UnsubscribeSystemEvent, MapClientEvent, AddClientEventToGroup, SetGroupPriority, RequestData,
                 RequestDataByType, SetData, TransmitClientEvent, AiCreateNonAtcAircraft, AiReleaseControl,
                 AiRemoveObject, AiSetFlightPlan>;

// Every message the simulator sends.
using AnyMessage =
    std::variant<RecvException, RecvOpen, RecvQuit, RecvEvent, RecvEventObjectAddRemove, RecvEventFilename,
                 RecvEventFrame, RecvSimObjectData, RecvSimObjectDataByType>;

// ---- field lists: fields(x) ties the fields of x in the order they lie on the wire. A field is a u8, u32,
// f32 or f64 number, an enumeration sent as its u32, a text, a struct with a layout of its own, or, last of
// all, a Block.

template <class T>
struct Layout;

template <>
struct Layout<InitPosition> {
    static constexpr auto fields(auto& p) {
        return std::tie(p.latitude, p.longitude, p.altitude, p.pitch, p.bank, p.heading, p.onGround,
                        p.airspeed);
    }
};

template <>
struct Layout<Hello> {
    static constexpr Request kKind = Request::hello;
    static constexpr auto fields(auto& m) { return std::tie(m.protocolVersion, m.name); }
};
template <>
struct Layout<AddToDataDefinition> {
    static constexpr Request kKind = Request::addToDataDefinition;
    static constexpr auto fields(auto& m) {
        return std::tie(m.defineId, m.variable, m.unit, m.type, m.epsilon, m.datumId);
    }
};
template <>
struct Layout<ClearDataDefinition> {
    static constexpr Request kKind = Request::clearDataDefinition;
    static constexpr auto fields(auto& m) { return std::tie(m.defineId); }
};
template <>
struct Layout<SubscribeSystemEvent> {
    static constexpr Request kKind = Request::subscribeSystemEvent;
    static constexpr auto fields(auto& m) { return std::tie(m.eventId, m.name); }
};
template <>
struct Layout<UnsubscribeSystemEvent> {
    static constexpr Request kKind = Request::unsubscribeSystemEvent;
    static constexpr auto fields(auto& m) { return std::tie(m.eventId); }
};
template <>
struct Layout<MapClientEvent> {
    static constexpr Request kKind = Request::mapClientEvent;
    static constexpr auto fields(auto& m) { return std::tie(m.eventId, m.name); }
};
template <>
struct Layout<AddClientEventToGroup> {
    static constexpr Request kKind = Request::addClientEventToGroup;
    static constexpr auto fields(auto& m) { return std::tie(m.groupId, m.eventId, m.maskable); }
};
template <>
struct Layout<SetGroupPriority> {
    static constexpr Request kKind = Request::setGroupPriority;
    static constexpr auto fields(auto& m) { return std::tie(m.groupId, m.priority); }
};
template <>
struct Layout<RequestData> {
    static constexpr Request kKind = Request::requestData;
    static constexpr auto fields(auto& m) { return std::tie(m.requestId, m.defineId, m.objectId, m.period); }
};
template <>
struct Layout<RequestDataByType> {
    static constexpr Request kKind = Request::requestDataByType;
    static constexpr auto fields(auto& m) {
        return std::tie(m.requestId, m.defineId, m.radiusMeters, m.type);
    }
};
template <>
struct Layout<SetData> {
    static constexpr Request kKind = Request::setData;
    static constexpr auto fields(auto& m) { return std::tie(m.defineId, m.objectId, m.flags, m.block); }
};
template <>
struct Layout<TransmitClientEvent> {
    static constexpr Request kKind = Request::transmitClientEvent;
    static constexpr auto fields(auto& m) {
        return std::tie(m.objectId, m.eventId, m.data, m.groupId, m.flags);
    }
};
template <>
struct Layout<AiCreateNonAtcAircraft> {
    static constexpr Request kKind = Request::aiCreateNonAtcAircraft;
    static constexpr auto fields(auto& m) {
        return std::tie(m.containerTitle, m.tailNumber, m.position, m.requestId);
    }
};
template <>
struct Layout<AiReleaseControl> {
    static constexpr Request kKind = Request::aiReleaseControl;
    static constexpr auto fields(auto& m) { return std::tie(m.objectId, m.requestId); }
};
template <>
struct Layout<AiRemoveObject> {
    static constexpr Request kKind = Request::aiRemoveObject;
    static constexpr auto fields(auto& m) { return std::tie(m.objectId, m.requestId); }
};
template <>
struct Layout<AiSetFlightPlan> {
    static constexpr Request kKind = Request::aiSetFlightPlan;
    static constexpr auto fields(auto& m) { return std::tie(m.objectId, m.planPath, m.requestId); }
};

template <>
struct Layout<RecvException> {
    static constexpr RecvId kKind = RecvId::exception;
    static constexpr auto fields(auto& m) { return std::tie(m.exception, m.sendId, m.index); }
};
template <>
struct Layout<RecvOpen> {
    static constexpr RecvId kKind = RecvId::open;
    static constexpr auto fields(auto& m) {
        return std::tie(m.applicationName, m.applicationVersionMajor, m.applicationVersionMinor,
                        m.applicationBuildMajor, m.applicationBuildMinor, m.simConnectVersionMajor,
                        m.simConnectVersionMinor);
    }
};
template <>
struct Layout<RecvQuit> {
    static constexpr RecvId kKind = RecvId::quit;
    static constexpr auto fields(auto& /*m*/) { return std::tuple<>(); }
};
template <>
struct Layout<RecvEvent> {
    static constexpr RecvId kKind = RecvId::event;
    static constexpr auto fields(auto& m) { return std::tie(m.groupId, m.eventId, m.data); }
};
template <>
struct Layout<RecvEventObjectAddRemove> {
    static constexpr RecvId kKind = RecvId::eventObjectAddRemove;
    static constexpr auto fields(auto& m) { return std::tie(m.eventId, m.objectId, m.objectType); }
};
template <>
struct Layout<RecvEventFilename> {
    static constexpr RecvId kKind = RecvId::eventFilename;
    static constexpr auto fields(auto& m) { return std::tie(m.eventId, m.fileName); }
};
template <>
struct Layout<RecvEventFrame> {
    static constexpr RecvId kKind = RecvId::eventFrame;
    static constexpr auto fields(auto& m) { return std::tie(m.eventId, m.frameRate, m.simSpeed); }
};
template <>
struct Layout<RecvSimObjectData> {
    static constexpr RecvId kKind = RecvId::simObjectData;
    static constexpr auto fields(auto& m) {
        return std::tie(m.requestId, m.objectId, m.defineId, m.entryNumber, m.outOf, m.data);
    }
};
template <>
struct Layout<RecvSimObjectDataByType> {
    static constexpr RecvId kKind = RecvId::simObjectDataByType;
    static constexpr auto fields(auto& m) { return Layout<RecvSimObjectData>::fields(m); }
};

// ---- how one field lies on the wire

namespace detail {

template <class T>
constexpr bool isWireEnum() {
    if constexpr (std::is_enum_v<T>) {
        return std::is_same_v<std::underlying_type_t<T>, std::uint32_t>;
    } else {
        return false;
    }
}

template <class T>
using FieldsOf = decltype(Layout<T>::fields(std::declval<T&>()));

// A Block takes the rest of the body, so nothing can follow it.
template <class Tuple, std::size_t... I>
constexpr bool blockOnlyLast(std::index_sequence<I...>) {
    constexpr bool isBlock[] = {std::is_same_v<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>, Block>...,
                                false};
    for (std::size_t i = 0; i + 1 < sizeof...(I); ++i) {
        if (isBlock[i]) {
            return false;
        }
    }
    return true;
}
template <class T>
constexpr bool wellLaidOut() {
    using Fields = FieldsOf<T>;
    return blockOnlyLast<Fields>(std::make_index_sequence<std::tuple_size_v<Fields>>{});
}

template <class T>
constexpr std::size_t fieldSize(const T& value) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return 1;
    } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, float> || isWireEnum<T>()) {
        return 4;
    } else if constexpr (std::is_same_v<T, double>) {
        return 8;
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return 2 + value.size();
    } else if constexpr (std::is_same_v<T, Block>) {
        return value.size();
    } else {
        return std::apply([](const auto&... field) { return (std::size_t{0} + ... + fieldSize(field)); },
                          Layout<T>::fields(value));
    }
}

template <class T>
bool textsFit(const T& value) {
    if constexpr (std::is_same_v<T, std::string_view>) {
        return value.size() <= kMaxTextSize;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, Block>) {
        return true;
    } else {
        return std::apply([](const auto&... field) { return (true && ... && textsFit(field)); },
                          Layout<T>::fields(value));
    }
}

template <class T>
void putField(wire::Writer& out, const T& value) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        out.u8(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        out.u32(value);
    } else if constexpr (isWireEnum<T>()) {
        out.u32(static_cast<std::uint32_t>(value));
    } else if constexpr (std::is_same_v<T, float>) {
        out.f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        out.f64(value);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        out.text(value);
    } else if constexpr (std::is_same_v<T, Block>) {
        out.bytes(value);
    } else {
        static_assert(wellLaidOut<T>());
        std::apply([&](const auto&... field) { (putField(out, field), ...); }, Layout<T>::fields(value));
    }
}

template <class T>
bool getField(wire::Reader& in, T& value) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return in.u8(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return in.u32(value);
    } else if constexpr (isWireEnum<T>()) {
        std::uint32_t code = 0;
        if (!in.u32(code)) {
            return false;
        }
        value = static_cast<T>(code);
        return true;
    } else if constexpr (std::is_same_v<T, float>) {
        return in.f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return in.f64(value);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return in.text(value);
    } else if constexpr (std::is_same_v<T, Block>) {
        value = in.rest();
        return in.ok();
    } else {
        static_assert(wellLaidOut<T>());
        return std::apply([&](auto&... field) { return (true && ... && getField(in, field)); },
                          Layout<T>::fields(value));
    }
}

}  // namespace detail

// ---- frames

// The bytes a whole frame of the request takes, header and packet id included.
template <class R>
constexpr std::size_t requestFrameSize(const R& request) {
    return wire::kHeaderSize + 4 + detail::fieldSize(request);
}
template <class M>
constexpr std::size_t messageFrameSize(const M& message) {
    return wire::kHeaderSize + detail::fieldSize(message);
}

// Whether every text is within kMaxTextSize and the body within kMaxBodySize: what an encode needs.
template <class R>
bool requestFits(const R& request) {
    return detail::textsFit(request) && requestFrameSize(request) - wire::kHeaderSize <= wire::kMaxBodySize;
}
template <class M>
bool messageFits(const M& message) {
    return detail::textsFit(message) && messageFrameSize(message) - wire::kHeaderSize <= wire::kMaxBodySize;
}

// Appends one frame; the request or message must fit.
template <class R>
void encodeRequest(wire::Writer& writer, std::uint32_t packetId, const R& request) {
    writer.beginFrame(static_cast<std::uint16_t>(Layout<R>::kKind));
    writer.u32(packetId);
    detail::putField(writer, request);
    writer.endFrame();
}
template <class R>
void encodeRequest(std::vector<std::byte>& out, std::uint32_t packetId, const R& request) {
    const std::size_t at = out.size();
    out.resize(at + requestFrameSize(request));
    wire::Writer writer{std::span(out).subspan(at)};
    encodeRequest(writer, packetId, request);
}
// Writes the frame into room of exactly requestFrameSize(request) bytes.
template <class R>
void encodeRequest(std::span<std::byte> room, std::uint32_t packetId, const R& request) {
    wire::Writer writer(room);
    encodeRequest(writer, packetId, request);
}
template <class M>
void encodeMessage(std::vector<std::byte>& out, const M& message) {
    const std::size_t at = out.size();
    out.resize(at + messageFrameSize(message));
    wire::Writer writer{std::span(out).subspan(at)};
    writer.beginFrame(static_cast<std::uint16_t>(Layout<M>::kKind));
    detail::putField(writer, message);
    writer.endFrame();
}

// A message of the struct's kind with its id set, for a sender to fill in.
template <class M>
M newMessage() {
    M message;
    message.id = Layout<M>::kKind;
    return message;
}

// Reads the body of one frame of the struct's kind; false unless it is exactly one such body.
template <class R>
[[nodiscard]] bool decodeRequest(std::span<const std::byte> body, std::uint32_t& packetId, R& request) {
    wire::Reader in(body);
    return in.u32(packetId) && detail::getField(in, request) && in.complete();
}
template <class M>
[[nodiscard]] bool decodeMessage(std::span<const std::byte> body, M& message) {
    message.id = Layout<M>::kKind;
    wire::Reader in(body);
    return detail::getField(in, message) && in.complete();
}

// The packet id a request body starts with; false when there is none.
[[nodiscard]] bool decodePacketId(std::span<const std::byte> body, std::uint32_t& packetId);
// Whether a frame kind names a request.
[[nodiscard]] bool isRequestKind(std::uint16_t kind);

// Reads a frame of any kind into the alternative of its kind: false for an unknown kind or a bad body.
[[nodiscard]] bool decodeAnyRequest(std::uint16_t kind, std::span<const std::byte> body,
                                    std::uint32_t& packetId, AnyRequest& request);
// The message held by the variant, or nullptr for an unknown kind or a bad body.
[[nodiscard]] const Recv* decodeAnyMessage(std::uint16_t kind, std::span<const std::byte> body,
                                           AnyMessage& message);

// ---- data blocks

// Appends values in the layout DataReader (simconnect.h) reads back: INT32 and FLOAT32 in 4 bytes, INT64 and
// FLOAT64 in 8, STRING32 as 32 bytes (at most 31 of text, then NULs), STRINGV as the text and one NUL.
class DataWriter {
  public:
    explicit DataWriter(std::vector<std::byte>& out) : m_out(out) {}
    void int32(std::int32_t value) { put(&value, sizeof value); }
    void int64(std::int64_t value) { put(&value, sizeof value); }
    void float32(float value) { put(&value, sizeof value); }
    void float64(double value) { put(&value, sizeof value); }
    void string32(std::string_view text);
    // A text of no more than kMaxTextSize bytes: the rest is cut off.
    void stringV(std::string_view text);

  private:
    void put(const void* data, std::size_t size);
    std::vector<std::byte>& m_out;
};

}  // namespace orv::platform::simconnect::codec
