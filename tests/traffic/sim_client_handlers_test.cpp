// The handlers of what the simulator sends, one message at a time, handed straight to the dispatch
// procedure as the SimClient thread would (this thread plays it). Each case starts from the state of a new
// run, so every outcome is proven by its own message.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/day_slot.h"
#include "core/errors.h"
#include "fleet/services.h"
#include "platform/simconnect/codec.h"
#include "support/case_name.h"
#include "traffic/sim_client.h"
#include "traffic/sim_link.h"
#include "traffic_fixture.h"

namespace orv::test {
namespace {

namespace sc = platform::simconnect;

// Only the refused-creation cases pass a sendId and only the version mismatch passes an index; the
// zero defaults keep the other cases down to the exception number.
sc::RecvException exceptionMessage(sc::SimException number, std::uint32_t sendId = 0,
                                   std::uint32_t index = 0) {
    sc::RecvException m;
    m.id = sc::RecvId::exception;
    m.exception = number;
    m.sendId = sendId;
    m.index = index;
    return m;
}

// The data value matters for kEventSim, where 1 means the flight runs and 0 that it stops. The
// other event cases expect the same result whatever they pass here.
sc::RecvEvent eventMessage(std::uint32_t eventId, std::uint32_t data) {
    sc::RecvEvent m;
    m.id = sc::RecvId::event;
    m.eventId = eventId;
    m.data = data;
    return m;
}

// One answer of the in-range request: height above ground, ground altitude, on ground, ATC ID.
void sendInRange(std::uint32_t requestId, std::uint32_t objectId, double aboveGroundFt,
                 const std::string& atcId) {
    // The block must outlive the dispatch call below, because the message is given its bytes and
    // the handler reads them during that call. The writer stores bare values without names, so the
    // order and width of these writes have to match what the handler reads for kDefNearGround.
    std::vector<std::byte> block;
    sc::codec::DataWriter out(block);
    out.float64(aboveGroundFt);
    out.float64(1400.0);
    out.int64(1);
    out.string32(atcId);
    sc::RecvSimObjectData m;
    m.id = sc::RecvId::simObjectDataByType;
    // The request ID varies while the define ID stays kDefNearGround, so the case with
    // kReqStaticCg proves that a readable near-ground block under another request produces no
    // engine message.
    m.requestId = requestId;
    m.objectId = objectId;
    m.defineId = kDefNearGround;
    m.data = block;
    // With object 50 and "KLM1", a height of 2500.0 ft queues one kMsgNearGround and 2500.01 ft
    // queues nothing, so the limit itself counts as near. At 10 ft the answer is still dropped if
    // the ATC ID is empty or is "DLH5*", or if the object ID is 2.
    lf_dispatchProc(m, nullptr);
}

// Takes the message by reference so that a derived message such as RecvQuit arrives whole; passing
// it by value would slice it down to the base part.
void dispatch(const sc::Recv& message) {
    lf_dispatchProc(message, nullptr);
}

// The cases fill this aggregate by position, so changing the order of the fields changes what they
// mean. Trailing fields may be left out, and what is left out is still checked: a case with only a
// name and a send expects no log line, status text, exit, engine message or user error.
struct HandlerCase {
    std::string name;
    std::function<void()> send;
    std::vector<std::string> logged = {};  // the new log lines, in order
    std::string status = {};
    std::vector<ShellRecorder::Exit> exits = {};
    // Only the kinds are compared, in queue order. A case that cares about a message's value has
    // to look at it in its own check.
    std::vector<std::int32_t> engineMessageKinds = {};
    std::string thrown = {};  // the user error's text, or empty
    // Both hooks default to an empty lambda rather than an empty std::function, so the test body
    // can call them without asking whether they are set.
    std::function<void()> before = [] {};
    std::function<void()> check = [] {};
};

class SimClientHandlers : public TrafficTest, public ::testing::WithParamInterface<HandlerCase> {
  protected:
    void SetUp() override {
        TrafficTest::SetUp();
        gf_initSimQueues(5);
        // 1700000000 leaves 80000 seconds after whole days, which is 22 h 13 min 20 s; the quit
        // case expects that time in its log line and status text.
        gf_setClockSourceForTests([] { return std::time_t{1700000000}; });  // 22:13:20 UTC
    }
    void TearDown() override {
        // The fixed clock is taken away before the base fixture is torn down, so it does not stay
        // in force beyond the case.
        gf_setClockSourceForTests({});
        TrafficTest::TearDown();
    }
};

// Runs one case: prepare, send, compare the visible effects with the expected ones, then run the
// case's own check. The comparisons are EXPECTs, so one mismatch does not hide the others.
TEST_P(SimClientHandlers, HandleTheMessageAsTheirRulesSay) {
    const HandlerCase& c = GetParam();
    c.before();
    // Counted after before() has run, so lines logged by the preparation are not taken for the
    // handler's. Status, exits and engine messages have no such baseline: whatever before() causes
    // there counts as a result.
    const std::size_t linesBefore = logLines().size();
    std::string thrown;
    try {
        c.send();
    } catch (const UserErrorException& e) {
        // Only the user error is turned into text to compare. Any other exception leaves the test
        // body and fails the case.
        thrown = e.what();
    }
    EXPECT_EQ(thrown, c.thrown);
    const std::vector<std::string> lines = logLines();
    // Skipping the first linesBefore entries relies on the log only growing during the send; a
    // shorter log would put the start iterator past the end.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end()),
              c.logged);
    EXPECT_EQ(statusText(), c.status);
    EXPECT_EQ(m_shell.exits(), c.exits);
    std::vector<std::int32_t> kinds;
    {
        // The lock ends with this block because some checks take the same mutex themselves;
        // holding it while check() runs would lock it twice on one thread.
        const std::lock_guard lock(g_engineMessageMutex);
        for (const EngineMessage& m : g_engineMessages) {
            kinds.push_back(m.kind);
        }
    }
    EXPECT_EQ(kinds, c.engineMessageKinds);
    c.check();
}

// Shared by the moved user, the loaded flight and the loaded file. Losing the simulator expects 10
// instead of 30.
const ShellRecorder::Exit kRestartIn30{ExitReason::Restart, 30};

INSTANTIATE_TEST_SUITE_P(
    Messages, SimClientHandlers,
    ::testing::Values(
        // ---- exceptions
        HandlerCase{"UnrecognizedIdWhileNoFlightIsLoaded",
                    [] { dispatch(exceptionMessage(sc::SimException::unrecognizedId)); }},
        HandlerCase{"UnrecognizedIdWithAUserPosition",
                    [] { dispatch(exceptionMessage(sc::SimException::unrecognizedId)); },
                    {"===> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID"},
                    "",
                    {},
                    {},
                    "",
                    [] {
                        // This position is the only difference from the case before: the same
                        // exception is logged with it and passes silently without it.
                        UserAircraftData user;
                        user.lat = 47.46;
                        user.lon = 8.55;
                        gf_setSimUserAircraft(user);
                    }},
        HandlerCase{"VersionMismatch",
                    [] { dispatch(exceptionMessage(sc::SimException::versionMismatch, 0, 7)); },
                    {},
                    "",
                    {},
                    {},
                    "95: Simconnect Version Mismatch, dwindex: 7 "},
        HandlerCase{"TooManyObjects",
                    [] { dispatch(exceptionMessage(sc::SimException::tooManyObjects)); },
                    {"SimConnect: too many objects (max 1000)"},
                    "SimConnect: too many objects (max 1000)"},
        HandlerCase{"InvalidDataSize",
                    [] { dispatch(exceptionMessage(sc::SimException::invalidDataSize)); },
                    {"SIMCON EXCEP 19"}},
        HandlerCase{"ARefusedCreationOfThisProgram",
                    [] { dispatch(exceptionMessage(sc::SimException::createObjectFailed, 42)); },
                    {},
                    "",
                    {},
                    {kMsgCreateFailed},
                    "",
                    [] {
                        // The refused call is 42 and its entry stands second, so taking the front
                        // entry instead of searching by send ID would fail: 10002 has to stay and
                        // 10001 has to be reported.
                        g_pendingCreates = {{41, 10002, "B"}, {42, 10001, "A"}};
                    },
                    [] {
                        // An ASSERT, since the next line indexes the first entry. It returns from
                        // this lambda only.
                        ASSERT_EQ(g_pendingCreates.size(), 1U);
                        EXPECT_EQ(g_pendingCreates[0].key, 10002U);
                        const std::lock_guard lock(g_engineMessageMutex);
                        EXPECT_EQ(g_engineMessages.at(0).value, 10001U);
                    }},
        HandlerCase{"ARefusedCallThatWasNoCreation",
                    [] { dispatch(exceptionMessage(sc::SimException::createObjectFailed, 43)); },
                    {},
                    "",
                    {},
                    {},
                    "",
                    [] {
                        // Send ID 43 matches no pending entry, so 42 stays in the list and no
                        // kMsgCreateFailed is queued.
                        g_pendingCreates = {{42, 10001, "A"}};
                    },
                    [] { EXPECT_EQ(g_pendingCreates.size(), 1U); }},
        HandlerCase{"FlightPlanFailed",
                    [] { dispatch(exceptionMessage(sc::SimException::loadFlightPlanFailed)); },
                    {"===> Simconnect Exception: load flight plan failed"}},
        HandlerCase{"InvalidForTheObjectType",
                    [] { dispatch(exceptionMessage(sc::SimException::operationInvalidForObjectType)); },
                    {"SIMCON EXCEP 24"}},
        HandlerCase{"AnyOtherException",
                    [] { dispatch(exceptionMessage(static_cast<sc::SimException>(7))); },
                    {"===> SIMCON EXCEP 7"}},
        // ---- system events and the other messages
        HandlerCase{"TheFlightRuns",
                    [] { dispatch(eventMessage(kEventSim, 1)); },
                    {},
                    "",
                    {},
                    {},
                    "",
                    [] {},
                    [] {
                        EXPECT_TRUE(g_simRunning);
                        EXPECT_TRUE(g_mainWindow.flightRunning);
                    }},
        HandlerCase{"TheFlightStops",
                    [] { dispatch(eventMessage(kEventSim, 0)); },
                    {},
                    "",
                    {},
                    {},
                    "",
                    [] { g_simRunning = true; },
                    [] { EXPECT_FALSE(g_simRunning); }},
        HandlerCase{"TheUserWasMoved",
                    [] { dispatch(eventMessage(kEventPositionChanged, 0)); },
                    {"===> User ac position changed"},
                    "",
                    {kRestartIn30}},
        HandlerCase{"AFlightWasLoaded",
                    [] { dispatch(eventMessage(kEventFlightLoaded, 0)); },
                    {"===> Flight loaded"},
                    "",
                    {kRestartIn30}},
        HandlerCase{"AFlightFileWasLoaded",
                    [] {
                        // A loaded file arrives as a message type of its own, not as an event
                        // number. The expected log line does not contain the file name.
                        sc::RecvEventFilename m;
                        m.id = sc::RecvId::eventFilename;
                        m.fileName = "flight.fxml";
                        dispatch(m);
                    },
                    {"===> New file loaded"},
                    "",
                    {kRestartIn30}},
        HandlerCase{"AnyOtherEvent", [] { dispatch(eventMessage(kEventObjectAdded, 1)); }},
        // Quit or lost: the panel says so, the link asks nothing more, and the run ends as a restart.
        HandlerCase{"TheSimulatorQuits",
                    [] {
                        sc::RecvQuit m;
                        m.id = sc::RecvId::quit;
                        dispatch(m);
                        // The expectations hold one log line and one exit for both messages, so a
                        // handler that repeated its work would fail here.
                        dispatch(m);  // a second one changes nothing
                    },
                    {"22:13:20 Flight Simulator no longer connected, Velmora_P3D waits for it again ..."},
                    "22:13:20 Flight Simulator no longer connected, Velmora_P3D waits for it again ...",
                    {{ExitReason::Restart, 10}},
                    {},
                    "",
                    [] {
                        // The flags start as true so that finding them false afterwards is the
                        // handler's doing and not the state of a new run.
                        g_simRunning = true;
                        g_mainWindow.simConnected = true;
                        g_mainWindow.flightRunning = true;
                    },
                    [] {
                        EXPECT_FALSE(g_simRunning);
                        EXPECT_FALSE(g_mainWindow.simConnected);
                        EXPECT_FALSE(g_mainWindow.flightRunning);
                        EXPECT_TRUE(g_simConnectFailed);
                    }},
        HandlerCase{"AnUnknownMessage",
                    [] {
                        // A bare base message is enough, since the number alone decides; 99 has to
                        // come back in the log line.
                        sc::Recv m;
                        m.id = static_cast<sc::RecvId>(99);
                        dispatch(m);
                    },
                    {"! Unknown Dispatch dwID 99"}},
        HandlerCase{"AssignedIdsAndClientDataAreIgnored",
                    [] {
                        // Both IDs are sent in one plain sc::Recv, so the handler must not treat
                        // it as a fuller message type and read beyond the base.
                        sc::Recv m;
                        m.id = sc::RecvId::assignedObjectId;
                        dispatch(m);
                        m.id = sc::RecvId::clientData;
                        dispatch(m);
                    }},
        // ---- aircraft in range near the ground (kind 3)
        HandlerCase{"NearTheGroundAtTheLimit",
                    [] { sendInRange(kReqAircraftInRange, 50, 2500.0, "KLM1"); },
                    {},
                    "",
                    {},
                    {kMsgNearGround}},
        HandlerCase{"JustAboveTheLimit", [] { sendInRange(kReqAircraftInRange, 50, 2500.01, "KLM1"); }},
        HandlerCase{"AStaticAircraft", [] { sendInRange(kReqAircraftInRange, 50, 10.0, "DLH5*"); }},
        HandlerCase{"WithoutAtcId", [] { sendInRange(kReqAircraftInRange, 50, 10.0, ""); }},
        HandlerCase{"TheUserAircraftItself", [] { sendInRange(kReqAircraftInRange, 2, 10.0, "KLM1"); }},
        HandlerCase{"AnotherRequest", [] { sendInRange(kReqStaticCg, 50, 10.0, "KLM1"); }}),
    CaseName{});

}  // namespace
}  // namespace orv::test
