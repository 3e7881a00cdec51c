// The SimConnect client against the stand-in simulator, and against a raw socket that misbehaves.
#include "platform/simconnect/simconnect.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>
#include <variant>

#include <gtest/gtest.h>

#include "platform/simconnect/codec.h"
#include "platform/simconnect/wire.h"
#include "support/case_name.h"
#include "support/simconnect_support.h"
#include "support/wait.h"

namespace orv::test {
namespace {

namespace codec = sc::codec;
using sc::RecvId;
using simulator::SimulatorIdentity;

struct OpenCase {
    std::string name;
    SimulatorIdentity identity;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class SimConnectOpenTest : public SimConnectTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(SimConnectOpenTest, OpenTellsTheSimulatorsNameAndVersion) {
    auto o = options();
    o.identity = GetParam().identity;
    start(o);
    sc::Handle handle = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kOk);
    m_handles.push_back(handle);
    const auto opens = only(exchange(handle), RecvId::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, GetParam().identity.name);
    const auto& v = GetParam().identity.version;
    EXPECT_EQ(
        (std::array{opens[0].version[0], opens[0].version[1], opens[0].version[2], opens[0].version[3]}), v);
    ASSERT_EQ(m_sim->clients().size(), 1u);
    EXPECT_EQ(m_sim->clients()[0].name, "Velmora_P3D");
}

INSTANTIATE_TEST_SUITE_P(Identities, SimConnectOpenTest,
                         ::testing::Values(OpenCase{"P3dV5", SimulatorIdentity::p3dV5()},
                                           OpenCase{"P3dV6", SimulatorIdentity::p3dV6()},
                                           OpenCase{"OtherSimulator", {"KittyHawk", {11, 2, 3, 4}}}),
                         CaseName{});

TEST_F(SimConnectTest, OpenFailsWhenNothingListensAndAfterTheSimulatorEnded) {
    sc::setServerSocketPath(m_socket);
    sc::Handle handle = reinterpret_cast<sc::Handle>(&m_dir);
    EXPECT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kFail);
    EXPECT_EQ(handle, nullptr);

    start();
    m_sim.reset();
    EXPECT_FALSE(std::filesystem::exists(m_socket));
    EXPECT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kFail);
}

TEST_F(SimConnectTest, SocketFolderAndSocketAreTheUsersAlone) {
    start();
    struct stat folder {};
    struct stat socket {};
    ASSERT_EQ(::stat(m_socket.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(m_socket.c_str(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    // A second simulator on the same path is refused rather than stealing the socket.
    EXPECT_THROW(simulator::Simulator second(options()), std::runtime_error);
}

struct Reentry {
    sc::Handle handle = nullptr;
    std::vector<Received> got;
    bool throwOnSim = true;
};

void lf_requestThenThrow(const sc::Recv& message, void* context) {
    auto& state = *static_cast<Reentry*>(context);
    recordMessage(message, &state.got);
    if (message.id == RecvId::event && state.throwOnSim) {
        state.throwOnSim = false;
        // Calls from inside the procedure reach the simulator once the procedure is left, also by a throw.
        EXPECT_EQ(sc::SimConnect_RequestDataOnSimObject(state.handle, 109, 409, sc::kObjectIdUser,
                                                        sc::Period::once),
                  sc::kOk);
        throw std::runtime_error("handler failed");
    }
}

TEST_F(SimConnectTest, DispatchLetsTheProcedureCallBackAndThrowWithoutLosingMessages) {
    start();
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 409, "SIM ON GROUND", "Bool", sc::DataType::int64),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 201, "Sim"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 204, "Frame"), sc::kOk);
    m_sim->runFrames(2);  // the state of "Sim" at once, then two frames

    Reentry state;
    state.handle = handle;
    EXPECT_THROW(sc::SimConnect_CallDispatch(handle, lf_requestThenThrow, &state), std::runtime_error);
    ASSERT_EQ(state.got.size(), 1u);
    EXPECT_EQ(state.got[0].eventId, 201u);
    EXPECT_EQ(state.got[0].data, 1u);

    m_sim->pump();
    EXPECT_EQ(sc::SimConnect_CallDispatch(handle, lf_requestThenThrow, &state), sc::kOk);
    ASSERT_EQ(state.got.size(), 4u);
    EXPECT_EQ(state.got[1].id, RecvId::eventFrame);
    EXPECT_EQ(state.got[2].id, RecvId::eventFrame);
    EXPECT_EQ(state.got[3].id, RecvId::simObjectData);
    EXPECT_EQ(state.got[3].requestId, 109u);
}

TEST_F(SimConnectTest, OversizedArgumentsAreRefusedBeforeAnythingIsCopied) {
    start();
    const sc::Handle handle = open();
    const double small = 1.0;
    // A size beyond one frame with a block of 8 bytes: refused before the block is read.
    EXPECT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 402, 3, 0, 0, 1u << 20, &small),
              sc::kInvalidArgument);
    EXPECT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 402, 3, 0, 2, 8, &small), sc::kInvalidArgument);
    const std::string longTitle(sc::kMaxTextSize + 1, 'x');
    EXPECT_EQ(sc::SimConnect_AICreateNonATCAircraft(handle, longTitle, "N1", {}, 104), sc::kInvalidArgument);
    EXPECT_EQ(sc::SimConnect_AddToDataDefinition(nullptr, 1, "TITLE", ""), sc::kInvalidArgument);
    // The connection is still good.
    EXPECT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 201, "Sim"), sc::kOk);
    EXPECT_EQ(only(exchange(handle), RecvId::event).size(), 1u);
}

TEST_F(SimConnectTest, QuitIsHandedOverOnceAlsoWhenTheSimulatorJustGoes) {
    start();
    const sc::Handle first = open();
    m_sim->quit();
    auto got = dispatch(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, RecvId::quit);

    const sc::Handle second = open();
    m_sim.reset();  // gone without a word: the client says QUIT itself
    got = dispatch(second);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, RecvId::quit);
    EXPECT_TRUE(dispatch(first).empty());  // its simulator's QUIT was handed over already
    EXPECT_TRUE(dispatch(second).empty());
    EXPECT_EQ(sc::SimConnect_CallDispatch(second, recordMessage, &got), sc::kFail);
    EXPECT_EQ(sc::SimConnect_SubscribeToSystemEvent(second, 201, "Sim"), sc::kFail);
}

// A listener at the test's socket in the simulator's place: the test reads and writes the bytes itself.
class RawPeer {
  public:
    explicit RawPeer(const std::filesystem::path& socket) {
        std::filesystem::create_directories(socket.parent_path());
        sc::LocalAddress address;
        EXPECT_TRUE(sc::makeLocalAddress(socket, address));
        m_listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(
            ::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length), 0);
        EXPECT_EQ(::listen(m_listener.get(), 1), 0);
        sc::setServerSocketPath(socket);
    }
    // The client has connected: its end of the connection.
    int accept() {
        m_peer.reset(::accept(m_listener.get(), nullptr, nullptr));
        EXPECT_TRUE(m_peer.valid());
        return m_peer.get();
    }
    // Reads up to `limit` bytes that are there, without waiting, and decodes the frames they complete.
    void read(std::size_t limit) {
        std::vector<std::byte> chunk(limit);
        const ssize_t got = ::recv(m_peer.get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got <= 0) {
            return;
        }
        m_stream.insert(m_stream.end(), chunk.begin(), chunk.begin() + got);
        sc::wire::Frame frame;
        while (sc::wire::nextFrame(std::span(m_stream).subspan(m_parsed), frame) ==
               sc::wire::FrameStatus::complete) {
            m_frames.push_back({frame.header.kind, {frame.body.begin(), frame.body.end()}});
            m_parsed += frame.size;
        }
    }
    struct RawFrame {
        std::uint16_t kind = 0;
        std::vector<std::byte> body;
    };
    [[nodiscard]] const std::vector<RawFrame>& frames() const { return m_frames; }

  private:
    sc::UniqueFd m_listener;
    sc::UniqueFd m_peer;
    std::vector<std::byte> m_stream;
    std::size_t m_parsed = 0;
    std::vector<RawFrame> m_frames;
};

void lf_ignoreMessage(const sc::Recv& /*message*/, void* /*context*/) {}

TEST_F(SimConnectTest, ASlowSimulatorGetsTheNewestWholeUpdateOfEachObjectAndEveryCommand) {
    RawPeer peer(m_socket);
    sc::Handle handle = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kOk);
    m_handles.push_back(handle);
    peer.accept();

    // More updates a round than the socket holds, so that they queue; the peer reads a little after each
    // round, a count of bytes that is no multiple of a frame, so that a frame is often sent in part.
    constexpr std::uint32_t kObjects = 3000;
    constexpr std::uint32_t kRounds = 40;
    struct Update {
        std::uint32_t objectId = 0;
        double value = 0.0;
        bool operator==(const Update&) const = default;
    };
    std::map<std::uint32_t, Update> updates;  // by packet id
    std::vector<std::uint32_t> commands;      // packet ids
    for (std::uint32_t round = 0; round < kRounds; ++round) {
        for (std::uint32_t i = 0; i < kObjects; ++i) {
            std::array<double, 8> block{};
            block.fill(static_cast<double>(round * kObjects + i + 1));
            ASSERT_EQ(
                sc::SimConnect_SetDataOnSimObject(handle, 402, 100 + i, 0, 0, sizeof block, block.data()),
                sc::kOk);
            updates[lastPacket(handle)] = {100 + i, block[0]};
        }
        ASSERT_EQ(sc::SimConnect_TransmitClientEvent(handle, 3, 208, round, 301, 0), sc::kOk);
        commands.push_back(lastPacket(handle));
        peer.read(10'007);
    }
    // The rest goes out as the socket takes it, at each dispatch.
    ASSERT_TRUE(eventually([&] {
        sc::SimConnect_CallDispatch(handle, lf_ignoreMessage, nullptr);
        peer.read(1 << 20);
        std::uint32_t packet = 0;
        return !peer.frames().empty() && codec::decodePacketId(peer.frames().back().body, packet) &&
               packet == commands.back();
    }));

    std::map<std::uint32_t, double> newest;  // by object
    std::size_t updatesReceived = 0;
    std::vector<std::uint32_t> commandsReceived;
    for (const auto& frame : peer.frames()) {
        std::uint32_t packet = 0;
        codec::AnyRequest request;
        ASSERT_TRUE(codec::decodeAnyRequest(frame.kind, frame.body, packet, request));
        if (const auto* set = std::get_if<codec::SetData>(&request)) {
            ++updatesReceived;
            ASSERT_EQ(set->block.size(), 64u);
            std::array<double, 8> block{};
            std::memcpy(block.data(), set->block.data(), sizeof block);
            // Whole: one call's values under that call's packet id, never a mix of two calls.
            EXPECT_TRUE(std::all_of(block.begin(), block.end(), [&](double v) { return v == block[0]; }));
            ASSERT_EQ(updates.count(packet), 1u);
            EXPECT_EQ(updates[packet], (Update{set->objectId, block[0]}));
            EXPECT_GT(block[0], newest[set->objectId]);
            newest[set->objectId] = block[0];
        } else if (std::holds_alternative<codec::TransmitClientEvent>(request)) {
            commandsReceived.push_back(packet);
        }
    }
    EXPECT_EQ(commandsReceived, commands);
    ASSERT_EQ(newest.size(), kObjects);
    for (const auto& [objectId, value] : newest) {
        EXPECT_EQ(value, static_cast<double>((kRounds - 1) * kObjects + (objectId - 100) + 1));
    }
    EXPECT_LT(updatesReceived, std::size_t{kObjects} * kRounds);  // updates that waited were replaced
}

TEST_F(SimConnectTest, AQueueOfASimulatorThatReadsNothingIsBoundedAndDropsNoCommand) {
    RawPeer peer(m_socket);
    sc::Handle handle = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kOk);
    m_handles.push_back(handle);
    peer.accept();  // and never read
    // The socket takes far less than this; the rest waits in the client's queue.
    constexpr std::size_t kSocketSlack = 4 * 1024 * 1024;
    std::array<double, 8> block{};
    const std::size_t updateBytes =
        codec::requestFrameSize(codec::SetData{402, 3, 0, std::as_bytes(std::span(block))});
    std::size_t accepted = codec::requestFrameSize(codec::Hello{1, "Velmora_P3D"});

    std::uint32_t objectId = 3;
    sc::Result result = sc::kOk;
    while ((result = sc::SimConnect_SetDataOnSimObject(handle, 402, objectId, 0, 0, sizeof block,
                                                       block.data())) == sc::kOk) {
        accepted += updateBytes;
        ++objectId;
        ASSERT_LE(accepted, sc::kMaxQueuedSetDataBytes + kSocketSlack);
    }
    EXPECT_EQ(result, sc::kFail);
    EXPECT_GT(accepted + updateBytes, sc::kMaxQueuedSetDataBytes);
    // The update of an object that waits takes its place; the connection is as it was.
    block.fill(1.0);
    EXPECT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 402, objectId - 1, 0, 0, sizeof block, block.data()),
              sc::kOk);

    // Other commands go on past the bound of the updates, up to the queue's own.
    const std::string planPath(1000, 'p');
    const std::size_t commandBytes = codec::requestFrameSize(codec::AiSetFlightPlan{3, planPath, 110});
    while ((result = sc::SimConnect_AISetAircraftFlightPlan(handle, 3, planPath, 110)) == sc::kOk) {
        accepted += commandBytes;
        ASSERT_LE(accepted, sc::kMaxQueuedBytes + kSocketSlack);
    }
    EXPECT_EQ(result, sc::kFail);
    EXPECT_GT(accepted + commandBytes, sc::kMaxQueuedBytes);
    // There the connection counts as lost rather than a command being left out.
    std::vector<Received> got;
    EXPECT_EQ(sc::SimConnect_CallDispatch(handle, recordMessage, &got), sc::kFail);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, RecvId::quit);
    EXPECT_EQ(sc::SimConnect_AIReleaseControl(handle, 3, 103), sc::kFail);
}

// A frame from the simulator side that the client cannot read ends the connection.
struct BadServerFrame {
    std::string name;
    std::vector<std::byte> bytes;
};
void PrintTo(const BadServerFrame& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::byte> lf_frame(sc::RecvId kind, const std::function<void(sc::wire::Writer&)>& body) {
    std::vector<std::byte> bytes;
    sc::wire::Writer out(bytes);
    out.beginFrame(static_cast<std::uint16_t>(kind));
    body(out);
    out.endFrame();
    return bytes;
}

std::vector<BadServerFrame> lf_badServerFrames() {
    std::vector<BadServerFrame> cases;
    auto oversized = lf_frame(RecvId::quit, [](sc::wire::Writer&) {});
    const std::uint32_t huge = 0xFFFFFFFF;
    std::memcpy(oversized.data(), &huge, sizeof huge);
    cases.push_back({"SizeBeyondTheLimit", oversized});
    cases.push_back({"TextPastTheEnd", lf_frame(RecvId::eventFilename, [](sc::wire::Writer& out) {
                         out.u32(206);
                         out.u32(500);  // a text size of 500 (and more) with nothing behind it
                     })});
    cases.push_back(
        {"UnknownKind", lf_frame(static_cast<sc::RecvId>(77), [](sc::wire::Writer& out) { out.u32(1); })});
    cases.push_back({"ShortEvent", lf_frame(RecvId::event, [](sc::wire::Writer& out) { out.u32(1); })});
    return cases;
}

class SimConnectBadServerTest : public SimConnectTest,
                                public ::testing::WithParamInterface<BadServerFrame> {};

TEST_P(SimConnectBadServerTest, EndsTheConnectionAfterWhatCameBefore) {
    RawPeer server(m_socket);
    sc::Handle handle = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kOk);
    m_handles.push_back(handle);
    const int peer = server.accept();
    auto bytes = lf_frame(RecvId::event, [](sc::wire::Writer& out) {
        out.u32(sc::kNoGroup);
        out.u32(201);
        out.u32(1);
    });
    bytes.insert(bytes.end(), GetParam().bytes.begin(), GetParam().bytes.end());
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));

    std::vector<Received> got;
    EXPECT_EQ(sc::SimConnect_CallDispatch(handle, recordMessage, &got), sc::kFail);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, RecvId::event);
    EXPECT_EQ(got[1].id, RecvId::quit);
    EXPECT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 109, 403, 0, sc::Period::once), sc::kFail);
    // The client hung up: after its hello the peer reads the end of the stream.
    expectEndOfStream(peer);
}

INSTANTIATE_TEST_SUITE_P(Frames, SimConnectBadServerTest, ::testing::ValuesIn(lf_badServerFrames()),
                         CaseName{});

}  // namespace
}  // namespace orv::test
