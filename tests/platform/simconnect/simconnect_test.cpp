// The SimConnect client against the stand-in simulator, and against a raw socket that misbehaves.
#include "platform/simconnect/simconnect.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/simconnect/wire.h"
#include "support/case_name.h"
#include "support/simconnect_support.h"

namespace orv::test {
namespace {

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
    ASSERT_TRUE(std::filesystem::create_directory(m_socket.parent_path()));
    sc::LocalAddress address;
    ASSERT_TRUE(sc::makeLocalAddress(m_socket, address));
    sc::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    sc::setServerSocketPath(m_socket);

    sc::Handle handle = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kOk);
    m_handles.push_back(handle);
    sc::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(peer.valid());
    auto bytes = lf_frame(RecvId::event, [](sc::wire::Writer& out) {
        out.u32(sc::kNoGroup);
        out.u32(201);
        out.u32(1);
    });
    bytes.insert(bytes.end(), GetParam().bytes.begin(), GetParam().bytes.end());
    ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));

    std::vector<Received> got;
    EXPECT_EQ(sc::SimConnect_CallDispatch(handle, recordMessage, &got), sc::kFail);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, RecvId::event);
    EXPECT_EQ(got[1].id, RecvId::quit);
    EXPECT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 109, 403, 0, sc::Period::once), sc::kFail);
    // The client hung up: after its hello the peer reads the end of the stream.
    expectEndOfStream(peer.get());
}

INSTANTIATE_TEST_SUITE_P(Frames, SimConnectBadServerTest, ::testing::ValuesIn(lf_badServerFrames()),
                         CaseName{});

}  // namespace
}  // namespace orv::test
