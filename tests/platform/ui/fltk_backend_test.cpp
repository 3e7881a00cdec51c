// The real window; these tests run only where an X display opens (for example under xvfb-run).
#include "platform/ui/fltk/fltk_backend.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with its own macro and Clang through __has_feature; both routes
// set the one switch that turns on the suppression below.
#define VLMR_UI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This check has an #if of its own because a preprocessor without __has_feature could not parse
// the call inside the #elif.
#define VLMR_UI_ASAN 1
#endif
#endif
#ifdef VLMR_UI_ASAN
// Xft's font cache in fontconfig lives until the process ends; it is not ours to free.
extern "C" const char* __lsan_default_suppressions();
// LeakSanitizer finds this hook by its plain name, so it needs C linkage; a mangled name would not
// be picked up.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace orv::ui {
namespace {

// The ids appear as digits in the expected event strings ("command 1", "enter 2 klm1"), so a
// changed id means changed strings too.
constexpr ControlId kBox = 1;
constexpr ControlId kEdit = 2;
constexpr ControlId kButton = 3;

// Fills the window with one control of each kind and notes user events under a mutex. Paints and
// application messages stay out of that list, so an empty list means that no command, Enter or
// close came in.
class WindowSink : public EventSink {
  public:
    explicit WindowSink(Backend& backend) : m_backend(backend) {}
    void onCreate() override {
        m_backend.createCheckBox(kBox, {20, 20, 32, 32});
        m_backend.createEdit(kEdit, {20, 60, 220, 76});
        m_backend.createButton(kButton, {20, 100, 120, 120}, "Re-read");
    }
    void onPaint(Painter& painter) override {
        painter.fillRect({0, 0, 880, 476}, Color{153, 204, 255});
        const Point line[] = {{0, 140}, {880, 140}};
        painter.polyline(line, Color{});
        painter.text(3, 7, "Velmora_P3D", Color{50, 205, 50});
        painted = true;
        if (firstPaint) {
            // Taken out of the member before the call, so a later paint finds nothing to run. The
            // null is set by hand because a moved-from std::function has no specified content.
            auto once = std::move(firstPaint);
            firstPaint = nullptr;
            once();
        }
    }
    void onCommand(ControlId id) override { add(fmt::format("command {}", id)); }
    void onEditEnter(ControlId id) override { add(fmt::format("enter {} {}", id, m_backend.text(id))); }
    void onClose() override { add("close"); }
    void onAppMessage(std::uint32_t message) override {
        if (appMessage) {
            appMessage(message);
        }
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    std::atomic<bool> painted{false};
    std::function<void()> firstPaint;               // UI thread
    std::function<void(std::uint32_t)> appMessage;  // UI thread

  private:
    void add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    Backend& m_backend;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

TEST(FltkWindow, OpensTakesControlChangesFromAnotherThreadAndQuitsWithTheCode) {
    if (!fltkDisplayAvailable()) {
        GTEST_SKIP() << "no X display";
    }
    auto backend = makeFltkBackend();
    WindowSink sink(*backend);
    ASSERT_TRUE(backend->createMainWindow("Velmora_P3D", {40, 30, 920, 506}, sink));
    // The frame holds edges, not sizes: 920 - 40 = 880 wide and 506 - 30 = 476 high.
    EXPECT_EQ(backend->windowRect().width(), 880);
    EXPECT_EQ(backend->windowRect().height(), 476);
    EXPECT_TRUE(backend->isEnabled(kBox));
    EXPECT_FALSE(backend->isEnabled(kEdit));
    EXPECT_FALSE(backend->isEnabled(kButton));
    EXPECT_EQ(backend->text(kButton), "Re-read");

    // Quit once the window has been painted and the other thread's message came in (or give up).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Set before the other thread starts, so no message can find the hook empty. Past the deadline
    // it quits anyway, and the check of painted fails instead of the test hanging.
    sink.appMessage = [&](std::uint32_t message) {
        if (message != kStartMessage) {
            return;
        }
        if (sink.painted || std::chrono::steady_clock::now() > deadline) {
            backend->quit(7);
        } else {
            // Posting again and returning gives the loop its turn to paint; waiting here would
            // block the very paint that is awaited.
            backend->postAppMessage(kStartMessage);
        }
    };
    // The message goes last, so the loop cannot be told to quit before the changes above it have
    // been asked for.
    std::thread other([&] {
        backend->setText(kEdit, "EHAM");
        backend->setChecked(kBox, true);
        backend->setEnabled(kButton, true);
        backend->setTopmost(true);
        backend->invalidate({0, 448, 880, 476});
        backend->postAppMessage(kStartMessage);
    });
    EXPECT_EQ(backend->runMessageLoop(), 7);
    other.join();
    EXPECT_TRUE(sink.painted);
    EXPECT_EQ(backend->text(kEdit), "EHAM");
    EXPECT_TRUE(backend->isChecked(kBox));
    EXPECT_TRUE(backend->isEnabled(kButton));
    // Changes made by code are not user input: setting the text and the mark gave neither an Enter
    // nor a command.
    EXPECT_TRUE(sink.events().empty());
}

// Real mouse and keyboard input through the X server (needs xdotool).
TEST(FltkWindow, ClicksAndEnterReachTheSinkAndACheckBoxKeepsItsMark) {
    if (!fltkDisplayAvailable()) {
        GTEST_SKIP() << "no X display";
    }
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no xdotool";
    }
    auto backend = makeFltkBackend();
    WindowSink sink(*backend);
    ASSERT_TRUE(backend->createMainWindow("Velmora_P3D input", {100, 100, 980, 616}, sink));
    backend->setEnabled(kEdit, true);
    backend->setEnabled(kButton, true);

    std::thread user;
    // Starts at -1, so a script that never ran fails the check for 0.
    std::atomic<int> xdotoolResult{-1};
    sink.firstPaint = [&] {
        // Screen positions of the check box, the edit field and the button; raised above the windows of
        // other tests on the same display.
        const Rect r = backend->windowRect();
        // The offsets fall inside the controls: the box spans 20 to 32, so its middle is 26, and
        // the button's middle is (70, 110). With the window at (100, 100) the first click lands on
        // (126, 126).
        const std::string command = fmt::format(
            "xdotool search --name '^Velmora_P3D input$' windowraise"
            " && xdotool mousemove {} {} click 1 sleep 0.2 mousemove {} {} click 1 sleep 0.2"
            " && xdotool type --delay 20 klm1"
            " && xdotool key Return sleep 0.2 key Escape sleep 0.2 mousemove {} {} click 1",
            r.left + 26, r.top + 26, r.left + 100, r.top + 68, r.left + 70, r.top + 110);
        // std::system blocks until the script ends, so it gets its own thread while the loop
        // handles the clicks. The command is copied because the local is gone by then.
        user = std::thread([&xdotoolResult, command] { xdotoolResult = std::system(command.c_str()); });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    sink.appMessage = [&](std::uint32_t) {
        if (sink.events().size() >= 3 || std::chrono::steady_clock::now() > deadline) {
            backend->quit(0);
        } else {
            // The message keeps posting itself, and the short sleep stops that from becoming a
            // busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            backend->postAppMessage(kStartMessage);
        }
    };
    backend->postAppMessage(kStartMessage);
    EXPECT_EQ(backend->runMessageLoop(), 0);
    // Without a first paint no thread was started, and joining an empty std::thread throws.
    if (user.joinable()) {
        user.join();
    }
    EXPECT_EQ(xdotoolResult, 0);
    // Escape is no close.
    EXPECT_EQ(sink.events(), (std::vector<std::string>{"command 1", "enter 2 klm1", "command 3"}));
    EXPECT_FALSE(backend->isChecked(kBox));  // the handler did not set it, so the click did not either
}

}  // namespace
}  // namespace orv::ui
