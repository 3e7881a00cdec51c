#pragma once
// The whole program in-process: the window's message loop on a thread of its own (initInstance, as the
// entry point runs it), a working folder with "docs", a download site folder with the sample aircraft data
// base, a simulator installation, and the clocks that let the run's fixed pauses pass faster. RunTest adds
// the stand-in simulator and the stand-in feed on sockets and ports of the test's own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/entry.h"
#include "app/main_loop.h"
#include "app/run.h"
#include "app/run_clock.h"
#include "core/download/download.h"
#include "core/installation.h"
#include "core/owner_queue.h"
#include "feed/feed.h"
#include "feed/generator.h"
#include "platform/net/udp_socket.h"
#include "platform/simconnect/local_socket.h"
#include "platform/simconnect/simconnect.h"
#include "platform/system/registry_store.h"
#include "simulator/simulator_thread.h"
#include "support/livery_cache_text.h"
#include "support/sample_dbase.h"
#include "support/wait.h"
#include "window_fixture.h"

namespace orv::test {

// Time that passes `scale` times as fast as real time, for the run's pauses and the main loop alike.
class FastClock : public RunClock {
  public:
    explicit FastClock(double scale) : m_scale(scale) {}

    TimePoint now() override {
        const auto real = std::chrono::steady_clock::now() - m_realStart;
        return m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(real * m_scale);
    }
    void sleepUntil(TimePoint when) override {
        const auto virtualAhead = when - m_start;
        std::this_thread::sleep_until(
            m_realStart +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(virtualAhead / m_scale));
    }

  private:
    const double m_scale;
    const TimePoint m_start = std::chrono::steady_clock::now();
    const TimePoint m_realStart = m_start;
};

// Time that passes only by sleeping: every sleep returns at once at its end. Each sleep is recorded with
// its length and with what the status line showed when it began.
class ManualClock : public RunClock {
  public:
    struct Sleep {
        std::chrono::milliseconds length{0};
        std::string status;
    };

    TimePoint now() override {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleepUntil(TimePoint when) override {
        std::string status;
        {
            const std::lock_guard lock(g_mainWindow.statusMutex);
            status = g_mainWindow.statusText;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_sleeps.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::max(when - m_now, TimePoint::duration{})),
                                status});
            m_now = std::max(m_now, when);
        }
        // A short real pause: a wait that polls for what another thread brings (the simulator's answers)
        // must not spin and take the locks that thread needs, which on a loaded machine held it off for
        // longer than a test waits.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void advance(std::chrono::nanoseconds by) {
        const std::lock_guard lock(m_mutex);
        m_now += std::chrono::duration_cast<TimePoint::duration>(by);
    }
    [[nodiscard]] std::vector<Sleep> sleeps() const {
        const std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    [[nodiscard]] std::vector<std::chrono::milliseconds> lengths() const {
        std::vector<std::chrono::milliseconds> out;
        for (const Sleep& s : sleeps()) {
            out.push_back(s.length);
        }
        return out;
    }

  private:
    mutable std::mutex m_mutex;  // guards the two members below
    TimePoint m_now = std::chrono::steady_clock::now();
    std::vector<Sleep> m_sleeps;
};

// A free port of this machine: bound once by the system's choice and released.
inline std::uint16_t freeUdpPort() {
    platform::net::UdpSocket socket = platform::net::UdpSocket::open();
    EXPECT_TRUE(socket.bind({platform::net::kLoopbackAddress, 0}));
    return socket.localPort();
}

class ProgramRunTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The user's application-data folder is the test's, as the settings folder is.
        if (const char* configHome = std::getenv("XDG_CONFIG_HOME")) {
            m_previousConfigHome = configHome;
        }
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() / "appdata").c_str(), 1);
        g_restarting = false;
        g_rtOnThisPc = false;
        gf_resetTrafficReaders();
        gf_resetSimClient();
        std::filesystem::create_directories(m_dir.path() / "site");
        std::filesystem::copy_file(sampleDbaseZip(), m_dir.path() / "site" / "dbase.zip");
        std::filesystem::copy_file(sampleDbaseZip().parent_path() / "AIG-regcodes.zip",
                                   m_dir.path() / "site" / "AIG-regcodes.zip");
        ASSERT_TRUE(gf_useDownloadSiteFolder(m_dir.path() / "site"));
        platform::setRegistryStorePath(m_dir.path() / "registry.txt");
        gf_probeInstalledVersions();
    }

    void TearDown() override {
        if (HasFailure()) {
            // What the program logged, for a look at a failure that a loaded machine makes once in a while.
            const std::vector<std::string> lines = logLines();
            for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) {
                std::cerr << "  Log.txt: " << lines[i] << '\n';
            }
        }
        if (m_program.joinable()) {
            if (!m_ended.load()) {
                gf_exitProgram(ExitReason::UserClosedSim, 0);
            }
            EXPECT_TRUE(programEnds());
        }
        EXPECT_TRUE(gf_waitForRunEnd(kPatience));
        EXPECT_TRUE(gf_waitForExitThreads(kPatience));
        gf_setMainLoopProbeForTests({});
        gf_resetSimClient();
        gf_joinReaderThreads();
        gf_resetTraffic();
        gf_resetTrafficReaders();
        platform::setRegistryStorePath(std::nullopt);
        gf_probeInstalledVersions();
        gf_resetDownloadSiteForTests();
        gf_setRunClockForTests(nullptr);
        g_restarting = false;
        g_rtOnThisPc = false;
        if (m_previousConfigHome) {
            ::setenv("XDG_CONFIG_HOME", m_previousConfigHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        WindowTest::TearDown();
    }

    // A few generic liveries of the common types.
    static inline const std::string kLiveryCache = liveryCacheText(R"(<liveries>
	<liv airl="ZZZ" type="A320" title="Airbus A320 house colours" />
	<liv airl="ZZZ" type="B738" title="Boeing 737-800 house colours" />
	<liv airl="ZZZ" type="B744" title="Boeing 747-400 house colours" />
	<liv airl="ZZZ" type="C172" title="Cessna 172 house colours" />
</liveries>
)");

    // The working folder the program needs, and a livery cache, so that no rescan is asked for.
    void prepareWorkingFolder() {
        std::filesystem::create_directories(m_dir.path() / "docs");
        std::filesystem::create_directories(m_dir.path() / "input");
        std::filesystem::copy_file(sampleAirportList(), m_dir.path() / "input" / "airports_p3d.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(m_dir.path() / "output");
        writeFile(m_dir.path() / "output" / "LiveriesScanned.xml", kLiveryCache);
    }

    // An installation typed before: SIM_INSTALL_PATH names a folder "P3D v5" with its "Scenery".
    std::string prepareInstallation(const std::string& moreElements = {}) {
        const std::filesystem::path install = m_dir.path() / "P3D v5";
        std::filesystem::create_directories(install / "Scenery");
        storeRunParameters("<parameter name=\"SIM_INSTALL_PATH\" value=\"" + install.string() + "\"/>" +
                           moreElements);
        return install.string();
    }

    // The settings of a start that scans nothing unless the elements switch a scan on: the liveries come from
    // the cache of prepareWorkingFolder, and there are no scenery files to scan.
    static void storeRunParameters(const std::string& elements) {
        std::string all = elements;
        for (const char* scan : {"SCAN_LIVERIES", "SCAN_AIRPORTS"}) {
            if (all.find(std::string("\"") + scan + "\"") == std::string::npos) {
                all += std::string("<parameter name=\"") + scan + "\" value=\"false\"/>";
            }
        }
        storeParameters(all);
    }

    void writeRegistry(const std::string& text) {
        writeFile(m_dir.path() / "registry.txt", text);
        gf_probeInstalledVersions();
    }

    // RealTraffic.jar where the start-up looks for it.
    void rtOnThisPc() {
        std::filesystem::create_directories(m_dir.path() / "appdata" / "InsideSystems");
        writeFile(m_dir.path() / "appdata" / "InsideSystems" / "RealTraffic.jar", "");
    }

    void startProgram() {
        m_program = std::thread([this] {
            m_exitCode = initInstance(m_window);
            m_ended.store(true);
        });
        ASSERT_TRUE(m_window.waitUntilLoopRunning());
    }

    // The message loop has ended (0x8002) and initInstance returned.
    bool programEnds() {
        const bool ended = eventually([this] { return m_ended.load(); });
        if (ended && m_program.joinable()) {
            m_program.join();
        }
        return ended;
    }

    static std::size_t logCount(const std::string& line) {
        const std::vector<std::string> log = readLines(kLogFileName);
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
    }
    static bool logMentions(const std::string& part) {
        const std::vector<std::string> log = readLines(kLogFileName);
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    static bool logHasSoon(const std::string& line) {
        return eventually([&] { return logHas(line); });
    }

    // Runs the action on the owner of the run's state and waits for it.
    static bool onOwner(const std::function<void()>& action) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        gf_postToOwner([action, done] {
            action();
            done->store(true);
        });
        return eventually([done] { return done->load(); });
    }

    std::thread m_program;
    std::atomic<bool> m_ended{false};
    int m_exitCode = -100;
    std::optional<std::string> m_previousConfigHome;
};

// The program against the stand-in simulator (its user aircraft parked at the sample traffic's airport)
// and the stand-in feed, on the test's own socket and ports.
class RunTest : public ProgramRunTest {
  protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        prepareWorkingFolder();
        m_ports = {freeUdpPort(), freeUdpPort()};
        gf_setRunPortsForTests(m_ports);
        startSimulator();
        platform::simconnect::setServerSocketPath(m_dir.path() / "sim" / "simconnect.sock");
        // The run's pauses and the exit's pass ten times as fast; the simulator and the feed keep real time.
        gf_setRunClockForTests(&m_clock);
    }

    void TearDown() override {
        for (std::atomic<bool>& cancel : m_feedCancels) {
            cancel.store(true);
        }
        ProgramRunTest::TearDown();
        for (auto& feed : m_feeds) {
            if (feed.valid()) {
                feed.wait();
            }
        }
        m_sim.reset();
        platform::simconnect::setServerSocketPath({});
        gf_setRunPortsForTests({});
    }

    // The stand-in simulator on the test's socket, its user aircraft parked at the sample traffic's airport;
    // it answers a creation so many frames after the request.
    void startSimulator(int creationDelayFrames = 3) {
        simulator::SimulatorOptions o;
        o.world.creationDelayFrames = creationDelayFrames;
        o.socketPath = m_dir.path() / "sim" / "simconnect.sock";
        o.world.script.clear();  // the user stays parked
        o.world.userLatitudeDeg = 52.3086;
        o.world.userLongitudeDeg = 4.7639;
        m_sim = std::make_unique<simulator::SimulatorThread>(std::move(o));
    }

    void onSim(const std::function<void(simulator::Simulator&)>& action) { m_sim->call(action); }

    // Traffic of one airliner passing the user, a report every 2 s for a minute.
    static std::vector<feed::TimedDatagram> passingTraffic() {
        const feed::GeneratedTraffic traffic = feed::generateTraffic(
            "interval 2\ncruise 484a1b KLM1234 B738 PH-BXA A3 from=52.2000,4.6000 track=45 fl=60 gs=250 "
            "nm=5\n");
        EXPECT_TRUE(traffic.errors.empty());
        return traffic.datagrams;
    }

    feed::FeedOptions feedOptions(bool link) const {
        feed::FeedOptions o;
        o.trafficPort = m_ports.traffic;
        o.weatherPort = m_ports.weather;
        o.link = link;
        o.linkPort = g_rtServerSocket.localPort();
        o.startDelaySeconds = 0.0;
        o.maxSeconds = 60.0;
        return o;
    }

    // A feed replaying the datagrams on a thread of its own; its index for endFeed and feedResult.
    std::size_t startFeed(std::vector<feed::TimedDatagram> datagrams, feed::FeedOptions options) {
        const std::atomic<bool>* stop = &m_feedCancels.emplace_back(false);
        m_feedLogs.push_back(std::make_unique<std::ostringstream>());
        std::ostringstream* log = m_feedLogs.back().get();
        m_feeds.push_back(
            std::async(std::launch::async, [datagrams = std::move(datagrams), options, log, stop] {
                return feed::runFeed(datagrams, options, *log, stop);
            }));
        return m_feeds.size() - 1;
    }
    // The feed ends: it closes its link as RealTraffic does when it quits.
    void endFeed(std::size_t index) { m_feedCancels[index].store(true); }
    // Ends the feed and gives what it did.
    feed::FeedResult feedResult(std::size_t index) {
        endFeed(index);
        EXPECT_EQ(m_feeds[index].wait_for(kPatience), std::future_status::ready);
        return m_feeds[index].get();
    }

    // The run has started its main loop: reports are accepted.
    static bool mainLoopRuns() {
        return eventually([] {
            const std::lock_guard lock(g_reportMutex);
            return g_acceptReports;
        });
    }

    FastClock m_clock{10.0};
    RunPorts m_ports;
    std::unique_ptr<simulator::SimulatorThread> m_sim;
    std::deque<std::atomic<bool>> m_feedCancels;  // one per feed; a deque keeps them in place
    std::vector<std::unique_ptr<std::ostringstream>> m_feedLogs;
    std::vector<std::future<feed::FeedResult>> m_feeds;
};

}  // namespace orv::test
