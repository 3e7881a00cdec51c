// The Windows client: the program's calls through the binding of the simulator's client library, against
// the stand-in SimConnect.dll beside this test program and the stand-in simulator in-process on 127.0.0.1;
// and libraries the binding must not use.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/simconnect/simconnect.h"
#include "platform/simconnect/windows/client_library.h"
#include "simulator/simulator.h"
#include "support/simconnect_messages.h"

namespace orv::test {
namespace {

using sc::RecvId;

constexpr const char* kKnownTitle = "Velmora Test Jet";
constexpr std::int64_t kStartUtc = 1'835'524'800;

class BindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simulator::SimulatorOptions o;  // listens at the fixed place, which the stand-in library reads
        o.world.startUtcSeconds = kStartUtc;
        o.world.script.clear();
        o.world.knownTitles = std::vector<std::string>{kKnownTitle};
        m_sim = std::make_unique<simulator::Simulator>(std::move(o));
    }
    void TearDown() override {
        if (m_handle != nullptr) {
            EXPECT_EQ(sc::SimConnect_Close(m_handle), sc::kOk);
        }
    }

    // Runs the simulator and the dispatch until the messages received so far hold one of the id; at most
    // 10 s, the loopback connection being quick but not at once.
    std::vector<Received> until(RecvId id, int frames = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            m_sim->pump(std::chrono::milliseconds(5));
            if (frames > 0) {
                m_sim->runFrame();
                --frames;
            }
            EXPECT_EQ(sc::SimConnect_CallDispatch(m_handle, recordMessage, &m_got), sc::kOk);
            for (const auto& m : m_got) {
                if (m.id == id) {
                    return std::exchange(m_got, {});
                }
            }
        }
        ADD_FAILURE() << "no message " << static_cast<int>(id);
        return std::exchange(m_got, {});
    }

    std::unique_ptr<simulator::Simulator> m_sim;
    sc::Handle m_handle = nullptr;
    std::vector<Received> m_got;
};

TEST_F(BindingTest, TheProgramsCallsReachTheSimulatorAndItsMessagesComeBack) {
    ASSERT_EQ(sc::SimConnect_Open(&m_handle, "Velmora_P3D", 0), sc::kOk);
    const auto opened = only(until(RecvId::open), RecvId::open);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, "Prepar3D v5");
    EXPECT_EQ(opened[0].version[0], 5u);

    // A definition and a request of its data: the values in the order they were added.
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(m_handle, 1, "Plane Latitude", "degree"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(m_handle, 1, "Plane Longitude", "degree"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(m_handle, 1, "Title", "", sc::DataType::stringV), sc::kOk);
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObject(m_handle, 201, 1, sc::kObjectIdUser, sc::Period::once),
              sc::kOk);
    const auto data = only(until(RecvId::simObjectData, 1), RecvId::simObjectData);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].requestId, 201u);
    EXPECT_EQ(data[0].defineId, 1u);
    sc::DataReader reader(data[0].payload);
    EXPECT_DOUBLE_EQ(reader.float64().value_or(0), m_sim->world().user().latitudeDeg);
    EXPECT_DOUBLE_EQ(reader.float64().value_or(0), m_sim->world().user().longitudeDeg);
    EXPECT_EQ(reader.stringV(), "Stand-in Airliner");

    // A creation: the assigned object id with its request id, the object added, then removed.
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(m_handle, 202, "ObjectAdded"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(m_handle, 203, "ObjectRemoved"), sc::kOk);
    sc::InitPosition position;
    position.latitude = 47.46;
    position.longitude = 8.56;
    position.heading = 270.0;
    position.onGround = 1;
    ASSERT_EQ(sc::SimConnect_AICreateNonATCAircraft(m_handle, kKnownTitle, "VLM101", position, 104), sc::kOk);
    const auto created = until(RecvId::assignedObjectId, 5);
    const auto assigned = only(created, RecvId::assignedObjectId);
    const auto added = only(created, RecvId::eventObjectAddRemove);
    ASSERT_EQ(assigned.size(), 1u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(assigned[0].requestId, 104u);
    EXPECT_EQ(assigned[0].objectId, added[0].objectId);
    EXPECT_EQ(added[0].eventId, 202u);
    EXPECT_EQ(added[0].objectType, sc::SimObjectType::aircraft);
    const simulator::SimObject* object = m_sim->world().find(assigned[0].objectId);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->atcId, "VLM101");

    // A refused creation names the packet that GetLastSentPacketID gave.
    ASSERT_EQ(sc::SimConnect_AICreateNonATCAircraft(m_handle, "Unknown Livery", "VLM102", position, 105),
              sc::kOk);
    std::uint32_t packet = 0;
    ASSERT_EQ(sc::SimConnect_GetLastSentPacketID(m_handle, &packet), sc::kOk);
    const auto refused = only(until(RecvId::exception, 5), RecvId::exception);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].exception, sc::SimException::createObjectFailed);
    EXPECT_EQ(refused[0].sendId, packet);

    ASSERT_EQ(sc::SimConnect_AIRemoveObject(m_handle, assigned[0].objectId, 106), sc::kOk);
    const auto removed = only(until(RecvId::eventObjectAddRemove, 2), RecvId::eventObjectAddRemove);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].eventId, 203u);
    EXPECT_EQ(removed[0].objectId, assigned[0].objectId);
    EXPECT_EQ(m_sim->world().find(assigned[0].objectId), nullptr);

    // The simulator quits: QUIT, once.
    m_sim->quit();
    EXPECT_EQ(only(until(RecvId::quit), RecvId::quit).size(), 1u);
}

TEST_F(BindingTest, AThrowingProcedureLosesNoMessage) {
    ASSERT_EQ(sc::SimConnect_Open(&m_handle, "Velmora_P3D", 0), sc::kOk);
    until(RecvId::open);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(m_handle, 204, "Frame"), sc::kOk);
    m_sim->pump(std::chrono::milliseconds(50));
    m_sim->runFrames(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the frames are on their way
    struct Context {
        int calls = 0;
        std::vector<Received> got;
    } context;
    const auto throwFirst = [](const sc::Recv& message, void* c) {
        auto& ctx = *static_cast<Context*>(c);
        if (ctx.calls++ == 0) {
            throw std::runtime_error("first message");
        }
        recordMessage(message, &ctx.got);
    };
    EXPECT_THROW(sc::SimConnect_CallDispatch(m_handle, throwFirst, &context), std::runtime_error);
    EXPECT_EQ(sc::SimConnect_CallDispatch(m_handle, throwFirst, &context), sc::kOk);
    // The first frame event was the one thrown at; the other two come after it, in order.
    EXPECT_GE(only(context.got, RecvId::eventFrame).size(), 2u);
}

TEST(ClientLibrary, ALibraryWithoutOneOfTheFunctionsOrNoneAtAllIsNotUsed) {
    std::string error;
    const auto folder = std::filesystem::path(sc::clientLibraryCandidates().front()).parent_path();
    EXPECT_EQ(sc::clientLibraryCandidates().front(), folder / "SimConnect.dll");
    EXPECT_NE(sc::loadClientLibrary(folder / "SimConnect.dll", error), nullptr);

    EXPECT_EQ(sc::loadClientLibrary(folder / "SimConnectWithoutRemoval.dll", error), nullptr);
    EXPECT_NE(error.find("has no function SimConnect_AIRemoveObject"), std::string::npos) << error;

    EXPECT_EQ(sc::loadClientLibrary(folder / "NoSuchLibrary.dll", error), nullptr);
    EXPECT_NE(error.find("does not load"), std::string::npos) << error;
}

}  // namespace
}  // namespace orv::test
