// The real window on Windows (under Wine and Xvfb in CI), held to the headless backend: the same control
// operations give the same states, and the message loop keeps the order of what was posted.
#include "platform/ui/win32/win32_backend.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/ui/headless/headless_backend.h"

namespace orv::ui {
namespace {

constexpr ControlId kBox = 1;
constexpr ControlId kEdit = 2;
constexpr ControlId kButton = 3;

class Sink : public EventSink {
  public:
    explicit Sink(Backend& backend) : m_backend(backend) {}
    void onCreate() override {
        created = true;
        m_backend.createCheckBox(kBox, {20, 20, 32, 32});
        m_backend.createEdit(kEdit, {20, 60, 220, 76});
        m_backend.createButton(kButton, {20, 100, 120, 120}, "Re-read");
        m_backend.createCheckBox(kBox, {200, 20, 212, 32});  // a second control of an id is ignored
    }
    void onPaint(Painter& painter) override {
        painter.fillRect({0, 0, 880, 476}, Color{153, 204, 255});
        const Point line[] = {{0, 140}, {880, 140}};
        painter.polyline(line, Color{});
        painter.text(3, 7, "Velmora_P3D \xE2\x82\xAC", Color{50, 205, 50});
        painted = true;
    }
    void onCommand(ControlId id) override { events.push_back(fmt::format("command {}", id)); }
    void onEditEnter(ControlId id) override { events.push_back(fmt::format("enter {}", id)); }
    void onClose() override { events.push_back("close"); }
    void onAppMessage(std::uint32_t message) override {
        events.push_back(fmt::format("message {:#x}", message));
        if (message == kFinalQuitMessage) {
            m_backend.quit(static_cast<int>(events.size()));
        }
    }

    bool created = false;
    std::atomic<bool> painted{false};
    std::vector<std::string> events;  // UI thread

  private:
    Backend& m_backend;
};

// What a backend shows of its controls after the same operations.
struct State {
    bool hasBox, hasEdit, hasButton, hasMissing;
    bool boxChecked, boxEnabled, editEnabled, buttonEnabled, missingChecked;
    std::string editText, buttonText, missingText;
    bool operator==(const State&) const = default;
};

State operate(Backend& backend, bool fromAnotherThread) {
    auto steps = [&] {
        backend.setText(kEdit, "EHAM \xC3\xA9");  // UTF-8 in, UTF-8 out
        backend.setChecked(kBox, true);
        backend.setEnabled(kEdit, true);
        backend.setEnabled(kButton, true);
        backend.setEnabled(kBox, false);
        backend.setChecked(kButton, true);  // a push button has no check mark
        backend.setText(kButton, "Rescan");
        backend.setChecked(99, true);  // no such control: nothing happens
        backend.setText(99, "x");
        backend.setTopmost(true);
        backend.invalidate({0, 448, 880, 476});
    };
    if (fromAnotherThread) {
        std::thread(steps).join();
    } else {
        steps();
    }
    return State{backend.hasControl(kBox), backend.hasControl(kEdit),  backend.hasControl(kButton),
                 backend.hasControl(99),   backend.isChecked(kBox),    backend.isEnabled(kBox),
                 backend.isEnabled(kEdit), backend.isEnabled(kButton), backend.isChecked(99),
                 backend.text(kEdit),      backend.text(kButton),      backend.text(99)};
}

TEST(Win32Window, ControlsEndInTheHeadlessBackendsStatesFromEveryThread) {
    HeadlessBackend headless;
    Sink headlessSink(headless);
    ASSERT_TRUE(headless.createMainWindow("Velmora_P3D", {40, 30, 920, 506}, headlessSink));

    auto window = makeWin32Backend();
    Sink sink(*window);
    ASSERT_TRUE(window->createMainWindow("Velmora_P3D", {40, 30, 920, 506}, sink));
    EXPECT_TRUE(sink.created);
    // Before any change: the initial states of the seam (check box enabled, the others disabled).
    EXPECT_TRUE(window->isEnabled(kBox));
    EXPECT_FALSE(window->isEnabled(kEdit));
    EXPECT_FALSE(window->isEnabled(kButton));
    EXPECT_EQ(window->text(kButton), "Re-read");

    const State expected = operate(headless, false);
    // The other thread's calls are carried out by the UI thread, which runs its loop meanwhile.
    std::atomic<bool> done{false};
    State fromOther{};
    std::thread other([&] {
        fromOther = operate(*window, true);
        done = true;
        window->postAppMessage(kFinalQuitMessage);
    });
    window->runMessageLoop();
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(fromOther, expected);
    EXPECT_EQ(operate(*window, false), expected);
    // The client area keeps the frame's size; the outer rectangle starts at the frame's top-left.
    const Rect outer = window->windowRect();
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_GE(outer.width(), 880);
    EXPECT_GE(outer.height(), 476);
}

TEST(Win32Window, MessagesArriveInTheirOrderAndTheQuitWaitsBehindThem) {
    auto window = makeWin32Backend();
    Sink sink(*window);
    // Posted before the window exists: they wait in the thread's queue.
    window->postAppMessage(kStartMessage);
    ASSERT_TRUE(window->createMainWindow("Velmora_P3D", {10, 10, 890, 486}, sink));
    window->postAppMessage(kStartMessage);
    window->quit(42);
    window->postAppMessage(kFinalQuitMessage);  // after the quit: left for a later loop
    EXPECT_EQ(window->runMessageLoop(), 42);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"message 0x8001", "message 0x8001"}));
    EXPECT_EQ(window->runMessageLoop(), 3);  // the later loop takes 0x8002, whose handler quits
    EXPECT_EQ(sink.events.back(), "message 0x8002");
    EXPECT_TRUE(sink.painted) << "the window was shown and painted";
}

}  // namespace
}  // namespace orv::ui
