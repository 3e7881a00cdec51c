// The frame flush and the position buffers against the stand-in simulator, driven from the test's thread:
// the test's connection plays the SimClient thread's.
#include "traffic/sim_link.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/log_throttle.h"
#include "fleet/sim_queues.h"
#include "support/simconnect_support.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace orv::test {
namespace {

using sc::RecvId;

// The tests step both sides by hand: the simulator handles what it was sent in pump, and its
// messages are read in dispatch. Between these calls nothing moves, so results can be checked
// without polling.
class SimLinkTest : public SimConnectTest {
  protected:
    void SetUp() override {
        gf_startLog();
        start();
        m_handle = open();
        // lf_defineSimData takes no handle, so the shared one has to be set before it is called.
        // The pump afterwards lets the simulator handle the definitions before a test begins.
        g_hSimConnect = m_handle;
        lf_defineSimData();
        m_sim->pump();
        gf_initSimQueues(5);
    }
    void TearDown() override {
        // The queues are process-wide, so they are reset for the next test while the log is still
        // open.
        gf_resetSimQueues();
        gf_closeLog();
    }

    // The flush as a Frame event runs it, then the simulator handles what it was sent.
    std::vector<Received> flush() {
        lf_flushSimQueues();
        m_sim->pump();
        return dispatch(m_handle);
    }
    // The object must exist; a test that expects it to be gone asks the world's find for a null
    // pointer instead.
    simulator::SimObject& object(std::uint32_t id) { return *m_sim->world().find(id); }
    static CreateRequest creation(const std::string& callsign, std::string_view title, AircraftKey key) {
        CreateRequest r;
        r.initPosition.latitude = 47.46;
        r.initPosition.longitude = 8.56;
        r.initPosition.altitude = 1500.0;
        r.callsign = callsign;
        r.liveryTitle = title;
        r.key = key;
        return r;
    }

    TempWorkDir m_work;
    sc::Handle m_handle = nullptr;
};

TEST_F(SimLinkTest, TheStandInKnowsEveryDefinitionAndEvent) {
    // The setup has sent the definitions and pumped once, so a refused one would be waiting here
    // as an exception.
    EXPECT_TRUE(only(dispatch(m_handle), RecvId::exception).empty());
}

TEST_F(SimLinkTest, OnlyTheLatestBatchAboveTheUserIsSent) {
    const std::uint32_t ai =
        m_sim->addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.46, 8.56, 0, 0);
    // Takes the aircraft out of the simulator's own AI control before positions are set from
    // outside.
    ASSERT_EQ(sc::SimConnect_AIReleaseControl(m_handle, ai, kReqReleaseControl), sc::kOk);
    m_sim->pump();
    const double userLat = m_sim->world().user().latitudeDeg;

    g_simPositionFill->push_back({47.50, 8.50, 0, 0, 0, 900.0, 0, 150.0, ai});
    ASSERT_TRUE(gf_swapPositionBuffers());
    // A second tick before the next frame: its batch replaces the first one.
    g_simPositionFill->push_back({47.47, 8.57, 0, 0, 0, 1000.0, 0, 150.0, ai});
    g_simPositionFill->push_back({10.0, 10.0, 0, 0, 0, 1000.0, 0, 150.0, 2});  // the user's object
    ASSERT_TRUE(gf_swapPositionBuffers());
    // The swap leaves an empty buffer behind, ready for the next tick.
    EXPECT_TRUE(g_simPositionFill->empty());
    flush();

    EXPECT_DOUBLE_EQ(object(ai).latitudeDeg, 47.47);
    EXPECT_DOUBLE_EQ(object(ai).altitudeFt, 1000.0);
    // One set proves that the first batch, with 47.50 and 900 ft, was replaced and not sent ahead
    // of the second.
    EXPECT_EQ(object(ai).sets, 1u);
    EXPECT_DOUBLE_EQ(m_sim->world().user().latitudeDeg, userLat);
    EXPECT_TRUE(g_simPositionSend->empty());
}

TEST_F(SimLinkTest, CreationsArePendingUnderTheirPacketIdAndRefusalsNameIt) {
    gf_queueCreateAircraft(creation("VLM101", kKnownTitle, 10001));
    gf_queueCreateAircraft(creation("VLM102", "No Such Livery", 10002));
    flush();
    ASSERT_EQ(g_pendingCreates.size(), 2u);
    EXPECT_EQ(g_pendingCreates[0].key, 10001u);
    EXPECT_EQ(g_pendingCreates[1].callsign, "VLM102");
    EXPECT_EQ(g_pendingCreates[1].sendId, lastPacket(m_handle));
    // Each creation is a packet of its own, and the two were sent back to back. A refusal names
    // nothing but this packet id, so it is the way back to the request.
    EXPECT_EQ(g_pendingCreates[0].sendId + 1, g_pendingCreates[1].sendId);
    EXPECT_TRUE(g_simCreates.empty());

    // The refusal comes some frames after the flush, so a few are run before it is looked for.
    const auto refusals = only(frames(m_handle, 5), RecvId::exception);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].exception, sc::SimException::createObjectFailed);
    EXPECT_EQ(refusals[0].sendId, g_pendingCreates[1].sendId);
    EXPECT_EQ(m_sim->world().objects().size(), 2u);  // the user and VLM101
}

TEST_F(SimLinkTest, EventsGoOutInOrderAndFlapsMoveReleased) {
    const std::uint32_t ai =
        m_sim->addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.46, 8.56, 0, 0);
    m_sim->pump();
    gf_queueEvent(ai, kNavLightsSet, 1);
    // 16383 is full deflection, which reads back as 100 percent below.
    gf_queueEvent(ai, kFlapsSet, 16383);
    gf_setNavLights(ai, 0);
    gf_setCabinLights(ai, 1);
    EXPECT_TRUE(only(flush(), RecvId::exception).empty());
    // The test asks for no release itself, so the flush must have released the aircraft along with
    // the flaps event.
    EXPECT_TRUE(object(ai).released);
    EXPECT_DOUBLE_EQ(object(ai).flapsPercent, 100.0);
    // Navigation lights were switched on first and off later. In the reverse order they would
    // still be lit beside the cabin lights.
    EXPECT_EQ(object(ai).lights, simulator::kLightCabin);
    EXPECT_TRUE(g_simEvents.empty());
}

TEST_F(SimLinkTest, RemovalsOfObjectsNotAboveTheUserAreOnlyLogged) {
    const std::uint32_t ai =
        m_sim->addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.46, 8.56, 0, 0);
    m_sim->pump();
    dispatch(m_handle);
    // Object ids up to 2, the user's own, are not removed: the call is left out and a log line
    // takes its place.
    gf_queueRemoveAircraft(2);
    gf_queueRemoveAircraft(ai);
    flush();
    EXPECT_EQ(m_sim->world().find(ai), nullptr);
    EXPECT_NE(m_sim->world().find(2), nullptr);
    const auto log = readLines(kLogFileName);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.ends_with("!Simconnect call to remove AI ac with objectId 2");
                            }),
              1);
}

TEST_F(SimLinkTest, FailedPositionUpdatesAreCountedAndLoggedAtMostOnceAMinute) {
    LogThrottle::Clock::time_point now{std::chrono::hours(1)};
    // The throttle reads the local variable through this reference, so moving now moves its clock.
    // The clock has to be set back before the variable goes out of scope.
    LogThrottle::setClockForTests([&now] { return now; });
    const std::uint32_t ai =
        m_sim->addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.46, 8.56, 0, 0);
    m_sim->pump();
    m_sim.reset();  // gone: every call fails from here on
    // Each frame adds two failures. The entry for the user's object is skipped before sending and
    // does not count.
    const auto frame = [&] {
        g_simPositionFill->push_back({47.47, 8.57, 0, 0, 0, 1000.0, 0, 150.0, ai});
        g_simPositionFill->push_back({47.48, 8.57, 0, 0, 0, 1000.0, 0, 150.0, ai + 1});
        g_simPositionFill->push_back({47.49, 8.57, 0, 0, 0, 1000.0, 0, 150.0, 2});  // the user's: not sent
        ASSERT_TRUE(gf_swapPositionBuffers());
        lf_flushSimQueues();
    };
    frame();
    frame();
    now += std::chrono::seconds(59);
    frame();
    now += std::chrono::seconds(1);
    frame();
    LogThrottle::setClockForTests({});

    std::vector<std::string> lines;
    for (const auto& line : readLines(kLogFileName)) {
        if (line.find("SimConnect position updates failed") != std::string::npos) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("SimConnect position updates failed: 2 since the last report"))
        << lines[0];
    // The first frame reports its 2 failures at once. The second frame, at the same time, and the
    // third, 59 seconds on, are held back. The fourth comes at 60 seconds and reports 2 + 2 + 2 =
    // 6, with two reports left out.
    EXPECT_TRUE(
        lines[1].ends_with("SimConnect position updates failed: 6 since the last report (2 more left out)"))
        << lines[1];
}

TEST_F(SimLinkTest, AFailedLayerDropsEverythingQueued) {
    const std::uint32_t ai =
        m_sim->addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.46, 8.56, 0, 0);
    m_sim->pump();
    g_simConnectFailed = true;
    gf_queueCreateAircraft(creation("VLM101", kKnownTitle, 10001));
    gf_queueRemoveAircraft(ai);
    gf_queueEvent(ai, kNavLightsSet, 1);
    g_simPositionFill->push_back({47.47, 8.57, 0, 0, 0, 1000.0, 0, 150.0, ai});
    gf_swapPositionBuffers();
    flush();
    frames(m_handle, 5);
    EXPECT_TRUE(g_pendingCreates.empty());
    EXPECT_TRUE(g_simCreates.empty() && g_simRemovals.empty() && g_simEvents.empty() &&
                g_simPositionSend->empty());
    // The user and EXT1: VLM101 was not created, and the queued removal of EXT1 was dropped as
    // well.
    EXPECT_EQ(m_sim->world().objects().size(), 2u);
    EXPECT_EQ(object(ai).sets, 0u);
    EXPECT_EQ(object(ai).lights, 0u);
}

// Holds the SimConnect mutex on another thread until released, as a busy main loop or window would.
class MutexHolder {
  public:
    // Returns once the other thread has the mutex, so a test can count on it being busy from the
    // next line on. The thread starts in the body, when both promises already exist.
    MutexHolder() {
        m_thread = std::thread([this] {
            const std::lock_guard lock(g_simConnectMutex);
            m_held.set_value();
            m_release.get_future().wait();
        });
        m_held.get_future().wait();
    }
    ~MutexHolder() { release(); }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;
    // May be called more than once: after the join the thread is no longer joinable, so the
    // destructor does not set the promise again, which would throw.
    void release() {
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
    }

  private:
    std::promise<void> m_held;
    std::promise<void> m_release;
    std::thread m_thread;
};

TEST_F(SimLinkTest, ABusyMutexPostponesTheWholeFrame) {
    const std::uint32_t ai =
        m_sim->addObject(sc::SimObjectType::aircraft, kKnownTitle, "EXT1", 47.46, 8.56, 0, 0);
    m_sim->pump();
    gf_queueEvent(ai, kNavLightsSet, 1);
    gf_queueEvent(ai, kNavLightsSet, 0);
    gf_queueEvent(ai, kLogoLightsSet, 1);
    gf_queueCreateAircraft(creation("VLM101", kKnownTitle, 10001));
    {
        MutexHolder busy;
        // The flush has to return without waiting, since the mutex is released at the end of this
        // block. What was queued stays for the next frame.
        flush();
        EXPECT_EQ(object(ai).lights, 0u);
        EXPECT_TRUE(g_pendingCreates.empty());
    }
    flush();
    // Navigation lights on, then off, then logo lights on: with the order kept over the postponed
    // frame, the logo light alone remains.
    EXPECT_EQ(object(ai).lights, simulator::kLightLogo);
    EXPECT_EQ(g_pendingCreates.size(), 1u);
}

TEST_F(SimLinkTest, ABusyMutexAtTheSwapDropsTheBatchOnlyAtLowFrameRates) {
    g_frameRate = 30.0F;
    {
        MutexHolder busy;
        g_simPositionFill->push_back({1, 1, 0, 0, 0, 0, 0, 0, 9});
        // At 30 frames the swap gives up at once and discards the batch; waiting would block the
        // test, which holds the mutex until the end of the block.
        EXPECT_FALSE(gf_swapPositionBuffers());
        EXPECT_TRUE(g_simPositionFill->empty());
    }
    g_frameRate = 60.0F;
    g_simPositionFill->push_back({1, 1, 0, 0, 0, 0, 0, 0, 9});
    auto busy = std::make_unique<MutexHolder>();
    // At 60 frames the swap waits for the mutex, so it runs on another thread while this one
    // releases it. The timeout below shows that it is indeed waiting.
    auto swapped = std::async(std::launch::async, [] { return gf_swapPositionBuffers(); });
    EXPECT_EQ(swapped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    busy->release();
    EXPECT_TRUE(swapped.get());
    EXPECT_EQ(g_simPositionSend->size(), 1u);
}

// A failed layer and the frame rate belong to their connection: the next one sends again, and until its
// first frame tells its rate a busy mutex drops the batch rather than hold the engine up.
TEST_F(SimLinkTest, TheResetEndsAFailedLayerAndItsFrameRate) {
    g_simConnectFailed = true;
    g_frameRate = 60.0F;
    gf_resetSimQueues();
    // The handle is set again after the reset, as a new connection would do, before the flush uses
    // it.
    g_hSimConnect = m_handle;
    gf_queueCreateAircraft(creation("VLM101", kKnownTitle, 10001));
    flush();
    EXPECT_EQ(g_pendingCreates.size(), 1u);
    MutexHolder busy;
    g_simPositionFill->push_back({1, 1, 0, 0, 0, 0, 0, 0, 9});
    auto swapped = std::async(std::launch::async, [] { return gf_swapPositionBuffers(); });
    const bool dropped = swapped.wait_for(kPatience) == std::future_status::ready;
    // Released before the result is judged: a swap that did wait can then finish, and the test
    // fails instead of hanging on the future.
    busy.release();
    EXPECT_TRUE(dropped) << "the swap waited for the mutex";
    EXPECT_FALSE(swapped.get());
}

}  // namespace
}  // namespace orv::test
