#pragma once
// The window seam without a display: an in-memory model of the main window and its controls with a real
// message loop, for tests and for a run on a machine without a screen.
//
// Besides the Backend operations it offers a test API that plays the user and reads back the window:
// - Actions (click, typeText, pressEnter, enterText, pressClose) are user input. While runMessageLoop runs on
//   some thread they are queued behind the messages posted before them, carried out on the loop's thread,
//   and the call waits until the loop has handled them. Called on the loop's thread itself (from a handler)
//   they are carried out at once. Before any loop has run they are carried out at once on the calling
//   thread, for tests that need no loop. After the loop has ended they are ignored, as input to a program
//   that no longer reads it. Each returns true when the action reached the control (or the window); an
//   exception of the handler reaches the caller of the action.
// - paintNow and dumpPanel paint the panel (on the loop's thread while it runs, else on the calling thread)
//   and give back what was drawn. The other readers take a snapshot under the lock.
// A test that starts the loop on another thread calls waitUntilLoopRunning() before the first action.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/backend.h"

namespace orv::ui {

// One drawing call of a paint, as the painter received it.
struct DrawOp {
    enum class Kind : std::uint8_t { fill, polyline, text };
    Kind kind = Kind::fill;
    Color color;
    Rect rect;                  // fill
    std::vector<Point> points;  // polyline
    Point at;                   // text: its top-left
    std::string text;           // text
    bool operator==(const DrawOp&) const = default;
};

// "fill (0,0)-(880,28) #000000", "line (0,140) (880,140) #000000", "text (3,7) #32CD32 \"Version 1.0.0\"".
[[nodiscard]] std::string describe(const DrawOp& op);

enum class ControlKind : std::uint8_t { checkBox, edit, button };

// A control as the model holds it.
struct ControlState {
    ControlId id = 0;
    ControlKind kind = ControlKind::checkBox;
    Rect rect;
    bool enabled = false;
    bool checked = false;
    std::string text;  // an edit's text, a button's caption
    bool operator==(const ControlState&) const = default;
};

class HeadlessBackend final : public Backend {
  public:
    HeadlessBackend() = default;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;
    // The loop must have returned before the backend goes.
    ~HeadlessBackend() override;

    bool createMainWindow(const std::string& title, const Rect& frame, EventSink& sink) override;
    int runMessageLoop() override;
    void quit(int exitCode) override;

    void postAppMessage(std::uint32_t message) override;
    void invalidate(const Rect& area) override;
    [[nodiscard]] Rect windowRect() const override;
    void setTopmost(bool on) override;

    void createCheckBox(ControlId id, const Rect& rect) override;
    void createEdit(ControlId id, const Rect& rect) override;
    void createButton(ControlId id, const Rect& rect, const std::string& caption) override;
    [[nodiscard]] bool hasControl(ControlId id) const override;
    [[nodiscard]] bool isChecked(ControlId id) const override;
    void setChecked(ControlId id, bool checked) override;
    [[nodiscard]] bool isEnabled(ControlId id) const override;
    void setEnabled(ControlId id, bool enabled) override;
    [[nodiscard]] std::string text(ControlId id) const override;
    void setText(ControlId id, const std::string& utf8) override;

    // ---- test API ----

    // False when no loop started within the time.
    bool waitUntilLoopRunning(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A mouse click on a check box or a button: onCommand(id) when the control exists and is enabled.
    // The check mark of a check box stays as it is; the handler sets it.
    bool click(ControlId id);
    // Replaces the whole text of an enabled edit field, as the user selecting all and typing; no event.
    bool typeText(ControlId id, const std::string& utf8);
    // Enter in an enabled edit field: onEditEnter(id).
    bool pressEnter(ControlId id);
    // typeText then pressEnter, as one action.
    bool enterText(ControlId id, const std::string& utf8);
    // The window's close button: onClose(); the window stays.
    bool pressClose();
    // The user drags the window so that its top-left lies at (left, top).
    void moveWindow(int left, int top);
    // Makes the next createMainWindow fail, as when the system cannot make the window.
    void failNextWindowCreation();

    // Paints the whole panel now; empty when there is no window.
    std::vector<DrawOp> paintNow();
    // Paints now and describes the window, its controls in creation order and the texts drawn, one a line:
    //   window "Velmora_P3D" (400,20)-(1280,536) topmost off
    //   check box 32797 (5,149)-(17,161) enabled checked
    //   edit 32780 (111,119)-(1311,135) disabled "C:\P3D"
    //   button 32829 (323,257)-(393,277) disabled "Unblock"
    //   text (3,7) #32CD32 "Version 1.0.0"
    std::string dumpPanel();

    [[nodiscard]] bool windowExists() const;
    [[nodiscard]] std::string title() const;
    [[nodiscard]] bool isTopmost() const;
    [[nodiscard]] std::optional<ControlState> control(ControlId id) const;
    [[nodiscard]] std::vector<ControlState> controls() const;  // in creation order
    // The areas given to invalidate since the window was made or the list was last cleared.
    [[nodiscard]] std::vector<Rect> invalidatedAreas() const;
    void clearInvalidatedAreas();

  private:
    enum class LoopState : std::uint8_t { neverRun, running, ended };

    // One entry of the message queue: a posted message, the quit request, or a test action whose caller
    // waits on `done` (the action's result; false when the loop ended before it ran).
    struct Entry {
        enum class Kind : std::uint8_t { appMessage, quit, action };
        Kind kind = Kind::appMessage;
        std::uint32_t message = 0;
        int exitCode = 0;
        std::function<bool()> action;
        std::shared_ptr<std::promise<bool>> done;
    };

    bool perform(std::function<bool()> action);
    [[nodiscard]] std::vector<DrawOp> paintHere();
    [[nodiscard]] EventSink* sink() const;
    void createControl(ControlState control);
    [[nodiscard]] ControlState* find(ControlId id);
    [[nodiscard]] const ControlState* find(ControlId id) const;
    // The sink that input to the control reaches: an enabled edit (wantEdit) or an enabled check box or
    // button of the existing window; null otherwise. Called under m_mutex.
    [[nodiscard]] EventSink* inputTarget(ControlId id, bool wantEdit) const;

    // Guards every member below. Taken alone: never held while a handler of the sink runs.
    mutable std::mutex m_mutex;
    std::condition_variable m_queueChanged;  // an entry was queued or the loop state changed
    std::deque<Entry> m_queue;
    LoopState m_loopState = LoopState::neverRun;
    std::thread::id m_loopThread;
    EventSink* m_sink = nullptr;
    bool m_windowExists = false;
    bool m_failNextCreation = false;
    std::string m_title;
    Rect m_frame;
    bool m_topmost = false;
    std::vector<ControlState> m_controls;
    std::vector<Rect> m_invalidated;
};

}  // namespace orv::ui
