/*
 * Keeps a window, its controls and its event queue in memory, so a program can be driven and
 * inspected without a display. State and queue share one mutex, and handlers of the sink are
 * called with it released, so they may call the backend again. Played input goes through
 * perform(), which hands it to the loop thread while the loop runs and waits for the outcome.
 * Painting goes to a recorder whose operations can be returned or printed as text.
 */
#include "platform/ui/headless/headless_backend.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <fmt/format.h>

namespace orv::ui {
namespace {

// Two upper-case hex digits per channel: (153, 204, 255) gives "#99CCFF".
std::string colorText(Color c) {
    return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b);
}

std::string rectText(const Rect& r) {
    return fmt::format("({},{})-({},{})", r.left, r.top, r.right, r.bottom);
}

// Keeps the drawing calls in the order they were made, which is also their stacking order. Unlike
// the FLTK painter it records empty rectangles too.
class RecordingPainter final : public Painter {
  public:
    void fillRect(const Rect& rect, Color color) override {
        DrawOp op;
        op.kind = DrawOp::Kind::fill;
        op.rect = rect;
        op.color = color;
        m_ops.push_back(std::move(op));
    }
    void polyline(std::span<const Point> points, Color color) override {
        DrawOp op;
        op.kind = DrawOp::Kind::polyline;
        // Copied, because the span refers to the caller's points and the record outlives this
        // call.
        op.points.assign(points.begin(), points.end());
        op.color = color;
        m_ops.push_back(std::move(op));
    }
    void text(int x, int y, std::string_view utf8, Color color) override {
        DrawOp op;
        op.kind = DrawOp::Kind::text;
        op.at = {x, y};
        op.text = std::string(utf8);
        op.color = color;
        m_ops.push_back(std::move(op));
    }
    // Moves the list out, so call it once, when painting is over.
    std::vector<DrawOp> take() { return std::move(m_ops); }

  private:
    std::vector<DrawOp> m_ops;
};

std::string kindText(ControlKind kind) {
    switch (kind) {
        case ControlKind::checkBox:
            return "check box";
        case ControlKind::edit:
            return "edit";
        case ControlKind::button:
            return "button";
    }
    return "control";
}

}  // namespace

// One line without a line break. A two-point red line reads "line (1,2) (3,4) #FF0000"; quotes
// inside a text are not escaped.
std::string describe(const DrawOp& op) {
    switch (op.kind) {
        case DrawOp::Kind::fill:
            return fmt::format("fill {} {}", rectText(op.rect), colorText(op.color));
        case DrawOp::Kind::polyline: {
            std::string out = "line";
            for (const Point& p : op.points) {
                out += fmt::format(" ({},{})", p.x, p.y);
            }
            return out + " " + colorText(op.color);
        }
        case DrawOp::Kind::text:
            return fmt::format("text ({},{}) {} \"{}\"", op.at.x, op.at.y, colorText(op.color), op.text);
    }
    return {};
}

HeadlessBackend::~HeadlessBackend() {
    // Nobody will run what is still queued; release anyone waiting for it.
    for (Entry& e : m_queue) {
        // Only actions carry a promise; for messages and quit requests it is null.
        if (e.done) {
            e.done->set_value(false);
        }
    }
}

// A second window is refused, and so is the one creation that failNextWindowCreation() marked. The
// mark is used up only by a call that finds no window yet.
bool HeadlessBackend::createMainWindow(const std::string& title, const Rect& frame, EventSink& sink) {
    {
        std::lock_guard lock(m_mutex);
        if (m_windowExists) {
            return false;
        }
        if (m_failNextCreation) {
            m_failNextCreation = false;
            return false;
        }
        m_windowExists = true;
        m_title = title;
        m_frame = frame;
        m_sink = &sink;
    }
    // Outside the lock, since the handler may create controls and each of those calls takes the
    // mutex. The window already counts as existing here.
    sink.onCreate();
    return true;
}

// Runs entries strictly in queue order until it meets a quit entry, then returns that entry's exit
// code. The thread that calls this becomes the loop thread, which perform() uses to tell its own
// calls from those of other threads.
int HeadlessBackend::runMessageLoop() {
    {
        std::lock_guard lock(m_mutex);
        m_loopState = LoopState::running;
        m_loopThread = std::this_thread::get_id();
        // The same condition variable serves waitUntilLoopRunning(), so the change of state has to
        // be announced as well as new entries.
        m_queueChanged.notify_all();
    }
    // Whichever way the loop ends (quit, or a handler's exception on its way out), the actions still
    // queued will not run: their callers get false.
    struct EndOfLoop {
        HeadlessBackend& self;
        ~EndOfLoop() {
            std::vector<std::shared_ptr<std::promise<bool>>> dropped;
            {
                std::lock_guard lock(self.m_mutex);
                self.m_loopState = LoopState::ended;
                self.m_loopThread = {};
                auto isAction = [](const Entry& e) { return e.kind == Entry::Kind::action; };
                for (Entry& e : self.m_queue) {
                    if (isAction(e)) {
                        dropped.push_back(std::move(e.done));
                    }
                }
                // Messages and quit requests stay queued for a later loop; only the actions are
                // removed, as their callers are blocked.
                std::erase_if(self.m_queue, isAction);
                self.m_queueChanged.notify_all();
            }
            // The promises are kept until the mutex is free, so a released caller can take it at
            // once.
            for (auto& done : dropped) {
                done->set_value(false);
            }
        }
    };
    EndOfLoop end{*this};  // declared before `lock`, so it runs after the lock is released

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return !m_queue.empty(); });
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        if (entry.kind == Entry::Kind::quit) {
            return entry.exitCode;
        }
        // Read under the lock for use after it. A message that arrives before there is a window is
        // dropped.
        EventSink* target = m_windowExists ? m_sink : nullptr;
        lock.unlock();
        if (entry.kind == Entry::Kind::appMessage) {
            if (target != nullptr) {
                target->onAppMessage(entry.message);
            }
        } else {
            // A handler's exception goes back to the test that played the input.
            try {
                entry.done->set_value(entry.action());
            } catch (...) {
                entry.done->set_exception(std::current_exception());
            }
        }
        lock.lock();
    }
}

// Takes effect in turn: entries queued earlier still run first.
void HeadlessBackend::quit(int exitCode) {
    std::lock_guard lock(m_mutex);
    Entry entry;
    entry.kind = Entry::Kind::quit;
    entry.exitCode = exitCode;
    m_queue.push_back(std::move(entry));
    // Wakes all waiters, because the loop and waitUntilLoopRunning() share this condition variable
    // and waking just one could pick the wrong one.
    m_queueChanged.notify_all();
}

void HeadlessBackend::postAppMessage(std::uint32_t message) {
    std::lock_guard lock(m_mutex);
    Entry entry;
    entry.kind = Entry::Kind::appMessage;
    entry.message = message;
    m_queue.push_back(std::move(entry));
    m_queueChanged.notify_all();
}

// Only records the area; nothing is repainted until a paint is asked for.
void HeadlessBackend::invalidate(const Rect& area) {
    std::lock_guard lock(m_mutex);
    m_invalidated.push_back(area);
}

Rect HeadlessBackend::windowRect() const {
    std::lock_guard lock(m_mutex);
    return m_windowExists ? m_frame : Rect{};
}

void HeadlessBackend::setTopmost(bool on) {
    std::lock_guard lock(m_mutex);
    m_topmost = on;
}

// The first control with an id wins; a later one with the same id is dropped. The list keeps
// creation order, which dumpPanel() prints.
void HeadlessBackend::createControl(ControlState control) {
    std::lock_guard lock(m_mutex);
    if (find(control.id) == nullptr) {
        m_controls.push_back(std::move(control));
    }
}

// Check boxes start enabled, edits and buttons disabled, as in the FLTK backend. Input to the
// latter is refused until setEnabled() turns them on.
void HeadlessBackend::createCheckBox(ControlId id, const Rect& rect) {
    createControl({.id = id,
                   .kind = ControlKind::checkBox,
                   .rect = rect,
                   .enabled = true,
                   .checked = false,
                   .text = {}});
}

void HeadlessBackend::createEdit(ControlId id, const Rect& rect) {
    createControl(
        {.id = id, .kind = ControlKind::edit, .rect = rect, .enabled = false, .checked = false, .text = {}});
}

void HeadlessBackend::createButton(ControlId id, const Rect& rect, const std::string& caption) {
    createControl({.id = id,
                   .kind = ControlKind::button,
                   .rect = rect,
                   .enabled = false,
                   .checked = false,
                   .text = caption});
}

// Call with the mutex held. The pointer goes into m_controls and may dangle once another control
// is added, so it must not be kept after the lock is released.
ControlState* HeadlessBackend::find(ControlId id) {
    auto it = std::ranges::find(m_controls, id, &ControlState::id);
    return it == m_controls.end() ? nullptr : &*it;
}

const ControlState* HeadlessBackend::find(ControlId id) const {
    auto it = std::ranges::find(m_controls, id, &ControlState::id);
    return it == m_controls.end() ? nullptr : &*it;
}

// Call with the mutex held. Null means the input cannot be delivered: no window, unknown id,
// disabled control or wrong kind. With wantEdit true a button is refused; with false an edit is.
EventSink* HeadlessBackend::inputTarget(ControlId id, bool wantEdit) const {
    const ControlState* c = find(id);
    if (!m_windowExists || c == nullptr || !c->enabled || (c->kind == ControlKind::edit) != wantEdit) {
        return nullptr;
    }
    return m_sink;
}

bool HeadlessBackend::hasControl(ControlId id) const {
    std::lock_guard lock(m_mutex);
    return find(id) != nullptr;
}

bool HeadlessBackend::isChecked(ControlId id) const {
    std::lock_guard lock(m_mutex);
    const ControlState* c = find(id);
    return c != nullptr && c->checked;
}

// Ignored for controls that are not check boxes.
void HeadlessBackend::setChecked(ControlId id, bool checked) {
    std::lock_guard lock(m_mutex);
    ControlState* c = find(id);
    if (c != nullptr && c->kind == ControlKind::checkBox) {
        c->checked = checked;
    }
}

bool HeadlessBackend::isEnabled(ControlId id) const {
    std::lock_guard lock(m_mutex);
    const ControlState* c = find(id);
    return c != nullptr && c->enabled;
}

void HeadlessBackend::setEnabled(ControlId id, bool enabled) {
    std::lock_guard lock(m_mutex);
    if (ControlState* c = find(id)) {
        c->enabled = enabled;
    }
}

std::string HeadlessBackend::text(ControlId id) const {
    std::lock_guard lock(m_mutex);
    const ControlState* c = find(id);
    return c != nullptr ? c->text : std::string();
}

void HeadlessBackend::setText(ControlId id, const std::string& utf8) {
    std::lock_guard lock(m_mutex);
    if (ControlState* c = find(id)) {
        c->text = utf8;
    }
}

// ---- test API ----

bool HeadlessBackend::waitUntilLoopRunning(std::chrono::milliseconds timeout) {
    // True only if the loop is running when checked; a loop that has already ended does not count,
    // and the wait then goes on until the timeout.
    std::unique_lock lock(m_mutex);
    return m_queueChanged.wait_for(lock, timeout, [this] { return m_loopState == LoopState::running; });
}

EventSink* HeadlessBackend::sink() const {
    std::lock_guard lock(m_mutex);
    return m_windowExists ? m_sink : nullptr;
}

// Runs the action where handlers belong. While the loop runs, another thread queues it and blocks
// for the result, including an exception. On the loop thread it runs directly, since waiting there
// for the loop would never end; before the first loop it also runs directly. After the loop has
// ended it does not run and the result is false.
bool HeadlessBackend::perform(std::function<bool()> action) {
    std::future<bool> result;
    {
        std::lock_guard lock(m_mutex);
        if (m_loopState == LoopState::ended) {
            return false;
        }
        // State check and push happen under one lock, so an action is either queued in time for
        // the loop's final sweep or sees the ended state. No caller is left waiting.
        if (m_loopState == LoopState::running && std::this_thread::get_id() != m_loopThread) {
            Entry entry;
            entry.kind = Entry::Kind::action;
            entry.action = std::move(action);
            entry.done = std::make_shared<std::promise<bool>>();
            result = entry.done->get_future();
            m_queue.push_back(std::move(entry));
            m_queueChanged.notify_all();
        }
    }
    // Waits without the mutex, which the loop needs to fetch the entry. The action was moved away
    // only if the future is valid.
    return result.valid() ? result.get() : action();
}

// True means the command was delivered. A check box is not flipped here: as in the FLTK backend,
// the handler decides about the mark.
bool HeadlessBackend::click(ControlId id) {
    return perform([this, id] {
        EventSink* target = nullptr;
        {
            std::lock_guard lock(m_mutex);
            target = inputTarget(id, false);
        }
        if (target == nullptr) {
            return false;
        }
        target->onCommand(id);
        return true;
    });
}

// Changes the text without telling the sink, so the lock can be held throughout.
bool HeadlessBackend::typeText(ControlId id, const std::string& utf8) {
    return perform([this, id, utf8] {
        std::lock_guard lock(m_mutex);
        if (inputTarget(id, true) == nullptr) {
            return false;
        }
        // Not null: inputTarget() has just found this control under the same lock.
        find(id)->text = utf8;
        return true;
    });
}

bool HeadlessBackend::pressEnter(ControlId id) {
    return perform([this, id] {
        EventSink* target = nullptr;
        {
            std::lock_guard lock(m_mutex);
            target = inputTarget(id, true);
        }
        if (target == nullptr) {
            return false;
        }
        target->onEditEnter(id);
        return true;
    });
}

// Text and Enter form one action, so no queued message can run between them, as it could between
// typeText() and pressEnter().
bool HeadlessBackend::enterText(ControlId id, const std::string& utf8) {
    return perform([this, id, utf8] {
        EventSink* target = nullptr;
        {
            std::lock_guard lock(m_mutex);
            target = inputTarget(id, true);
            if (target != nullptr) {
                find(id)->text = utf8;
            }
        }
        if (target == nullptr) {
            return false;
        }
        target->onEditEnter(id);
        return true;
    });
}

bool HeadlessBackend::pressClose() {
    return perform([this] {
        EventSink* target = sink();
        if (target == nullptr) {
            return false;
        }
        target->onClose();
        return true;
    });
}

// Keeps the size: (10,20)-(110,70) moved to (0,0) becomes (0,0)-(100,50). The sink is not told.
void HeadlessBackend::moveWindow(int left, int top) {
    std::lock_guard lock(m_mutex);
    m_frame = {left, top, left + m_frame.width(), top + m_frame.height()};
}

void HeadlessBackend::failNextWindowCreation() {
    std::lock_guard lock(m_mutex);
    m_failNextCreation = true;
}

// Paints on the calling thread, with the mutex released before the handler runs; empty without a
// window.
std::vector<DrawOp> HeadlessBackend::paintHere() {
    EventSink* target = sink();
    if (target == nullptr) {
        return {};
    }
    RecordingPainter painter;
    target->onPaint(painter);
    return painter.take();
}

std::vector<DrawOp> HeadlessBackend::paintNow() {
    bool onLoop = false;
    {
        std::lock_guard lock(m_mutex);
        onLoop = m_loopState == LoopState::running && std::this_thread::get_id() != m_loopThread;
    }
    // Also taken after the loop has ended, when perform() would refuse the action, so the panel
    // can still be painted.
    if (!onLoop) {
        return paintHere();
    }
    std::vector<DrawOp> ops;
    // The reference to ops stays valid because perform() returns only after the action has run or
    // been dropped. If dropped, the list stays empty.
    perform([this, &ops] {
        ops = paintHere();
        return true;
    });
    return ops;
}

std::string HeadlessBackend::dumpPanel() {
    // Painted before the lock is taken, because paintNow() and the handlers it reaches need the
    // mutex.
    const std::vector<DrawOp> ops = paintNow();
    std::string out;
    {
        std::lock_guard lock(m_mutex);
        if (!m_windowExists) {
            return "no window\n";
        }
        out += fmt::format("window \"{}\" {} topmost {}\n", m_title, rectText(m_frame),
                           m_topmost ? "on" : "off");
        for (const ControlState& c : m_controls) {
            out += fmt::format("{} {} {} {}", kindText(c.kind), c.id, rectText(c.rect),
                               c.enabled ? "enabled" : "disabled");
            if (c.kind == ControlKind::checkBox) {
                out += c.checked ? " checked" : " unchecked";
            } else {
                out += fmt::format(" \"{}\"", c.text);
            }
            out += '\n';
        }
    }
    // Only texts are listed, after the controls; fills and lines are left out.
    for (const DrawOp& op : ops) {
        if (op.kind == DrawOp::Kind::text) {
            out += describe(op) + '\n';
        }
    }
    return out;
}

bool HeadlessBackend::windowExists() const {
    std::lock_guard lock(m_mutex);
    return m_windowExists;
}

std::string HeadlessBackend::title() const {
    std::lock_guard lock(m_mutex);
    return m_title;
}

bool HeadlessBackend::isTopmost() const {
    std::lock_guard lock(m_mutex);
    return m_topmost;
}

// Returns a copy, so the result stays valid but does not follow later changes.
std::optional<ControlState> HeadlessBackend::control(ControlId id) const {
    std::lock_guard lock(m_mutex);
    const ControlState* c = find(id);
    return c != nullptr ? std::optional<ControlState>(*c) : std::nullopt;
}

std::vector<ControlState> HeadlessBackend::controls() const {
    std::lock_guard lock(m_mutex);
    return m_controls;
}

std::vector<Rect> HeadlessBackend::invalidatedAreas() const {
    std::lock_guard lock(m_mutex);
    return m_invalidated;
}

void HeadlessBackend::clearInvalidatedAreas() {
    std::lock_guard lock(m_mutex);
    m_invalidated.clear();
}

}  // namespace orv::ui
