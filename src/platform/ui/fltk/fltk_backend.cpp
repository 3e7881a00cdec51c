#include "platform/ui/fltk/fltk_backend.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace orv::ui {
namespace {

// The panel's text rows are 28 px apart and the edit fields 16 px high: FLTK's 14 px default is too big.
constexpr Fl_Fontsize kFontSize = 12;

// FLTK's lock for one scope. It is recursive, so handlers on the UI thread (which already hold it) may
// call every operation.
class FlLock {
  public:
    FlLock() { Fl::lock(); }
    ~FlLock() { Fl::unlock(); }
    FlLock(const FlLock&) = delete;
    FlLock& operator=(const FlLock&) = delete;
};

// The connection that the display check opened, kept for FLTK: a virtual server (Xvfb) resets when its last
// client leaves, and a connection attempt during that reset fails, so the check must not close it.
std::mutex g_displayMutex;  // guards g_display and g_fltkHasDisplay; taken alone
Display* g_display = nullptr;
bool g_fltkHasDisplay = false;

bool displayOpens() {
    std::lock_guard lock(g_displayMutex);
    if (g_fltkHasDisplay) {
        return true;
    }
    if (g_display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        if (name != nullptr && *name != '\0') {
            g_display = XOpenDisplay(nullptr);
        }
    }
    return g_display != nullptr;
}

// Under the FLTK lock. FLTK ends the process when it cannot open the display itself, so it gets ours.
bool fltkHasDisplay() {
    if (fl_display != nullptr) {
        return true;
    }
    if (!displayOpens()) {
        return false;
    }
    std::lock_guard lock(g_displayMutex);
    fl_open_display(std::exchange(g_display, nullptr));
    g_fltkHasDisplay = true;
    return true;
}

class FltkPainter final : public Painter {
  public:
    void fillRect(const Rect& rect, Color color) override {
        if (rect.width() <= 0 || rect.height() <= 0) {
            return;
        }
        fl_color(color.r, color.g, color.b);
        fl_rectf(rect.left, rect.top, rect.width(), rect.height());
    }
    void polyline(std::span<const Point> points, Color color) override {
        fl_color(color.r, color.g, color.b);
        if (points.size() == 1) {
            fl_point(points[0].x, points[0].y);
        }
        for (std::size_t i = 1; i < points.size(); ++i) {
            fl_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        }
    }
    void text(int x, int y, std::string_view utf8, Color color) override {
        fl_font(FL_HELVETICA, kFontSize);
        fl_color(color.r, color.g, color.b);
        // (x, y) is the top of the text; FLTK draws at the baseline. The plain form draws no '@' symbols.
        fl_draw(utf8.data(), static_cast<int>(utf8.size()), x, y + fl_height() - fl_descent());
    }
};

enum class WidgetKind : std::uint8_t { checkBox, edit, button };

class FltkBackend;

// One control: its widget (owned by the window) and, for a check box, the mark the program set.
struct Control {
    FltkBackend* owner = nullptr;
    ControlId id = 0;
    WidgetKind kind = WidgetKind::checkBox;
    Fl_Widget* widget = nullptr;
    bool mark = false;
};

class Panel final : public Fl_Widget {
  public:
    Panel(int w, int h, FltkBackend& owner) : Fl_Widget(0, 0, w, h), m_owner(owner) {}
    void draw() override;

  private:
    FltkBackend& m_owner;
};

class FltkBackend final : public Backend {
  public:
    FltkBackend() {
        // The first Fl::lock() sets up FLTK's thread support; it has to happen before another thread
        // takes the lock or wakes the loop.
        Fl::lock();
        Fl::unlock();
    }
    FltkBackend(const FltkBackend&) = delete;
    FltkBackend& operator=(const FltkBackend&) = delete;
    ~FltkBackend() override {
        FlLock lock;
        m_window.reset();  // deletes the widgets with it
        m_controls.clear();
    }

    bool createMainWindow(const std::string& title, const Rect& frame, EventSink& sink) override {
        FlLock lock;
        if (m_window || frame.width() <= 0 || frame.height() <= 0) {
            return false;
        }
        if (!fltkHasDisplay()) {
            return false;
        }
        const int w = frame.width();
        const int h = frame.height();
        m_window = std::make_unique<Fl_Double_Window>(frame.left, frame.top, w, h);
        m_window->copy_label(title.c_str());
        m_window->size_range(w, h, w, h);  // fixed layout: not resizable
        m_window->callback(&FltkBackend::onWindowCallback, this);
        m_window->begin();
        new Panel(w, h, *this);  // the first child, so the controls are drawn over it
        m_window->end();
        m_sink = &sink;
        sink.onCreate();
        m_window->show();
        if (m_topmost) {
            applyTopmost();
        }
        return m_window->shown() != 0;
    }

    int runMessageLoop() override {
        FlLock lock;
        for (;;) {
            // Only what was queued before this round: a handler that posts again must not keep the
            // window's own events waiting.
            std::deque<Entry> batch = takeAll();
            while (!batch.empty()) {
                const Entry entry = batch.front();
                batch.pop_front();
                if (entry.quit) {
                    putBack(std::move(batch));  // later messages wait for a later loop
                    return entry.exitCode;
                }
                if (m_sink != nullptr) {
                    m_sink->onAppMessage(entry.message);
                }
            }
            Fl::wait(1e20);  // draws what was damaged, then lets go of the lock while it waits
        }
    }

    void quit(int exitCode) override { push({.quit = true, .exitCode = exitCode}); }
    void postAppMessage(std::uint32_t message) override { push({.message = message}); }

    void invalidate(const Rect& area) override {
        {
            FlLock lock;
            if (m_window && m_window->shown()) {
                // Damage to the window itself redraws the panel and the controls over it in that area.
                m_window->damage(FL_DAMAGE_ALL, area.left, area.top, area.width(), area.height());
            }
        }
        wake();
    }

    [[nodiscard]] Rect windowRect() const override {
        FlLock lock;
        if (!m_window) {
            return {};
        }
        const Fl_Window& w = *m_window;
        return {w.x(), w.y(), w.x() + w.w(), w.y() + w.h()};
    }

    void setTopmost(bool on) override {
        FlLock lock;
        m_topmost = on;
        applyTopmost();
    }

    void createCheckBox(ControlId id, const Rect& rect) override {
        FlLock lock;
        if (Control* c = addControl(id, WidgetKind::checkBox)) {
            auto* box = new Fl_Check_Button(rect.left, rect.top, rect.width(), rect.height());
            box->when(FL_WHEN_RELEASE_ALWAYS);
            box->callback(&FltkBackend::onCheckBoxCallback, c);
            attach(*c, box);
        }
    }

    void createEdit(ControlId id, const Rect& rect) override {
        FlLock lock;
        if (Control* c = addControl(id, WidgetKind::edit)) {
            auto* input = new Fl_Input(rect.left, rect.top, rect.width(), rect.height());
            input->box(FL_BORDER_BOX);
            input->color(fl_rgb_color(153, 204, 255));  // edit fields take the controls strip's colour
            input->textfont(FL_HELVETICA);
            input->textsize(kFontSize);
            input->when(FL_WHEN_ENTER_KEY_ALWAYS);  // the callback runs on Enter and on nothing else
            input->callback(&FltkBackend::onEditCallback, c);
            input->deactivate();
            attach(*c, input);
        }
    }

    void createButton(ControlId id, const Rect& rect, const std::string& caption) override {
        FlLock lock;
        if (Control* c = addControl(id, WidgetKind::button)) {
            auto* button = new Fl_Button(rect.left, rect.top, rect.width(), rect.height());
            button->copy_label(caption.c_str());
            button->labelsize(kFontSize);
            button->callback(&FltkBackend::onButtonCallback, c);
            button->deactivate();
            attach(*c, button);
        }
    }

    [[nodiscard]] bool hasControl(ControlId id) const override {
        FlLock lock;
        return m_controls.contains(id);
    }

    [[nodiscard]] bool isChecked(ControlId id) const override {
        FlLock lock;
        const Control* c = find(id);
        // What the box shows, which the click callback keeps equal to the mark the program set.
        return c != nullptr && c->kind == WidgetKind::checkBox &&
               static_cast<const Fl_Button*>(c->widget)->value() != 0;
    }

    void setChecked(ControlId id, bool checked) override {
        {
            FlLock lock;
            Control* c = find(id);
            if (c == nullptr || c->kind != WidgetKind::checkBox) {
                return;
            }
            c->mark = checked;
            static_cast<Fl_Button*>(c->widget)->value(checked ? 1 : 0);
        }
        wake();
    }

    [[nodiscard]] bool isEnabled(ControlId id) const override {
        FlLock lock;
        const Control* c = find(id);
        return c != nullptr && c->widget->active() != 0;
    }

    void setEnabled(ControlId id, bool enabled) override {
        {
            FlLock lock;
            Control* c = find(id);
            if (c == nullptr) {
                return;
            }
            if (enabled) {
                c->widget->activate();
            } else {
                c->widget->deactivate();
            }
        }
        wake();
    }

    [[nodiscard]] std::string text(ControlId id) const override {
        FlLock lock;
        const Control* c = find(id);
        if (c == nullptr) {
            return {};
        }
        const char* value = c->kind == WidgetKind::edit ? static_cast<const Fl_Input*>(c->widget)->value()
                                                        : c->widget->label();
        return value != nullptr ? std::string(value) : std::string();
    }

    void setText(ControlId id, const std::string& utf8) override {
        {
            FlLock lock;
            Control* c = find(id);
            if (c == nullptr) {
                return;
            }
            if (c->kind == WidgetKind::edit) {
                static_cast<Fl_Input*>(c->widget)->value(utf8.data(), static_cast<int>(utf8.size()));
            } else {
                c->widget->copy_label(utf8.c_str());
                c->widget->redraw();
            }
        }
        wake();
    }

    // UI thread, from the panel widget's draw().
    void paint() {
        if (m_sink != nullptr) {
            FltkPainter painter;
            // The window's own background is black; the panel covers it strip by strip.
            painter.fillRect(Rect{0, 0, m_window ? m_window->w() : 0, m_window ? m_window->h() : 0},
                             Color{0, 0, 0});
            m_sink->onPaint(painter);
        }
    }

  private:
    struct Entry {
        bool quit = false;
        std::uint32_t message = 0;
        int exitCode = 0;
    };

    void push(Entry entry) {
        {
            std::lock_guard lock(m_queueMutex);
            m_queue.push_back(entry);
        }
        wake();
    }

    // Wakes the loop, which then redraws and empties the queue. (FLTK's pipe does not block when full:
    // a full pipe wakes the loop anyway.)
    static void wake() { Fl::awake(); }

    std::deque<Entry> takeAll() {
        std::lock_guard lock(m_queueMutex);
        return std::exchange(m_queue, {});
    }

    void putBack(std::deque<Entry> entries) {
        std::lock_guard lock(m_queueMutex);
        m_queue.insert(m_queue.begin(), entries.begin(), entries.end());
    }

    // Under the FLTK lock. Null when there is no window or the id is taken.
    Control* addControl(ControlId id, WidgetKind kind) {
        if (!m_window || m_controls.contains(id)) {
            return nullptr;
        }
        auto control = std::make_unique<Control>();
        control->owner = this;
        control->id = id;
        control->kind = kind;
        return m_controls.emplace(id, std::move(control)).first->second.get();
    }

    void attach(Control& control, Fl_Widget* widget) {
        control.widget = widget;
        m_window->add(widget);
        widget->redraw();
        wake();
    }

    Control* find(ControlId id) {
        auto it = m_controls.find(id);
        return it == m_controls.end() ? nullptr : it->second.get();
    }
    [[nodiscard]] const Control* find(ControlId id) const {
        auto it = m_controls.find(id);
        return it == m_controls.end() ? nullptr : it->second.get();
    }

    // Under the FLTK lock. Asks the window manager to add or remove the "above" state (EWMH).
    void applyTopmost() {
        if (!m_window || !m_window->shown() || fl_display == nullptr) {
            return;
        }
        const Window xid = fl_xid(m_window.get());
        if (xid == 0) {
            return;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xid;
        event.xclient.message_type = XInternAtom(fl_display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = m_topmost ? 1 : 0;  // add / remove
        event.xclient.data.l[1] = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1;  // from a normal application
        XSendEvent(fl_display, XRootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(fl_display);
    }

    static void onWindowCallback(Fl_Widget* /*window*/, void* data) {
        // FLTK calls this for the close button and for Escape; only the close button means close. The
        // window stays: the program ends through its own exit.
        auto* self = static_cast<FltkBackend*>(data);
        if (Fl::event() == FL_CLOSE && self->m_sink != nullptr) {
            self->m_sink->onClose();
        }
    }

    static void onCheckBoxCallback(Fl_Widget* widget, void* data) {
        // A plain check box: FLTK has already flipped the mark; put it back, the handler decides.
        auto* c = static_cast<Control*>(data);
        static_cast<Fl_Button*>(widget)->value(c->mark ? 1 : 0);
        if (c->owner->m_sink != nullptr) {
            c->owner->m_sink->onCommand(c->id);
        }
    }

    static void onButtonCallback(Fl_Widget* /*widget*/, void* data) {
        auto* c = static_cast<Control*>(data);
        if (c->owner->m_sink != nullptr) {
            c->owner->m_sink->onCommand(c->id);
        }
    }

    static void onEditCallback(Fl_Widget* /*widget*/, void* data) {
        auto* c = static_cast<Control*>(data);
        if (c->owner->m_sink != nullptr) {
            c->owner->m_sink->onEditEnter(c->id);
        }
    }

    // Guards m_queue only; taken inside or outside the FLTK lock, never around another call.
    std::mutex m_queueMutex;
    std::deque<Entry> m_queue;

    // Under the FLTK lock.
    std::unique_ptr<Fl_Double_Window> m_window;
    std::map<ControlId, std::unique_ptr<Control>> m_controls;
    EventSink* m_sink = nullptr;
    bool m_topmost = false;
};

void Panel::draw() {
    m_owner.paint();
}

}  // namespace

bool fltkDisplayAvailable() {
    return displayOpens();
}

std::unique_ptr<Backend> makeFltkBackend() {
    return std::make_unique<FltkBackend>();
}

}  // namespace orv::ui
