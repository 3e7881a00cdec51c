// The SimClient thread against the stand-in simulator running on a thread of its own.
#include "traffic/sim_client.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "airports/services.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/owner_queue.h"
#include "core/settings.h"
#include "fleet/engine_messages.h"
#include "fleet/services.h"
#include "liveries/services.h"
#include "simulator/simulator_thread.h"
#include "support/case_name.h"
#include "support/sample_dbase.h"
#include "support/simconnect_support.h"
#include "support/wait.h"
#include "traffic/sim_link.h"
#include "traffic_fixture.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using simulator::Simulator;
using simulator::SimulatorIdentity;

// The copy is made under the mutex, so a caller can index and walk it while another thread goes on
// adding messages.
std::vector<EngineMessage> engineMessages() {
    const std::lock_guard lock(g_engineMessageMutex);
    return g_engineMessages;
}

// Each call takes a fresh snapshot and keeps the queue's order, so element 0 is the first message
// of that kind still queued. An empty result means that none is there yet, which is why the tests
// poll this before they index into it.
std::vector<EngineMessage> messagesOfKind(std::int32_t kind) {
    std::vector<EngineMessage> out;
    for (const EngineMessage& m : engineMessages()) {
        if (m.kind == kind) {
            out.push_back(m);
        }
    }
    return out;
}

class SimClientTest : public TrafficTest {
  protected:
    // Major version 5 fits the "Prepar3D v5" that the simulator reports by default.
    // SimClientOpenTest calls gf_initSimQueues again with the version of its case.
    void SetUp() override {
        TrafficTest::SetUp();
        gf_initSimQueues(5);
    }
    // The client goes first: if the simulator were destroyed while the thread is still connected,
    // the thread would take that for a lost connection and ask for an exit. The socket path, the
    // time exchange flag and the dispatch probe are process-wide and would otherwise carry over
    // into the next test. The base fixture was set up first and is torn down last.
    void TearDown() override {
        gf_resetSimClient();
        m_sim.reset();
        sc::setServerSocketPath({});
        g_rtTimeExchange = false;
        gf_setDispatchProbeForTests({});
        TrafficTest::TearDown();
    }

    [[nodiscard]] std::vector<ShellRecorder::Exit> exits() const { return m_shell.exits(); }

    // Returned by value, so a test can change the script, the identity or the user aircraft before
    // it hands the options to startSimulator. One title is known; a creation with another one,
    // such as "No Such Livery", is refused.
    [[nodiscard]] simulator::SimulatorOptions simOptions() const {
        simulator::SimulatorOptions o;
        o.socketPath = m_socket;
        o.world.startUtcSeconds = kStartUtc;
        o.world.script.clear();  // the user stays parked
        o.world.knownTitles = std::vector<std::string>{kKnownTitle};
        return o;
    }
    // The socket path is given out once the simulator object exists. A client thread that is
    // already waiting picks it up, so the simulator may be started before or after the client.
    void startSimulator(simulator::SimulatorOptions o) {
        m_sim = std::make_unique<simulator::SimulatorThread>(std::move(o));
        sc::setServerSocketPath(m_socket);
    }
    void startSimulator() { startSimulator(simOptions()); }
    // Simulator and SimClient thread, and the thread connected with a running flight.
    void startConnected() {
        startSimulator();
        gf_startSimClient();
        // Both flags are waited for because they change independently: a connected client may
        // still see no running flight, as the first test shows.
        ASSERT_TRUE(eventually([] { return g_simRunning.load() && g_mainWindow.simConnected.load(); }));
    }
    // The action has to be finished when call returns: callers read what it wrote through
    // references straight afterwards.
    void onSim(const std::function<void(Simulator&)>& action) { m_sim->call(action); }
    std::size_t clientCount() {
        std::size_t n = 0;
        onSim([&](Simulator& s) { n = s.clients().size(); });
        return n;
    }
    // What the run and the engine ask of the simulator, made as they make it.
    static void request(const std::function<sc::Result(sc::Handle)>& call) {
        // The handle is shared with the SimClient thread, so it is read and used under the mutex.
        // kOk means that the request was sent; the answer, or a refusal by the simulator, arrives
        // later as a message.
        const std::lock_guard lock(g_simConnectMutex);
        ASSERT_EQ(call(g_hSimConnect), sc::kOk);
    }
    // The period makes one request bring an answer every second. Each answer drives g_secondTick,
    // and once the user position is known it also settles the on-ground state.
    static void requestSecondClock() {
        request([](sc::Handle h) {
            return sc::SimConnect_RequestDataOnSimObject(h, kReqUserOnGround, kDefOnGround, sc::kObjectIdUser,
                                                         sc::Period::second);
        });
    }
    // The radius is in metres: 40 * 1852 = 74080, which is 40 nautical miles. One call brings one
    // round of answers, so a test that wants later ones has to ask again.
    static void requestAircraftInRange() {
        request([](sc::Handle h) {
            return sc::SimConnect_RequestDataOnSimObjectType(h, kReqAircraftInRange, kDefNearGround,
                                                             40 * 1852, sc::SimObjectType::aircraft);
        });
    }
    static std::size_t logCount(const std::string& line) {
        const auto log = readLines(kLogFileName);
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
    }
    // Finds the text anywhere in a line, whereas logCount needs the whole line to be equal.
    static bool logMentions(const std::string& part) {
        const auto log = readLines(kLogFileName);
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    // m_dir belongs to the base fixture and is therefore built before this initializer uses it.
    std::filesystem::path m_socket = m_dir.path() / "sim" / "simconnect.sock";
    // Null until startSimulator. Resetting it while a client is connected is how the tests break
    // the connection.
    std::unique_ptr<simulator::SimulatorThread> m_sim;
};

TEST_F(SimClientTest, WaitsForTheSimulatorAndThenForARunningFlight) {
    gf_startSimClient();
    ASSERT_TRUE(eventually([] { return statusText() == "Waiting for Prepar3Dv5 ..."; }));
    EXPECT_TRUE(logHas("Waiting for Prepar3Dv5 ..."));
    EXPECT_FALSE(g_mainWindow.simConnected);

    startSimulator();
    // The simulator starts with a flight running, and the client may connect before this call
    // stops it. That is why g_simRunning is polled further down instead of being checked once.
    onSim([](Simulator& s) { s.setFlightRunning(false); });
    ASSERT_TRUE(eventually([] { return statusText().empty(); }));
    EXPECT_TRUE(g_mainWindow.simConnected);
    EXPECT_EQ(g_mainWindow.simulatorText.get(), "Prepar3D v5 (5.4.0.0)");
    EXPECT_TRUE(logHas("Prepar3D v5 (5.4.0.0) connected "));
    EXPECT_TRUE(eventually([] { return !g_simRunning.load(); }));

    onSim([](Simulator& s) { s.setFlightRunning(true); });
    EXPECT_TRUE(eventually([] { return g_simRunning.load() && g_mainWindow.flightRunning.load(); }));
    // Every definition, event and group was taken.
    EXPECT_FALSE(logMentions("SIMCON EXCEP"));
}

TEST_F(SimClientTest, TheOnceASecondFlagAndTheUserBlock) {
    g_rtTimeExchange = true;
    startConnected();
    requestSecondClock();
    ASSERT_TRUE(eventually([] { return g_secondTick.load(); }));
    // The user position is not known yet: the on-ground answer counts only for the clock.
    EXPECT_FALSE(g_userOnGroundKnown);

    EXPECT_EQ(gf_requestUserPosition().lat, 0.0);  // the previous answer: none yet
    ASSERT_TRUE(eventually([] { return gf_simUserAircraft().lat != 0.0; }));
    // The checks use one copy, so all fields come from the same answer even if another arrives
    // meanwhile.
    const UserAircraftData user = gf_simUserAircraft();
    EXPECT_NEAR(user.lat, 47.4580, 1e-9);
    EXPECT_NEAR(user.lon, 8.5550, 1e-9);
    EXPECT_EQ(user.zuluYear, 2028);
    // 2028 is a leap year: 31 days of January and 29 of February make 60, so day 61 is 1 March.
    EXPECT_EQ(user.zuluDayOfYear, 61);
    EXPECT_GE(g_simTime.load(), kStartUtc);
    // The simulator's clock runs on while the test waits, hence a range of one minute instead of
    // an exact time.
    EXPECT_LT(g_simTime.load(), kStartUtc + 60);
    EXPECT_EQ(g_userObjectId.load(), 2u);

    // The exchange proves that a tick had come and clears it, so the next wait needs a new answer.
    // That one arrives after the position is known and therefore settles the on-ground state too.
    ASSERT_TRUE(g_secondTick.exchange(false));
    ASSERT_TRUE(eventually([] { return g_secondTick.load(); }));
    EXPECT_TRUE(g_userOnGroundKnown);
    EXPECT_TRUE(g_userOnGround);
    // The step from no position, latitude 0.0, to the first one at 47.4580 must not count as a
    // jump.
    EXPECT_EQ(logCount("Teleport"), 0u);
}

TEST_F(SimClientTest, AJumpOfTheUserOfMoreThanTenMilesAsksForARestart) {
    auto o = simOptions();
    // The parked phase leaves time to receive a first position before the jump. The jump of 10.5
    // nautical miles lies just above the limit of ten.
    o.world.script = {{simulator::ScriptPhase::parked, 1.0}, {simulator::ScriptPhase::teleport, 0.0}};
    o.world.teleportDistanceNm = 10.5;
    startSimulator(o);
    gf_startSimClient();
    ASSERT_TRUE(eventually([] { return g_simRunning.load(); }));
    // This answer becomes the position that the later one is compared with.
    gf_requestUserPosition();
    ASSERT_TRUE(eventually([] { return gf_simUserAircraft().lat != 0.0; }));
    ASSERT_TRUE(eventually([] { return logHas("===> User ac position changed"); }));
    // No position has been requested since the jump, so the exit checked next comes from the
    // simulator's event alone.
    EXPECT_EQ(logCount("Teleport"), 0u);
    EXPECT_EQ(exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::Restart, 30}}));
    // The simulator's own event asked first; the jump must ask on its own.
    g_exiting = false;
    m_shell.clear();
    gf_requestUserPosition();
    EXPECT_TRUE(eventually([] { return logHas("Teleport"); }));
    EXPECT_EQ(exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::Restart, 30}}));
}

struct OpenCase {
    std::string name;
    SimulatorIdentity identity;
    // The major version found at start, handed to gf_initSimQueues. The identity is what the
    // simulator reports when it connects, and the two may differ.
    std::int32_t major;
    std::string installPath;
    std::string error;  // empty: accepted
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class SimClientOpenTest : public SimClientTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(SimClientOpenTest, OnlyThePrepar3dFoundAtStartIsAccepted) {
    const OpenCase& c = GetParam();
    SIM_INSTALL_PATH.set(c.installPath);
    // Disabled beforehand, so that an enabled setting at the end shows that the refusal switched
    // it on.
    ALL_INSTALL_PATH.setEnabled(false);
    // Replaces the 5 from SetUp. It has to come before the thread starts, which judges the
    // simulator by this version.
    gf_initSimQueues(c.major);
    auto o = simOptions();
    o.identity = c.identity;
    startSimulator(o);
    gf_startSimClient();
    // This holds for the refused cases as well: the panel shows the connection even when the
    // simulator's identity is then turned down.
    ASSERT_TRUE(eventually([] { return g_mainWindow.simConnected.load(); }));
    if (c.error.empty()) {
        EXPECT_TRUE(eventually([] { return g_simRunning.load(); }));
        EXPECT_EQ(errorText(), "");
        EXPECT_FALSE(ALL_INSTALL_PATH.isEnabled());
        return;
    }
    ASSERT_TRUE(eventually([] { return !errorText().empty(); }));
    EXPECT_EQ(errorText(), c.error);
    // The wrong Prepar3D version enables the setting for the install path; the MSFS message lacks
    // that text and leaves the setting disabled.
    EXPECT_EQ(ALL_INSTALL_PATH.isEnabled(), c.error.find("wrong P3D") != std::string::npos);
    // The thread has ended with its connection open: nothing more is read, no exit is asked for. A flight
    // that runs now is not seen.
    onSim([](Simulator& s) { s.setFlightRunning(true); });
    // Nothing signals that a message was left unread, so there is no condition to poll. The pause
    // gives a thread that still reads the time to set g_simRunning.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(g_simRunning);
    EXPECT_TRUE(g_mainWindow.simConnected);
    EXPECT_EQ(clientCount(), 1u);
    EXPECT_FALSE(g_exiting);
}

// The second and third case differ in the install path alone: with major 5 found, version 6 is
// accepted when the path names Prepar3D V6 and refused when it is C:\Sim. The first case needs no
// path because its major 6 matches the simulator. Version 4.5 is refused although 5 was found and
// the path contains v5.
INSTANTIATE_TEST_SUITE_P(
    Simulators, SimClientOpenTest,
    ::testing::Values(OpenCase{"V6FoundAtStart", SimulatorIdentity::p3dV6(), 6, "", ""},
                      OpenCase{"V6NamedByTheInstallPath", SimulatorIdentity::p3dV6(), 5, "D:\\Prepar3D V6",
                               ""},
                      OpenCase{"V6WhenV5WasFound", SimulatorIdentity::p3dV6(), 5, "C:\\Sim",
                               "78: wrong P3D version \"Prepar3D v6 (6.0.0.0)\" connects ... ?"},
                      OpenCase{"NeitherV5NorV6",
                               {"Prepar3D", {4, 5, 0, 0}},
                               5,
                               "C:\\Prepar3D v5",
                               "78: wrong P3D version \"Prepar3D (4.5.0.0)\" connects ... ?"},
                      OpenCase{"Msfs",
                               {"Kitty-Hawk!", {11, 0, 0, 0}},
                               5,
                               "",
                               "78: KittyHawk, (MSFS) not being P3D connects ... ?"}),
    CaseName{});

TEST_F(SimClientTest, ANewRunClosesTheConnectionThePreviousThreadLeftOpen) {
    startConnected();
    int firstClient = 0;
    // The id is kept because the number of clients is 1 both before and after the new run and
    // cannot tell the connections apart.
    onSim([&](Simulator& s) { firstClient = s.clients().at(0).id; });

    gf_stopSimClient();  // the exit's stop request: the dispatch ends, the connection stays
    // Gives the stopped thread time to end, so the count below shows that its end leaves the
    // connection open.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(clientCount(), 1u);

    gf_startSimClient();
    EXPECT_TRUE(eventually([&] {
        std::vector<simulator::ClientInfo> clients;
        onSim([&](Simulator& s) { clients = s.clients(); });
        // A count of 1 would also fit the old connection. With the changed id it shows that the
        // new run has closed the old one and opened its own.
        return clients.size() == 1u && clients[0].id != firstClient;
    }));
    EXPECT_TRUE(eventually([] { return g_simRunning.load() && g_mainWindow.simConnected.load(); }));
}

// The simulator quits, or its connection breaks: either way the panel shows it gone and the run ends as
// a restart, once.
TEST_F(SimClientTest, AQuitOrABrokenConnectionEndsTheRunAsARestart) {
    // Both endings run in one fixture, so each round first clears the recorder and g_exiting, and
    // drops the client and the simulator at its end.
    for (const bool quits : {true, false}) {
        m_shell.clear();
        g_exiting = false;  // the recorder only records the request
        startConnected();
        if (quits) {
            onSim([](Simulator& s) { s.quit(); });
        } else {
            // Here quit() is not called: the simulator's end of the connection simply disappears.
            m_sim.reset();
        }
        ASSERT_TRUE(eventually([this] { return !exits().empty(); })) << quits;
        EXPECT_FALSE(g_simRunning);
        EXPECT_FALSE(g_mainWindow.simConnected);
        EXPECT_FALSE(g_mainWindow.flightRunning);
        EXPECT_TRUE(logMentions(" Flight Simulator no longer connected, Velmora_P3D waits for it again ..."));
        // A second exit request would come a little later, so the pause lets it show up before the
        // whole list is compared.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::Restart, 10}})) << quits;
        // The client is reset before the simulator goes, as in TearDown, so that the clean-up does
        // not look like another lost connection. After the second ending m_sim is already null and
        // its reset does nothing.
        gf_resetSimClient();
        m_sim.reset();
    }
}

// A handler that throws ends the thread; what it throws decides what happens to the connection.
struct FailureCase {
    std::string name;
    // Installed as the dispatch probe and run on the SimClient thread, so the exception passes
    // through that thread's handling and not through the test.
    std::function<void()> fault;
    std::string error;
    bool closed;  // the connection is closed and an exit with SIM WAS CLOSED is asked for
};

class SimClientFailureTest : public SimClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SimClientFailureTest, AHandlerThatThrowsEndsTheThreadAsWhatItThrowsSays) {
    const FailureCase& c = GetParam();
    startConnected();
    gf_setDispatchProbeForTests(c.fault);  // the next message (a frame) throws
    ASSERT_TRUE(eventually([] { return !errorText().empty(); }));
    gf_setDispatchProbeForTests({});
    EXPECT_EQ(errorText(), c.error);
    if (c.closed) {
        // The simulator notices the closed connection on its own thread and may lag behind the
        // error text, so the count is polled.
        EXPECT_TRUE(eventually([this] { return clientCount() == 0U; }));
        EXPECT_FALSE(g_simRunning);
        EXPECT_FALSE(g_mainWindow.simConnected);
        EXPECT_EQ(exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::SimWasClosed, 0}}));
    } else {
        // The connection stays open and the running state as it was; nothing more is read, so a flight
        // that stops now is not seen.
        onSim([](Simulator& s) { s.setFlightRunning(false); });
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(g_simRunning);
        EXPECT_TRUE(g_mainWindow.simConnected);
        EXPECT_EQ(clientCount(), 1U);
        EXPECT_TRUE(exits().empty());
    }
}

// A UserErrorException is shown as number, colon and text, a standard exception by its what(), and
// anything else, here an int, by a fixed text. The user error is the one case that leaves the
// connection open.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimClientFailureTest,
    ::testing::Values(FailureCase{"UserError", [] { throw UserErrorException(71, "x"); }, "71: x", false},
                      FailureCase{"StandardException", [] { throw std::runtime_error("broken"); }, "broken",
                                  true},
                      FailureCase{"AnythingElse", [] { throw 7; }, "Exception in SimClient", true}),
    CaseName{});

TEST_F(SimClientTest, TheThirdFailedRequestAsksForARestart) {
    startConnected();
    m_sim.reset();  // the simulator goes: every call fails from now on
    ASSERT_TRUE(eventually([this] { return !exits().empty(); }));
    // Its loss asked for a restart and marked the layer failed; the count of failed requests is what is
    // looked at here.
    m_shell.clear();
    g_exiting = false;
    g_simConnectFailed = false;

    // One call makes two requests, for the title and for the model, and both fail: the count goes
    // from 0 to 2, still below the limit of three.
    gf_requestUserTitleAndModel();
    EXPECT_EQ(g_simRequestFailures.load(), 2);
    EXPECT_FALSE(g_simConnectFailed);
    EXPECT_FALSE(logMentions("SimConnect request error"));
    EXPECT_TRUE(logHas("===> SimConnect request user ac title fails"));
    EXPECT_TRUE(logHas("===> SimConnect reques user ac model fails"));
    // The third failure reaches the limit: the layer is marked failed and a restart is asked for.
    gf_requestUserPosition();
    EXPECT_TRUE(g_simConnectFailed);
    EXPECT_TRUE(logHas("SimConnect request error 3, see Log.txt"));
    EXPECT_TRUE(logHas("===> SimConnect request user ac position fails"));
    EXPECT_EQ(exits(), (std::vector<ShellRecorder::Exit>{{ExitReason::Restart, 10}}));
    gf_requestUserPosition();  // the failed layer asks no more
    EXPECT_EQ(g_simRequestFailures.load(), 3);
    // Unlike the position request, this one is not held back by the failed layer, so its first
    // failure is counted as the fourth.
    gf_requestUserTitleAndModel();
    EXPECT_TRUE(logHas("SimConnect request error 4, see Log.txt"));
}

TEST_F(SimClientTest, CreatedRefusedAndRemovedObjectsBecomeEngineMessages) {
    startConnected();
    const auto creation = [](std::string callsign, std::string_view title, AircraftKey key,
                             double altitudeFt) {
        CreateRequest r;
        r.initPosition.latitude = 47.46;
        r.initPosition.longitude = 8.56;
        r.initPosition.altitude = altitudeFt;
        // Whether the aircraft stands on the ground follows from the altitude: 0.0 gives 1, as for
        // DLH5*, and 1500.0 gives 0.
        r.initPosition.onGround = altitudeFt == 0.0 ? 1 : 0;
        r.callsign = std::move(callsign);
        r.liveryTitle = title;
        r.key = key;
        return r;
    };
    // The three requests cover the three outcomes: VLM101 becomes a live aircraft, VLM102 is
    // refused for its unknown title, and DLH5* becomes a static one.
    gf_queueCreateAircraft(creation("VLM101", kKnownTitle, 10001, 1500.0));
    gf_queueCreateAircraft(creation("VLM102", "No Such Livery", 10002, 1500.0));
    gf_queueCreateAircraft(creation("DLH5*", kKnownTitle, 10000, 0.0));
    std::uint32_t other = 0;
    onSim([&](Simulator& s) {
        // Added inside the simulator and not through the queue, so no pending creation matches it
        // and the client has to report it as not its own.
        other = s.addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.461, 8.561, 0.0, 90.0);
    });

    ASSERT_TRUE(eventually([] { return !messagesOfKind(kMsgCreateFailed).empty(); }));
    // A refused creation has no object, so the message names the request by its key in value and
    // leaves objectId at 0.
    EXPECT_EQ(messagesOfKind(kMsgCreateFailed)[0].value, 10002u);
    EXPECT_EQ(messagesOfKind(kMsgCreateFailed)[0].objectId, 0u);

    ASSERT_TRUE(eventually([&] {
        std::size_t objects = 0;
        onSim([&](Simulator& s) { objects = s.world().objects().size(); });
        // These are the user, VLM101, DLH5* and EXT1. All must exist before the aircraft in range
        // are asked for, because the request is made once and answers for what is there.
        return objects == 4u;
    }));
    requestAircraftInRange();
    ASSERT_TRUE(eventually([] { return !messagesOfKind(kMsgLiveCreated).empty(); }));
    ASSERT_TRUE(eventually([] { return !messagesOfKind(kMsgStaticCreated).empty(); }));
    const EngineMessage live = messagesOfKind(kMsgLiveCreated)[0];
    const EngineMessage parked = messagesOfKind(kMsgStaticCreated)[0];
    // The key in value ties the simulator's new object id back to the creation that asked for it.
    EXPECT_EQ(live.value, 10001u);
    EXPECT_NEAR(live.b, 1500.0, 1.0);
    EXPECT_EQ(parked.value, 10000u);
    EXPECT_TRUE(eventually([&] {
        return logHas(fmt::format(
            "===> just created, but not by Velmora_P3D, oid: {}, callsign \"EXT1\" unknown", other));
    }));
    // The first answer about a new aircraft serves to recognise it; as traffic near the ground it
    // counts from the next round on.
    EXPECT_TRUE(messagesOfKind(kMsgNearGround).empty());
    // Taken over: released and frozen on the next frame.
    EXPECT_TRUE(eventually([&] {
        bool frozen = false;
        onSim([&](Simulator& s) {
            // The lookup runs on the simulator's thread. The object is there to be found, as its
            // removal is queued at the end of the test.
            const simulator::SimObject& o = *s.world().find(live.objectId);
            frozen = o.released && o.freezeLatLon && o.freezeAltitude && o.freezeAttitude;
        });
        return frozen;
    }));

    // Later answers: every aircraft low enough is traffic near the ground, but not a static one.
    requestAircraftInRange();
    // VLM101 and EXT1 can each bring such a message, VLM101 even at 1500 ft. The loop below makes
    // sure that none came from the parked DLH5*.
    ASSERT_TRUE(eventually([] { return messagesOfKind(kMsgNearGround).size() >= 2u; }));
    for (const EngineMessage& m : messagesOfKind(kMsgNearGround)) {
        EXPECT_NE(m.objectId, parked.objectId);
        // Exact values are compared for EXT1 alone, since the test placed it itself.
        if (m.objectId == other) {
            EXPECT_EQ(m.value, 1u);
            EXPECT_DOUBLE_EQ(m.b, 0.0);
        }
    }

    gf_queueRemoveAircraft(live.objectId);
    // The message follows from the simulator's report that the object is gone, not from queueing
    // the removal, so it has to be waited for.
    ASSERT_TRUE(eventually([] { return !messagesOfKind(kMsgObjectRemoved).empty(); }));
    EXPECT_EQ(messagesOfKind(kMsgObjectRemoved)[0].objectId, live.objectId);
}

TEST_F(SimClientTest, TheFrameFlushSendsQueuedPositions) {
    startConnected();
    std::uint32_t ai = 0;
    onSim([&](Simulator& s) {
        ai = s.addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.461, 8.561, 1000.0, 90.0);
    });
    // The test plays the engine here: it fills one buffer, the swap hands the batch over, and the
    // SimClient thread sends it with the next frame. The last value is the object id.
    g_simPositionFill->push_back({47.47, 8.57, 0.0, 0.0, 1.0, 1200.0, 2.0, 160.0, ai});
    ASSERT_TRUE(gf_swapPositionBuffers());
    EXPECT_TRUE(eventually([&] {
        double lat = 0.0;
        onSim([&](Simulator& s) { lat = s.world().find(ai)->latitudeDeg; });
        // The comparison can be exact because the value is passed on unchanged, and 47.47 differs
        // from the initial 47.461.
        return lat == 47.47;
    }));
    // Latitude and altitude travel in the same update, so the altitude needs no wait of its own.
    double altitude = 0.0;
    onSim([&](Simulator& s) { altitude = s.world().find(ai)->altitudeFt; });
    EXPECT_DOUBLE_EQ(altitude, 1200.0);
}

TEST_F(SimClientTest, TheStandUnderTheParkedUserIsShownAndReserved) {
    startConnected();
    requestSecondClock();
    gf_requestUserPosition();
    // The on-ground answer counts once a position is known, so this wait depends on both requests
    // above.
    ASSERT_TRUE(eventually([] { return g_userOnGroundKnown.load(); }));
    gf_requestUserPosition();
    // No stands are loaded, so no change of the text can be waited for. The pause lets the answer
    // be handled before the text is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(g_mainWindow.userStandText.get(), "");

    // The stands are loaded while the user sits still: the same position now finds its stand.
    gf_postToOwner([] {
        // The stands and airports are changed in work posted to their owner, not directly from the
        // test's thread.
        Stand far;
        far.id = "B7";
        far.number = 1;
        far.lat = 47.4590;
        far.lon = 8.5550;
        Stand under = far;
        under.id = "A1";
        under.number = 2;
        // The user is parked at latitude 47.4580. A1 lies 0.0002 degrees north of that, about 22
        // metres, and B7 0.0010 degrees, about 111 metres; both share the user's longitude.
        under.lat = 47.4582;
        // The far stand comes first, so taking the first entry of the list would not give A1.
        g_stands = {far, under};
        g_parkAirports = {{"LSZH", "", 47.46, 8.55, 0.0}, {"LSGG", "", 46.2, 6.1, 0.0}};
    });
    g_parkAirport.set({"LSZH", "ZRH", {47.46, 8.55}, 1416.0});
    gf_requestUserPosition();
    ASSERT_TRUE(eventually([] { return g_mainWindow.userStandText.get() == "A1"; }));

    gf_stopSimClient();
    gf_resetSimClient();  // joins: the thread's end stores the reserved stand
    // Filled by reference and read right after the post, so the posted work must have run by the
    // time gf_postToOwner returns.
    std::string reserved;
    gf_postToOwner([&] {
        if (!g_parkAirports.empty()) {
            reserved = g_parkAirports.front().stand;
        }
    });
    EXPECT_EQ(reserved, "A1");
}

struct ModelCase {
    std::string name;
    std::string title;
    std::string model;
    std::string report;  // the indented log line, or the error
    bool known;
    // The default lets most rows leave the value out.
    std::string shownTitle = {};  // when it is not the title's first 48 bytes
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

class SimClientModelTest : public SimClientTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SimClientModelTest, TitleAndModelOfTheUserAircraft) {
    const ModelCase& c = GetParam();
    auto o = simOptions();
    o.world.userTitle = c.title;
    o.world.userAtcModel = c.model;
    startSimulator(o);
    gf_startSimClient();
    ASSERT_TRUE(eventually([] { return g_simRunning.load(); }));
    gf_requestUserTitleAndModel();
    // A report that begins with the error number marks the case that ends in an error; no title,
    // model line or wing span is checked for it.
    if (c.report.starts_with("71: ")) {
        EXPECT_TRUE(eventually([&] { return errorText() == c.report; }));
        return;
    }
    // Titles are cut to 48 bytes: of the 60 letters in the first case, 48 remain.
    const std::string title = c.shownTitle.empty() ? c.title.substr(0, 48) : c.shownTitle;
    // The model line is what the test waits for. The title checks follow without a wait, so the
    // title must have been handled by then.
    ASSERT_TRUE(eventually([&] { return logHas(std::string(kIndent) + c.report); }));
    EXPECT_EQ(g_mainWindow.userAircraftTitle.get(), title);
    EXPECT_EQ(g_userTitle.get(), title);
    EXPECT_TRUE(logHas(std::string(kIndent) + "SimConnect: User aircraft title: " + title));
    EXPECT_EQ(g_mainWindow.userModelKnown.load(), c.known);
    // A half span is available for an unknown type too, because the largest one is then assumed;
    // the log note checked next must appear in just that case.
    ASSERT_TRUE(gf_userHalfSpanNm().has_value());
    EXPECT_EQ(logHas("User aircraft wing span unknown, max is taken instead, please report in my Forum!"),
              !c.known);
}

// "Airbus A321-211" is not taken as a type, so A321 is found in the title instead. GLIDERX gives a
// category but no span. In the title with the two-byte character, "clair" is a literal of its own
// because its c is a hex digit and would otherwise be read as part of the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Models, SimClientModelTest,
    ::testing::Values(
        ModelCase{"LongTitleKnownType", std::string(60, 'T'), "A320",
                  "SimConnect: User aircraft model: A320, half wing span: 17.9 meter, category: Large", true},
        ModelCase{
            "TypeFromTheTitle", "Aerosoft A321 Lufthansa", "Airbus A321-211",
            "SimConnect: User aircraft model deduced from title: A321, half wing span: 17.9 meter, category: "
            "Large",
            true},
        // The 48th byte is the first of a two-byte character: the cut goes before it.
        ModelCase{"TitleCutBeforeACharacter", std::string(47, 'T') + "\xC3\xA9" + "clair", "A320",
                  "SimConnect: User aircraft model: A320, half wing span: 17.9 meter, category: Large", true,
                  std::string(47, 'T')},
        ModelCase{"UnknownSpan", "Home-made glider", "GLIDERX",
                  "SimConnect: User aircraft model: GLIDERX, category: Light", false},
        ModelCase{"EmptyModel", "Stand-in Airliner", "",
                  "71: atc_model= in [General] section of your aircraft.cfg is empty or missing", false}),
    CaseName{});

// Handed straight to the dispatch procedure, as the SimClient thread would (this thread plays it).
TEST_F(SimClientTest, ObjectEventsOfAircraftOnly) {
    const auto addRemove = [](std::uint32_t eventId, std::uint32_t objectId, sc::SimObjectType type) {
        sc::RecvEventObjectAddRemove m;
        m.id = sc::RecvId::eventObjectAddRemove;
        m.eventId = eventId;
        m.objectId = objectId;
        m.objectType = type;
        // The procedure is called directly on the test's thread, with no client started, so
        // g_justAddedIds can be compared without waiting.
        lf_dispatchProc(m, nullptr);
    };
    // Neither the boat nor the aircraft with id 2, the user's own, is remembered; 8 and 9 are.
    addRemove(kEventObjectAdded, 7, sc::SimObjectType::boat);
    addRemove(kEventObjectAdded, 2, sc::SimObjectType::aircraft);
    addRemove(kEventObjectAdded, 8, sc::SimObjectType::aircraft);
    addRemove(kEventObjectAdded, 9, sc::SimObjectType::aircraft);
    EXPECT_EQ(g_justAddedIds, (std::vector<std::uint32_t>{8, 9}));
    // Gone before its first answer: no longer waited for.
    addRemove(kEventObjectRemoved, 8, sc::SimObjectType::aircraft);
    EXPECT_EQ(g_justAddedIds, (std::vector<std::uint32_t>{9}));
    addRemove(kEventObjectRemoved, 1, sc::SimObjectType::aircraft);
    addRemove(kEventObjectRemoved, 7, sc::SimObjectType::boat);
    const auto removed = messagesOfKind(kMsgObjectRemoved);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].objectId, 8u);
    EXPECT_EQ(removed[1].objectId, 1u);  // whatever the id
    // Additions alone produce no engine message, and neither does the boat's removal, so the two
    // removed aircraft account for the whole queue.
    EXPECT_EQ(engineMessages().size(), 2u);
}

TEST(SimTime, CountsWholeDaysByTheGregorianCalendar) {
    struct Case {
        std::int64_t year, dayOfYear, seconds;
        int month, day;
    };
    // The cases sit at the edges of the leap year rule. Day 60 is 29 February in 2028 but 1 March
    // in 2100, which is divisible by 100 and not by 400. The year 2000 is divisible by 400 and so
    // has a day 366. The value 86399 is the last second of a day.
    for (const Case c : {Case{1970, 1, 0, 1, 1}, Case{2028, 59, 3600, 2, 28}, Case{2028, 60, 86399, 2, 29},
                         Case{2028, 61, 43200, 3, 1}, Case{2027, 365, 86399, 12, 31}, Case{2100, 60, 0, 3, 1},
                         Case{2000, 366, 5, 12, 31}}) {
        std::tm date{};
        // std::tm counts years from 1900 and months from 0, but days of the month from 1.
        date.tm_year = static_cast<int>(c.year) - 1900;
        date.tm_mon = c.month - 1;
        date.tm_mday = c.day;
        // timegm reads the date as UTC, so the expected value does not depend on the time zone of
        // the machine. It gives midnight, to which the seconds of the day are added.
        const std::int64_t expected = static_cast<std::int64_t>(timegm(&date)) + c.seconds;
        EXPECT_EQ(gf_simTimeFromZulu(c.year, c.dayOfYear, c.seconds), expected)
            << c.year << " day " << c.dayOfYear;
    }
    // 43200 seconds are 12 hours, so the simulator of these tests starts at noon UTC on 1 March
    // 2028.
    EXPECT_EQ(gf_simTimeFromZulu(2028, 61, 43200), kStartUtc);
}

}  // namespace
}  // namespace orv::test
