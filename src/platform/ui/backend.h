#pragma once
// The window seam: the few operations the shell needs of a windowing system. One backend draws a real window
// (FLTK), the headless one keeps an in-memory model that tests and a display-less run use.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orv::ui {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] int width() const { return right - left; }
    [[nodiscard]] int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Color&) const = default;
};

using ControlId = std::uint16_t;

// The program's private messages.
inline constexpr std::uint32_t kStartMessage = 0x8001;      // start (or restart) the start-up thread
inline constexpr std::uint32_t kFinalQuitMessage = 0x8002;  // final save and end of the message loop

// Drawing inside a paint event. Texts are UTF-8; the background of text is transparent.
class Painter {
  public:
    virtual ~Painter() = default;
    virtual void fillRect(const Rect& rect, Color color) = 0;
    virtual void polyline(std::span<const Point> points, Color color) = 0;  // 1-px solid line
    virtual void text(int x, int y, std::string_view utf8, Color color) = 0;
};

// What the window reports to the shell. Every call arrives on the UI thread.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void onCreate() = 0;                           // the window exists; create the controls now
    virtual void onPaint(Painter& painter) = 0;            // draw the whole panel
    virtual void onCommand(ControlId id) = 0;              // a check box or push button was clicked
    virtual void onEditEnter(ControlId id) = 0;            // Enter was pressed in an edit field
    virtual void onClose() = 0;                            // the close button; the window stays
    virtual void onAppMessage(std::uint32_t message) = 0;  // a posted private message
};

// Operations marked "any thread" may be called from every thread; they are carried out synchronously by the
// UI thread or under the backend's own lock. Callers never hold a lock of their own while calling them.
// The UI thread is the one that creates the main window and runs the message loop. Event handlers run on it
// and may call every operation; they must not wait for another thread that is itself calling one.
// Control operations on an id without a control do nothing (getters give false or an empty text), as the
// window functions do for a missing child; creating a second control with an id that exists is ignored.
class Backend {
  public:
    virtual ~Backend() = default;

    // UI thread. Creates the main window with a client area of frame's size at frame's top-left (screen
    // pixels); onCreate is delivered before this returns. False when no window could be made.
    virtual bool createMainWindow(const std::string& title, const Rect& frame, EventSink& sink) = 0;
    // UI thread. Delivers events until quit(); returns the code given to quit().
    virtual int runMessageLoop() = 0;
    // Any thread. Ends the message loop with the code once the messages posted before it were delivered;
    // messages posted later stay queued for a later loop.
    virtual void quit(int exitCode) = 0;

    // Any thread.
    virtual void postAppMessage(std::uint32_t message) = 0;  // delivered in the order posted
    virtual void invalidate(const Rect& area) = 0;           // repaint that part of the panel soon
    // The window's rectangle in screen pixels, with the same top-left that createMainWindow places the
    // window at (so a stored position gives the same place again); empty before the window exists.
    [[nodiscard]] virtual Rect windowRect() const = 0;
    virtual void setTopmost(bool on) = 0;  // keep the window above others, without moving or sizing it

    // Controls, child windows at client pixel rectangles. Any thread.
    virtual void createCheckBox(ControlId id, const Rect& rect) = 0;  // enabled, unchecked
    virtual void createEdit(ControlId id, const Rect& rect) = 0;      // disabled, empty
    virtual void createButton(ControlId id, const Rect& rect, const std::string& caption) = 0;  // disabled
    [[nodiscard]] virtual bool hasControl(ControlId id) const = 0;
    [[nodiscard]] virtual bool isChecked(ControlId id) const = 0;
    virtual void setChecked(ControlId id, bool checked) = 0;
    [[nodiscard]] virtual bool isEnabled(ControlId id) const = 0;
    virtual void setEnabled(ControlId id, bool enabled) = 0;
    [[nodiscard]] virtual std::string text(ControlId id) const = 0;
    virtual void setText(ControlId id, const std::string& utf8) = 0;
};

}  // namespace orv::ui
