// The one layout of every frame body: each kind reads back as it was written, nothing more or less than a
// whole body is taken, and the frames are byte for byte those the link has always carried (the seeds of the
// frame fuzzer, recorded from the client's calls and the simulator's messages).
#include "platform/simconnect/codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace orv::test {
namespace {

namespace sc = orv::platform::simconnect;
namespace codec = sc::codec;
namespace wire = sc::wire;

// The source folder comes in as a macro from the build, so the seeds are found whatever the
// working directory is.
const std::filesystem::path kSeedFolder =
    std::filesystem::path(VLMR_SOURCE_DIR) / "fuzz" / "corpus" / "simconnect_frames";

// Two doubles (47.46, 8.56), as a position block of SetData and a data answer carry them.
const std::array<std::byte, 16> kPositionBlock = [] {
    // Copies the doubles as they lie in memory, 8 bytes each, which fills the 16 bytes of the
    // block exactly.
    std::array<std::byte, 16> block{};
    const double values[2] = {47.46, 8.56};
    std::memcpy(block.data(), values, sizeof values);
    return block;
}();
// An INT32 1 and an INT32 0.
const std::array<std::byte, 8> kFlagsBlock = {std::byte{1}, {}, {}, {}, {}, {}, {}, {}};

// One of every request, in the order of their kinds; packet ids count from 1 as on a new connection.
std::vector<codec::AnyRequest> lf_requests() {
    // The order carries meaning: the place in this list plus 1 is both the kind and the packet id
    // of a request. An entry in the wrong place fails the index check below, and any change to a
    // value also changes the recorded seeds.
    return {
        codec::Hello{wire::kProtocolVersion, "Velmora_P3D"},
        codec::AddToDataDefinition{402, "PLANE LATITUDE", "degrees", sc::DataType::float64, 0.5f, 7},
        codec::ClearDataDefinition{402},
        codec::SubscribeSystemEvent{201, "Sim"},
        codec::UnsubscribeSystemEvent{201},
        codec::MapClientEvent{301, "FREEZE_LATITUDE_LONGITUDE_SET"},
        codec::AddClientEventToGroup{1, 301, 1},
        codec::SetGroupPriority{1, sc::kGroupPriorityHighest},
        codec::RequestData{109, 402, 3, sc::Period::second},
        codec::RequestDataByType{110, 403, 20000, sc::SimObjectType::aircraft},
        codec::SetData{402, 3, 0, kPositionBlock},
        codec::TransmitClientEvent{3, 301, 1, 1, 16},
        codec::AiCreateNonAtcAircraft{
            "Velmora Test Jet", "VLM101", {47.46, 8.56, 1500.0, -2.5, 1.0, 90.0, 0, 250}, 104},
        codec::AiReleaseControl{3, 105},
        codec::AiRemoveObject{3, 106},
        codec::AiSetFlightPlan{3, "C:\\plans\\VLM101.pln", 107},
    };
}

// One of every message the simulator sends.
std::vector<codec::AnyMessage> lf_messages() {
    using sc::RecvId;
    // The order is that of the alternatives of AnyMessage. The kind, however, comes from the id
    // inside the message and not from the place in the list, so the two need not run in step.
    return {
        sc::RecvException{{RecvId::exception}, sc::SimException::unrecognizedId, 9, 2},
        sc::RecvOpen{{RecvId::open}, "Prepar3D v5", 5, 4, 0, 0, wire::kProtocolVersion, 0},
        sc::RecvQuit{{RecvId::quit}},
        sc::RecvEvent{{RecvId::event}, sc::kNoGroup, 201, 1},
        sc::RecvEventObjectAddRemove{{RecvId::eventObjectAddRemove}, 202, 3, sc::SimObjectType::aircraft},
        sc::RecvEventFilename{{RecvId::eventFilename}, 206, "C:\\flights\\Velmora.fxml"},
        sc::RecvEventFrame{{RecvId::eventFrame}, 204, 60.0f, 1.0f},
        sc::RecvSimObjectData{{RecvId::simObjectData}, 109, 3, 402, 1, 1, kPositionBlock},
        sc::RecvSimObjectDataByType{{{RecvId::simObjectDataByType}, 110, 4, 403, 2, 3, kFlagsBlock}},
        sc::RecvAssignedObjectId{{RecvId::assignedObjectId}, 104, 5},
    };
}

// The bytes of a kind's data block: the part of its body that has no size of its own.
std::size_t lf_blockSize(const auto& m) {
    // Chosen at compile time by the members a type has: `block` first, then `data`. A type with
    // neither has no open-ended part, and its body has one valid length for given field values. A
    // new type that names its block differently would count as having none.
    if constexpr (requires { m.block.size(); }) {
        return m.block.size();
    } else if constexpr (requires { m.data.size(); }) {
        return m.data.size();
    } else {
        return 0;
    }
}

// Packet ids follow the position, so the first request gets 1. The tests and the seeds rely on
// this numbering.
std::vector<std::byte> lf_encode(std::size_t index, const codec::AnyRequest& request) {
    std::vector<std::byte> bytes;
    std::visit([&](const auto& r) { codec::encodeRequest(bytes, static_cast<std::uint32_t>(index + 1), r); },
               request);
    return bytes;
}

// Messages carry no packet id, so the encoder needs nothing besides the message.
std::vector<std::byte> lf_encode(const codec::AnyMessage& message) {
    std::vector<std::byte> bytes;
    std::visit([&](const auto& m) { codec::encodeMessage(bytes, m); }, message);
    return bytes;
}

// Gives a copy of the body with exactly the size asked for. From a body of 8 bytes, size 7 keeps
// the first 7, and size 9 keeps all 8 and adds one 5A.
std::vector<std::byte> lf_with(std::span<const std::byte> body, std::size_t size) {
    std::vector<std::byte> out(body.begin(),
                               body.begin() + static_cast<std::ptrdiff_t>(std::min(size, body.size())));
    out.resize(size, std::byte{0x5A});
    return out;
}

wire::Frame lf_onlyFrame(const std::vector<std::byte>& bytes) {
    wire::Frame frame;
    EXPECT_EQ(wire::nextFrame(bytes, frame), wire::FrameStatus::complete);
    // The frame must take up all the bytes, which shows that the encoder wrote one frame and
    // nothing after it.
    EXPECT_EQ(frame.size, bytes.size());
    return frame;
}

TEST(Codec, EveryRequestReadsBackAsWrittenAndOnlyFromItsWholeBody) {
    const auto requests = lf_requests();
    // Stops the test when a kind is added to the variant without a sample here, so no request goes
    // untested.
    ASSERT_EQ(requests.size(), std::variant_size_v<codec::AnyRequest>);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE("request kind " + std::to_string(i + 1));
        ASSERT_EQ(requests[i].index(), i);
        const auto bytes = lf_encode(i, requests[i]);
        std::visit(
            [&](const auto& r) {
                // The size worked out in advance must be the size really written, or a caller who
                // trusts it for a limit would be misled.
                EXPECT_EQ(bytes.size(), codec::requestFrameSize(r));
                EXPECT_TRUE(codec::requestFits(r));
            },
            requests[i]);
        const wire::Frame frame = lf_onlyFrame(bytes);
        EXPECT_EQ(frame.header.kind, i + 1);

        codec::AnyRequest decoded;
        std::uint32_t packet = 0;
        ASSERT_TRUE(codec::decodeAnyRequest(frame.header.kind, frame.body, packet, decoded));
        // The packet id is a part of the body, not of the header, so the decoder hands it back
        // apart from the request.
        EXPECT_EQ(packet, i + 1);
        EXPECT_TRUE(decoded == requests[i]);

        // One byte short of the sized fields, and one byte more than the whole body.
        const std::size_t block = std::visit([](const auto& r) { return lf_blockSize(r); }, requests[i]);
        // Takes off the whole block first and then one byte more, so the cut falls into the sized
        // fields. SetData has 16 bytes of those and a block of 16: of its 32 bytes 15 remain.
        // Cutting one byte from the end would just give a shorter block.
        const auto shorter = lf_with(frame.body, frame.body.size() - block - 1);
        EXPECT_FALSE(codec::decodeAnyRequest(frame.header.kind, shorter, packet, decoded));
        const auto longer = lf_with(frame.body, frame.body.size() + 1);
        const bool read = codec::decodeAnyRequest(frame.header.kind, longer, packet, decoded);
        if (block == 0) {
            // Without a block the decoder must use up the body exactly, so a byte left over is an
            // error.
            EXPECT_FALSE(read);
        } else {
            // A block is the rest of the body: the extra byte is the block's.
            ASSERT_TRUE(read);
            EXPECT_EQ(std::visit([](const auto& r) { return lf_blockSize(r); }, decoded), block + 1);
        }
    }
}

TEST(Codec, EveryMessageReadsBackAsWrittenAndOnlyFromItsWholeBody) {
    const auto messages = lf_messages();
    // As with the requests, a kind added to the variant needs a sample here.
    ASSERT_EQ(messages.size(), std::variant_size_v<codec::AnyMessage>);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        ASSERT_EQ(messages[i].index(), i);
        const auto bytes = lf_encode(messages[i]);
        // The lambda names its return type for two reasons: std::visit wants the same type from
        // all alternatives, and a reference to the common base avoids a copy that would lose the
        // rest of the message.
        const auto& sample = std::visit([](const auto& m) -> const sc::Recv& { return m; }, messages[i]);
        SCOPED_TRACE("message kind " + std::to_string(static_cast<std::uint32_t>(sample.id)));
        std::visit(
            [&](const auto& m) {
                EXPECT_EQ(bytes.size(), codec::messageFrameSize(m));
                EXPECT_TRUE(codec::messageFits(m));
            },
            messages[i]);
        const wire::Frame frame = lf_onlyFrame(bytes);
        EXPECT_EQ(frame.header.kind, static_cast<std::uint16_t>(sample.id));

        codec::AnyMessage decoded;
        // Success is told by the pointer: null for a refusal, else the message seen as its base.
        // The full message is in `decoded`.
        const sc::Recv* read = codec::decodeAnyMessage(frame.header.kind, frame.body, decoded);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->id, sample.id);
        EXPECT_TRUE(decoded == messages[i]);

        const std::size_t block = std::visit([](const auto& m) { return lf_blockSize(m); }, messages[i]);
        // A message without sized fields has nothing to cut. The subtraction below is unsigned, so
        // 0 - 0 - 1 would wrap to a huge size.
        if (frame.body.size() > block) {
            const auto shorter = lf_with(frame.body, frame.body.size() - block - 1);
            EXPECT_EQ(codec::decodeAnyMessage(frame.header.kind, shorter, decoded), nullptr);
        }
        const auto longer = lf_with(frame.body, frame.body.size() + 1);
        read = codec::decodeAnyMessage(frame.header.kind, longer, decoded);
        // The same rule as for requests: an extra byte is refused, unless a block at the end can
        // take it in.
        if (block == 0) {
            EXPECT_EQ(read, nullptr);
        } else {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(std::visit([](const auto& m) { return lf_blockSize(m); }, decoded), block + 1);
        }
    }
}

TEST(Codec, KindsOutsideTheTablesAreRefused) {
    const std::vector<std::byte> body(64);
    codec::AnyRequest request;
    std::uint32_t packet = 0;
    // The values just outside the range on both sides, and the largest a 16-bit kind can hold. A
    // table indexed by the kind without a check would be read out of bounds here.
    for (const std::uint16_t kind : std::array<std::uint16_t, 3>{0, wire::kLastRequest + 1, 0xFFFF}) {
        EXPECT_FALSE(codec::isRequestKind(kind)) << kind;
        EXPECT_FALSE(codec::decodeAnyRequest(kind, body, packet, request)) << kind;
    }
    codec::AnyMessage message;
    // The null message, and the ones this simulator never sends.
    for (const sc::RecvId kind : {sc::RecvId::null, sc::RecvId::assignedObjectId, sc::RecvId::clientData}) {
        EXPECT_EQ(codec::decodeAnyMessage(static_cast<std::uint16_t>(kind), {}, message), nullptr);
    }
    EXPECT_EQ(codec::decodeAnyMessage(10, {}, message), nullptr);
}

TEST(Codec, TextsAreReadAndWrittenUpToTheirLimit) {
    // The limit itself is allowed and one character more is not. Both lengths are tried on the
    // writing side and on the reading side.
    const std::string longest(sc::kMaxTextSize, 'x');
    const std::string tooLong(sc::kMaxTextSize + 1, 'x');
    EXPECT_TRUE(codec::requestFits(codec::SubscribeSystemEvent{201, longest}));
    EXPECT_FALSE(codec::requestFits(codec::SubscribeSystemEvent{201, tooLong}));
    EXPECT_FALSE(codec::messageFits(sc::RecvEventFilename{{sc::RecvId::eventFilename}, 206, tooLong}));

    // The body is put together by hand, so that a text over the limit reaches the decoder without
    // passing through the encoder.
    for (const std::string* text : {&longest, &tooLong}) {
        std::vector<std::byte> body;
        wire::Writer out(body);
        // The layout is the packet id, the event id, the length of the text in 16 bits, and then
        // the characters without a null.
        out.u32(7);
        out.u32(201);
        const auto size = static_cast<std::uint16_t>(text->size());
        out.bytes(std::as_bytes(std::span(&size, 1)));
        out.bytes(std::as_bytes(std::span(text->data(), text->size())));
        codec::SubscribeSystemEvent read;
        std::uint32_t packet = 0;
        // Compares addresses to tell which of the two texts is in use: the decoder must accept the
        // longest one and refuse the other.
        EXPECT_EQ(codec::decodeRequest(body, packet, read), text == &longest) << text->size();
    }
}

TEST(Codec, SetDataTakesTheLargestBlockInOneFrame) {
    const std::vector<std::byte> block(sc::kMaxDataSize);
    const codec::SetData request{402, 3, 0, block};
    EXPECT_TRUE(codec::requestFits(request));
    // The 16 bytes are the packet id and the three 32-bit fields that stand before the block.
    EXPECT_EQ(codec::requestFrameSize(request), wire::kHeaderSize + 16 + sc::kMaxDataSize);
    // One byte more than a body can hold beside those 16 bytes, so the request as a whole no
    // longer fits.
    const std::vector<std::byte> tooLarge(wire::kMaxBodySize - 16 + 1);
    EXPECT_FALSE(codec::requestFits(codec::SetData{402, 3, 0, tooLarge}));
}

TEST(Codec, DataBlocksReadBackValueByValue) {
    std::vector<std::byte> block;
    codec::DataWriter out(block);
    out.int32(-7);
    out.int64(-8'000'000'000);
    out.float32(1.5f);
    out.float64(47.46);
    // The field has a fixed 32 bytes. Of the 32 letters 31 are kept, so that the text still ends
    // with a NUL, and that is what the reader returns below.
    out.string32(std::string(32, 'a'));  // one byte is kept for the NUL
    out.string32("VLM101");
    // A text of variable length is cut to the limit and not refused: one letter too many goes in
    // and kMaxTextSize letters come out.
    out.stringV(std::string(sc::kMaxTextSize + 1, 'b'));
    out.stringV("");
    // The values lie close together without padding or marks of their type. The long text takes
    // its limit plus a NUL, and the empty one just the NUL.
    EXPECT_EQ(block.size(), 4 + 8 + 4 + 8 + 32 + 32 + sc::kMaxTextSize + 1 + 1);

    // Nothing in the block tells what comes next, so the reads must follow the order of the
    // writes. One read of the wrong type would shift all that follow.
    sc::DataReader in(block);
    EXPECT_EQ(in.int32(), -7);
    EXPECT_EQ(in.int64(), -8'000'000'000);
    EXPECT_EQ(in.float32(), 1.5f);
    EXPECT_EQ(in.float64(), 47.46);
    EXPECT_EQ(in.string32(), std::string(31, 'a'));
    EXPECT_EQ(in.string32(), "VLM101");
    EXPECT_EQ(in.stringV(), std::string(sc::kMaxTextSize, 'b'));
    EXPECT_EQ(in.stringV(), "");
    // At the end of the block a read gives no value, which a caller can tell from a stored 0.
    EXPECT_EQ(in.int32(), std::nullopt);
}

// The seeds hold a selector byte (0: what the client reads, 1: what the simulator reads) and a stream of
// frames. VLMR_WRITE_FUZZ_SEEDS=1 writes them anew from the tables, for a deliberate change of a layout.
TEST(Codec, FuzzSeedsAreTheFramesOfTheTables) {
    std::vector<std::byte> requests{std::byte{1}};
    const auto requestTable = lf_requests();
    // The place in the table again gives the packet id, so moving an entry changes the bytes of
    // the seed.
    for (std::size_t i = 0; i < requestTable.size(); ++i) {
        const auto frame = lf_encode(i, requestTable[i]);
        requests.insert(requests.end(), frame.begin(), frame.end());
    }
    std::vector<std::byte> messages{std::byte{0}};
    for (const auto& message : lf_messages()) {
        const auto frame = lf_encode(message);
        messages.insert(messages.end(), frame.begin(), frame.end());
    }
    const std::pair<const char*, const std::vector<std::byte>*> seeds[] = {{"requests", &requests},
                                                                           {"messages", &messages}};
    for (const auto& [name, bytes] : seeds) {
        const auto path = kSeedFolder / name;
        // The variable just has to be set; its value is not looked at. The comparison below runs
        // in this case too and reads back what was written. The inner block matters, as it closes
        // the file before it is opened for reading.
        if (std::getenv("VLMR_WRITE_FUZZ_SEEDS") != nullptr) {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
            ASSERT_TRUE(file.good()) << path;
        }
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file.good()) << path;
        // Stream buffer iterators deliver the raw bytes. Formatted reading would skip those that
        // look like white space.
        const std::vector<char> text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const auto seed = std::as_bytes(std::span(text));
        const auto [onFile, encoded] = std::ranges::mismatch(seed, *bytes);
        // mismatch stops at the end of the shorter range, so both positions must be at their ends.
        // If the file held just the first 10 bytes of a longer encoding, `onFile` would be at its
        // end but `encoded` would not.
        EXPECT_TRUE(onFile == seed.end() && encoded == bytes->end())
            << name << " differs from byte " << (onFile - seed.begin()) << " on (" << seed.size()
            << " bytes on file, " << bytes->size() << " encoded)";
    }
}

}  // namespace
}  // namespace orv::test
