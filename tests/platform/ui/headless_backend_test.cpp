/*
 * Checks the window backend that needs no display by playing both the program and the user against
 * it. The fixture opens the window on the test thread and can run the message loop in a future,
 * while a sink notes what arrives. Tests post messages, simulate input or change controls from
 * several threads, then compare the sink's list, the painted operations and the panel dump with
 * the expected ones. The sink's hooks must be set before the loop starts, because the loop thread
 * reads them without a lock. The loop has to be told to quit before its result is fetched, or the
 * fetch waits forever.
 */
#include "platform/ui/headless/headless_backend.h"

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orv::ui {
namespace {

// These numbers show up in the expected event strings and in the panel dump, which lists the
// controls as 1, 4, 2, 3: the order in which onCreate makes them, not the order of the ids.
constexpr ControlId kBox = 1;
constexpr ControlId kPlainBox = 4;
constexpr ControlId kEdit = 2;
constexpr ControlId kButton = 3;
// Left, top, right, bottom: 1280 - 400 = 880 wide and 536 - 20 = 516 high.
constexpr Rect kFrame{400, 20, 1280, 536};
constexpr Color kBlack{0, 0, 0};
constexpr Color kGreen{50, 205, 50};

// Records every event with the thread it arrived on. Its command handler flips kBox as the program's
// handler of a plain check box does; kPlainBox it leaves alone.
class RecordingSink : public EventSink {
  public:
    explicit RecordingSink(Backend& backend) : m_backend(backend) {}

    void onCreate() override {
        add("create");
        m_backend.createCheckBox(kBox, {5, 149, 17, 161});
        m_backend.createCheckBox(kPlainBox, {217, 149, 229, 161});
        m_backend.createEdit(kEdit, {217, 259, 317, 275});
        m_backend.createButton(kButton, {323, 257, 393, 277}, "Unblock");
    }
    void onPaint(Painter& painter) override {
        add("paint");
        if (paint) {
            paint(painter);
        }
    }
    void onCommand(ControlId id) override {
        add(fmt::format("command {}", id));
        if (id == kBox) {
            // The mark is read and written in two calls, so the flip relies on handlers running
            // one at a time; two at once could lose a flip.
            m_backend.setChecked(id, !m_backend.isChecked(id));
        }
    }
    void onEditEnter(ControlId id) override { add(fmt::format("enter {} {}", id, m_backend.text(id))); }
    void onClose() override { add("close"); }
    void onAppMessage(std::uint32_t message) override {
        // Written in hexadecimal with its prefix, so kStartMessage reads "message 0x8001" in the
        // expected lists.
        add(fmt::format("message {:#x}", message));
        if (appMessage) {
            appMessage(message);
        }
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Returns a copy taken under the lock. A thread that delivered many events appears once, so
    // the set shows which threads ever called the sink.
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    std::function<void(Painter&)> paint;            // set before the loop starts
    std::function<void(std::uint32_t)> appMessage;  // set before the loop starts

  private:
    void add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_threads.insert(std::this_thread::get_id());
    }
    Backend& m_backend;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::set<std::thread::id> m_threads;
};

// A window whose loop runs on a thread of its own.
class HeadlessLoop : public ::testing::Test {
  protected:
    // onCreate runs inside this call, which is why the test thread's id is always among the sink's
    // threads, next to that of the loop.
    void SetUp() override { ASSERT_TRUE(backend.createMainWindow("Velmora_P3D", kFrame, sink)); }
    // Returns only once the loop runs. Without that wait, input sent right after could still be
    // handled at once on the calling thread, as happens when there is no loop.
    void startLoop() {
        loop = std::async(std::launch::async, [this] {
            loopThread = std::this_thread::get_id();
            return backend.runMessageLoop();
        });
        ASSERT_TRUE(backend.waitUntilLoopRunning());
    }
    // Fetching the result also makes the future invalid, so TearDown does not stop the same loop a
    // second time.
    int stopLoop() {
        backend.quit(0);
        return loop.get();
    }
    void TearDown() override {
        // Ends a loop that the test left running. The future comes from std::async and its
        // destructor waits for the task, so without a quit the fixture would never be destroyed.
        if (loop.valid()) {
            stopLoop();
        }
    }

    // The order of these members matters: the sink binds to the backend when it is built, and the
    // future is destroyed before both of them.
    HeadlessBackend backend;
    RecordingSink sink{backend};
    std::future<int> loop;
    std::thread::id loopThread;
};

TEST_F(HeadlessLoop, PostedMessagesFromManyThreadsArriveInOrderOnTheLoopThread) {
    std::mutex mutex;
    std::vector<std::uint32_t> received;
    sink.appMessage = [&](std::uint32_t m) {
        std::lock_guard lock(mutex);
        received.push_back(m);
    };
    startLoop();

    constexpr std::uint32_t kThreads = 4;
    constexpr std::uint32_t kEach = 200;
    std::vector<std::thread> posters;
    for (std::uint32_t t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < kEach; ++i) {
                // The upper half carries the poster and the lower half its running number: message
                // 5 of thread 2 is 0x20005. With 200 messages each, the number never spills into
                // the upper half.
                backend.postAppMessage((t << 16) | i);
            }
        });
    }
    // Joined before the quit is posted, so all 800 messages are ahead of it in the queue.
    for (auto& p : posters) {
        p.join();
    }
    // Messages posted before quit still arrive; one posted after it waits for a later loop.
    backend.postAppMessage(kFinalQuitMessage);
    backend.quit(7);
    backend.postAppMessage(kStartMessage);
    EXPECT_EQ(loop.get(), 7);

    // 4 * 200 from the posters and the one final message make 801; the message posted after the
    // quit must not be among them.
    ASSERT_EQ(received.size(), kThreads * kEach + 1);
    EXPECT_EQ(received.back(), kFinalQuitMessage);
    std::array<std::uint32_t, kThreads> next{};
    // Stops one short of the end, because the last entry is the final message and carries no
    // poster number.
    for (std::size_t k = 0; k + 1 < received.size(); ++k) {
        const std::uint32_t t = received[k] >> 16;
        ASSERT_LT(t, kThreads);
        // Posters may interleave freely, but each one's numbers must count up without a gap:
        // 0x20005 is right only if next[2] stands at 5.
        EXPECT_EQ(received[k] & 0xFFFF, next[t]++) << "thread " << t;
    }
    EXPECT_EQ(sink.threads(), (std::set{std::this_thread::get_id(), loopThread}));  // create, then the loop
}

TEST_F(HeadlessLoop, UserInputReachesTheSinkOnTheLoopThreadOnlyThroughEnabledControls) {
    startLoop();
    // One step of a session: act returns whether the input got through, and event is the single
    // entry it should add to the sink's list. A null event means the list must not grow.
    struct Case {
        const char* name;
        std::function<bool()> act;
        bool reached;
        const char* event;  // the event it gave, or none
    };
    // The rows run in order and build on each other. The button and the edit work only after
    // "enable both", "Enter" sends what "typing alone" left in the field, and the last row
    // disables the box for good.
    const std::vector<Case> cases = {
        {"check box", [&] { return backend.click(kBox); }, true, "command 1"},
        {"check box that the handler leaves", [&] { return backend.click(kPlainBox); }, true, "command 4"},
        {"disabled button", [&] { return backend.click(kButton); }, false, nullptr},
        {"typing into a disabled edit", [&] { return backend.enterText(kEdit, "abcd"); }, false, nullptr},
        {"enable both",
         [&] {
             backend.setEnabled(kButton, true);
             backend.setEnabled(kEdit, true);
             return true;
         },
         true, nullptr},
        {"button", [&] { return backend.click(kButton); }, true, "command 3"},
        {"typing alone", [&] { return backend.typeText(kEdit, "klm1234"); }, true, nullptr},
        {"Enter", [&] { return backend.pressEnter(kEdit); }, true, "enter 2 klm1234"},
        {"typing and Enter", [&] { return backend.enterText(kEdit, "EHAM"); }, true, "enter 2 EHAM"},
        {"close button", [&] { return backend.pressClose(); }, true, "close"},
        {"click on an edit", [&] { return backend.click(kEdit); }, false, nullptr},
        {"Enter on a check box", [&] { return backend.pressEnter(kBox); }, false, nullptr},
        {"unknown id", [&] { return backend.click(99); }, false, nullptr},
        {"disabled check box",
         [&] {
             backend.setEnabled(kBox, false);
             return backend.click(kBox);
         },
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = sink.events().size();
        EXPECT_EQ(c.act(), c.reached);
        const std::vector<std::string> events = sink.events();
        if (c.event != nullptr) {
            // Exactly one new entry, so an event delivered twice fails as well. The list can be
            // read straight away because the input calls return only after the handler has run.
            ASSERT_EQ(events.size(), before + 1);
            EXPECT_EQ(events.back(), c.event);
        } else {
            EXPECT_EQ(events.size(), before);
        }
    }
    // A click never changes a mark by itself: only the handler flipped kBox.
    EXPECT_TRUE(backend.isChecked(kBox));
    EXPECT_FALSE(backend.isChecked(kPlainBox));
    EXPECT_EQ(backend.text(kEdit), "EHAM");
    // The close button only tells the sink; the window stays until the program itself acts on it.
    EXPECT_TRUE(backend.windowExists());
    EXPECT_EQ(sink.threads(), (std::set{std::this_thread::get_id(), loopThread}));
}

TEST_F(HeadlessLoop, WithoutALoopInputRunsAtOnceAndAfterTheLoopItIsIgnored) {
    EXPECT_TRUE(backend.click(kBox));
    ASSERT_FALSE(sink.events().empty());
    EXPECT_EQ(sink.events().back(), "command 1");
    // With no loop running the click was handled on the calling thread, so creation and command
    // share one id.
    EXPECT_EQ(sink.threads(), std::set{std::this_thread::get_id()});

    // Input still queued when the loop ends is dropped, and its caller is not left waiting.
    std::promise<void> release;
    // Holds the loop thread inside the handler while the test queues more behind it. A promise
    // gives out its future once, so this hook can serve only a single message.
    sink.appMessage = [&](std::uint32_t) { release.get_future().wait(); };
    startLoop();
    backend.postAppMessage(kStartMessage);
    backend.quit(1);
    // The click waits for its outcome, so it runs on another thread; made here, it would block the
    // test before the release below.
    auto late = std::async(std::launch::async, [&] { return backend.click(kBox); });
    // Gives the click time to get into the queue behind the quit. Should it come later still, the
    // loop has ended and the answer is false all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.set_value();
    EXPECT_EQ(loop.get(), 1);
    EXPECT_FALSE(late.get());
    EXPECT_FALSE(backend.pressClose());
    ASSERT_FALSE(sink.events().empty());
    // The blocked message is still the last entry, so neither the queued click nor the close
    // button reached the sink.
    EXPECT_EQ(sink.events().back(), "message 0x8001");
    // Reading the panel still works.
    EXPECT_EQ(backend.paintNow().size(), 0u);
    EXPECT_EQ(sink.events().back(), "paint");
}

TEST_F(HeadlessLoop, PaintIsRecordedAndTheDumpDescribesWindowControlsAndTexts) {
    sink.paint = [&](Painter& p) {
        p.fillRect({0, 0, 880, 28}, kBlack);
        const std::array<Point, 2> line{Point{0, 140}, Point{880, 140}};
        p.polyline(line, kBlack);
        p.text(3, 7, "Version 0.1.0", kGreen);
        // The hook calls back into the backend while painting, so a paint must not hold a lock
        // that text() needs.
        p.text(3, 455, backend.text(kEdit), Color{255, 255, 0});
    };
    backend.setChecked(kBox, true);
    backend.setChecked(kEdit, true);  // not a check box: nothing
    backend.setEnabled(kEdit, true);
    backend.setText(kEdit, "Grüße");
    backend.setTopmost(true);
    // The move keeps the size: -500 + 880 = 380 and 30 + 516 = 546 are the right and bottom edges
    // expected below.
    backend.moveWindow(-500, 30);
    backend.invalidate({0, 448, 880, 476});
    backend.invalidate({0, 112, 880, 392});
    startLoop();

    const std::vector<DrawOp> ops = backend.paintNow();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(describe(ops[0]), "fill (0,0)-(880,28) #000000");
    EXPECT_EQ(describe(ops[1]), "line (0,140) (880,140) #000000");
    EXPECT_EQ(ops[2].kind, DrawOp::Kind::text);
    EXPECT_EQ(ops[2].at, (Point{3, 7}));
    EXPECT_EQ(ops[2].color, kGreen);
    EXPECT_EQ(ops[2].text, "Version 0.1.0");

    // Only texts are taken from the painting; the fill and the line have no row. Colours are in
    // hexadecimal, so (50, 205, 50) becomes #32CD32.
    EXPECT_EQ(backend.dumpPanel(),
              "window \"Velmora_P3D\" (-500,30)-(380,546) topmost on\n"
              "check box 1 (5,149)-(17,161) enabled checked\n"
              "check box 4 (217,149)-(229,161) enabled unchecked\n"
              "edit 2 (217,259)-(317,275) enabled \"Grüße\"\n"
              "button 3 (323,257)-(393,277) disabled \"Unblock\"\n"
              "text (3,7) #32CD32 \"Version 0.1.0\"\n"
              "text (3,455) #FFFF00 \"Grüße\"\n");
    EXPECT_EQ(backend.windowRect(), (Rect{-500, 30, 380, 546}));
    // Areas are kept as they were given and in the order of the calls, neither sorted nor merged.
    EXPECT_EQ(backend.invalidatedAreas(), (std::vector<Rect>{{0, 448, 880, 476}, {0, 112, 880, 392}}));
    backend.clearInvalidatedAreas();
    EXPECT_TRUE(backend.invalidatedAreas().empty());
}

TEST(HeadlessWindow, CreationDeliversOnCreateOnceAndCanBeMadeToFail) {
    // Built without the fixture, whose SetUp would already have opened the window.
    HeadlessBackend backend;
    RecordingSink sink(backend);
    EXPECT_EQ(backend.windowRect(), Rect{});
    EXPECT_EQ(backend.dumpPanel(), "no window\n");

    // The failure is used up by one attempt: the next call with the same arguments succeeds, and
    // the failed one never reached onCreate.
    backend.failNextWindowCreation();
    EXPECT_FALSE(backend.createMainWindow("Velmora_P3D", kFrame, sink));
    EXPECT_TRUE(sink.events().empty());
    ASSERT_TRUE(backend.createMainWindow("Velmora_P3D", kFrame, sink));
    EXPECT_EQ(sink.events(), std::vector<std::string>{"create"});
    EXPECT_FALSE(backend.createMainWindow("Velmora_P3D", kFrame, sink));  // one window

    // Created as the window functions make them: check boxes enabled, edits and buttons disabled.
    EXPECT_TRUE(backend.isEnabled(kBox));
    EXPECT_FALSE(backend.isChecked(kBox));
    EXPECT_FALSE(backend.isEnabled(kEdit));
    EXPECT_EQ(backend.text(kEdit), "");
    EXPECT_FALSE(backend.isEnabled(kButton));
    EXPECT_EQ(backend.text(kButton), "Unblock");
    // A second control with a taken id is ignored; operations on a missing id do nothing.
    backend.createButton(kBox, {0, 0, 10, 10}, "other");
    EXPECT_EQ(backend.control(kBox)->kind, ControlKind::checkBox);
    backend.setText(77, "x");
    backend.setEnabled(77, true);
    EXPECT_FALSE(backend.hasControl(77));
    EXPECT_EQ(backend.text(77), "");
    // Still the four from onCreate: neither the button with the taken id nor the calls on 77 added
    // a control.
    EXPECT_EQ(backend.controls().size(), 4u);
    EXPECT_EQ(backend.title(), "Velmora_P3D");
}

TEST_F(HeadlessLoop, ControlOperationsFromManyThreadsWhileTheLoopPaintsAndHandlesInput) {
    constexpr int kWriters = 4;
    constexpr int kRounds = 300;
    for (int t = 0; t < kWriters; ++t) {
        // Ids 10 to 13 stay clear of the sink's own 1 to 4, and each writer thread gets an edit to
        // itself.
        backend.createEdit(static_cast<ControlId>(10 + t), {0, 0, 10, 10});
    }
    // Draws one text per writer, so a paint always has four operations whatever the texts hold at
    // that moment.
    sink.paint = [&](Painter& p) {
        for (int t = 0; t < kWriters; ++t) {
            p.text(0, 20 * t, backend.text(static_cast<ControlId>(10 + t)), kBlack);
        }
    };
    startLoop();

    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
        // The index is captured by value, since the loop goes on changing it while the thread
        // runs.
        writers.emplace_back([&, t] {
            const auto id = static_cast<ControlId>(10 + t);
            for (int i = 0; i < kRounds; ++i) {
                backend.setText(id, fmt::format("t{}", i));
                backend.setEnabled(id, i % 2 == 0);
                backend.setChecked(kPlainBox, i % 2 == 0);
                backend.invalidate({0, 0, i, i});
                (void)backend.isChecked(kBox);
                (void)backend.windowRect();
                backend.postAppMessage(kStartMessage);
            }
        });
    }
    int clicks = 0;
    std::thread player([&] {
        while (writing) {
            // A click returns true only after its handler has run, so the count below equals the
            // flips made.
            EXPECT_TRUE(backend.click(kBox));
            EXPECT_EQ(backend.paintNow().size(), static_cast<std::size_t>(kWriters));
            ++clicks;
        }
    });
    for (auto& w : writers) {
        w.join();
    }
    // Cleared after the writers are joined, so the player may keep clicking and painting for as
    // long as they write.
    writing = false;
    player.join();
    EXPECT_EQ(stopLoop(), 0);

    for (int t = 0; t < kWriters; ++t) {
        // Each edit has a single writer, so its last text is certain: "t299".
        EXPECT_EQ(backend.text(static_cast<ControlId>(10 + t)), fmt::format("t{}", kRounds - 1));
    }
    // The box starts unchecked, so an odd count leaves it checked: 7 clicks do, 8 do not, and
    // neither does a player that never got a turn.
    EXPECT_EQ(backend.isChecked(kBox), clicks % 2 == 1);  // every click went through the handler
    // 4 * 300 = 1200 areas, one per call, with the empty one of round 0 counted too.
    EXPECT_EQ(backend.invalidatedAreas().size(), static_cast<std::size_t>(kWriters * kRounds));
}

}  // namespace
}  // namespace orv::ui
