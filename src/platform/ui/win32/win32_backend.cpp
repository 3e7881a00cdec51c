/*
 * Runs one native window with its child controls and turns what happens to them into calls on an
 * EventSink. Window messages enter through windowProc, which finds the backend stored with the
 * window and passes them to handle; an edit field's messages go through editProc first. Control
 * operations travel the other way: onUiThread carries them to the thread that constructed the
 * backend, so that thread must also create the window and run the loop. Until the window exists,
 * posted messages go to the thread's own queue and requests for controls do nothing.
 */
#include "platform/ui/win32/win32_backend.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/system/windows/wide_text.h"

namespace orv::ui {
namespace {

constexpr const wchar_t* kClassName = L"Velmora_P3D";
// Our own messages, above the program's 0x8001 and 0x8002: run a function on the UI thread, and the quit
// request, which queues behind the messages posted before it (PostQuitMessage would overtake them).
constexpr UINT kRunMessage = WM_APP + 0x100;
// handle and threadMessage pass on numbers from WM_APP up to, but not including, kRunMessage.
// WM_APP is 0x8000, so 0x8001 reaches the sink, while 0x8100 and 0x8101 are kept back.
constexpr UINT kQuitMessage = WM_APP + 0x101;
// There is no sizing border or maximize box, so the user cannot drag the panel to another size.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kFontHeight = 12;  // pixels: the panel's rows are 28 px apart, the edit fields 16 px high
constexpr COLORREF kEditColor = RGB(153, 204, 255);

COLORREF colorRef(Color color) {
    return RGB(color.r, color.g, color.b);
}

std::wstring wide(std::string_view utf8) {
    return platform::windows::wideOrEmpty(utf8);
}

class GdiPainter final : public Painter {
  public:
    // Transparent mode stops TextOutW from filling a box behind the letters, so text lies over
    // what was drawn before. The previous font is kept for the destructor to put back, which must
    // happen before the device context is deleted.
    GdiPainter(HDC dc, HFONT font) : m_dc(dc) {
        SetBkMode(m_dc, TRANSPARENT);
        m_oldFont = static_cast<HFONT>(SelectObject(m_dc, font));
    }
    ~GdiPainter() override { SelectObject(m_dc, m_oldFont); }
    GdiPainter(const GdiPainter&) = delete;
    GdiPainter& operator=(const GdiPainter&) = delete;

    // GDI leaves out the right and bottom edges: (0,0)-(880,28) colours columns 0 to 879 and rows
    // 0 to 27. An empty or inverted rectangle draws nothing.
    void fillRect(const Rect& rect, Color color) override {
        if (rect.width() <= 0 || rect.height() <= 0) {
            return;
        }
        const RECT area{rect.left, rect.top, rect.right, rect.bottom};
        const HBRUSH brush = CreateSolidBrush(colorRef(color));
        FillRect(m_dc, &area, brush);
        DeleteObject(brush);
    }

    void polyline(std::span<const Point> points, Color color) override {
        if (points.empty()) {
            return;
        }
        // A line needs two points, so a single one is drawn as a pixel.
        if (points.size() == 1) {
            SetPixel(m_dc, points[0].x, points[0].y, colorRef(color));
            return;
        }
        std::vector<POINT> gdiPoints;
        gdiPoints.reserve(points.size());
        for (const Point& p : points) {
            gdiPoints.push_back({p.x, p.y});
        }
        const HPEN pen = CreatePen(PS_SOLID, 1, colorRef(color));
        const HGDIOBJ old = SelectObject(m_dc, pen);
        Polyline(m_dc, gdiPoints.data(), static_cast<int>(gdiPoints.size()));
        // The pen must be out of the device context before it is deleted, because GDI does not
        // free an object that is still selected.
        SelectObject(m_dc, old);
        DeleteObject(pen);
    }

    // TextOutW takes a count of UTF-16 units, so the length comes from the converted string and
    // not from the UTF-8 bytes.
    void text(int x, int y, std::string_view utf8, Color color) override {
        const std::wstring line = wide(utf8);
        SetTextColor(m_dc, colorRef(color));
        TextOutW(m_dc, x, y, line.c_str(), static_cast<int>(line.size()));
    }

  private:
    HDC m_dc;
    HFONT m_oldFont = nullptr;
};

enum class Kind : std::uint8_t { checkBox, edit, button };

// The handle is a child of the main window and is destroyed along with it. editProc stays null for
// check boxes and buttons.
struct Control {
    Kind kind = Kind::checkBox;
    HWND hwnd = nullptr;
    WNDPROC editProc = nullptr;  // the edit field's own procedure, behind our subclass
};

class Win32Backend final : public Backend {
  public:
    // The constructing thread is recorded as the UI thread; onUiThread compares each caller with
    // it.
    Win32Backend() : m_uiThread(GetCurrentThreadId()), m_instance(GetModuleHandleW(nullptr)) {
        // A negative height asks for letters of 12 pixels without the font's internal leading; a
        // positive one would measure the whole character cell and give smaller letters.
        m_font = CreateFontW(-kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, L"Arial");
        m_editBrush = CreateSolidBrush(kEditColor);
    }
    // The window goes first: its class cannot be unregistered while a window of it exists, and the
    // controls use the font and the brush until they are destroyed.
    ~Win32Backend() override {
        if (m_hwnd != nullptr) {
            DestroyWindow(m_hwnd);
        }
        if (m_registered) {
            UnregisterClassW(kClassName, m_instance);
        }
        DeleteObject(m_font);
        DeleteObject(m_editBrush);
    }
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    // Fails when a window already exists, the frame is empty or the class cannot be registered.
    // The frame gives the client size: (400,20)-(1280,536) asks for 880 by 516 pixels inside, and
    // the outer size grows by the caption and borders while the top-left stays at (400,20).
    bool createMainWindow(const std::string& title, const Rect& frame, EventSink& sink) override {
        if (m_hwnd != nullptr || frame.width() <= 0 || frame.height() <= 0 || !registerClass()) {
            return false;
        }
        RECT outer{0, 0, frame.width(), frame.height()};
        AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
        // Set before CreateWindowExW, because handle needs it for the onCreate call made during
        // creation. The sink is borrowed and must outlive its use by the window; a failed creation
        // clears it again.
        m_sink = &sink;
        const std::wstring caption = wide(title);
        // WM_CREATE (and with it onCreate) arrives inside this call.
        const HWND hwnd = CreateWindowExW(0, kClassName, caption.c_str(), kWindowStyle, frame.left, frame.top,
                                          outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                          nullptr, m_instance, this);
        if (hwnd == nullptr) {
            m_sink = nullptr;
            return false;
        }
        // Carries out a setTopmost made before there was a window, which could only store the
        // wish.
        applyTopmost();
        ShowWindow(hwnd, SW_SHOWNORMAL);
        // Sends the first WM_PAINT straight away, so the panel is drawn before this method returns
        // and before the loop runs.
        UpdateWindow(hwnd);
        return true;
    }

    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop. The quit request
    // is tested before the window handle, so it works from the window's queue and from the
    // thread's queue alike.
    int runMessageLoop() override {
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == kQuitMessage) {
                return static_cast<int>(msg.wParam);
            }
            // DispatchMessageW has no window procedure to call for a message without a window and
            // would drop it.
            if (msg.hwnd == nullptr) {
                threadMessage(msg);  // posted before the window existed
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    }

    // The exit code rides in wParam and is cast back to int by the loop, so a negative code such
    // as -1 survives the trip.
    void quit(int exitCode) override { post(kQuitMessage, static_cast<WPARAM>(exitCode)); }
    void postAppMessage(std::uint32_t message) override { post(message, 0); }

    // Only marks the area. Windows merges pending areas and sends WM_PAINT when no other messages
    // wait, so several calls can end in one paint. FALSE asks for no background erase, since paint
    // fills the background itself.
    void invalidate(const Rect& area) override {
        const HWND hwnd = m_hwnd;
        if (hwnd != nullptr) {
            const RECT rect{area.left, area.top, area.right, area.bottom};
            InvalidateRect(hwnd, &rect, FALSE);
        }
    }

    [[nodiscard]] Rect windowRect() const override {
        RECT rect{};
        if (m_hwnd == nullptr || GetWindowRect(m_hwnd, &rect) == FALSE) {
            return {};
        }
        return {rect.left, rect.top, rect.right, rect.bottom};
    }

    // The wish is stored even without a window; createMainWindow applies it later.
    void setTopmost(bool on) override {
        onUiThread([&] {
            m_topmost = on;
            applyTopmost();
        });
    }

    // BS_CHECKBOX does not toggle itself on a click: the mark changes when setChecked is called.
    // Check boxes start enabled, edit fields and buttons disabled.
    void createCheckBox(ControlId id, const Rect& rect) override {
        onUiThread([&] { addControl(id, Kind::checkBox, rect, L"BUTTON", L"", BS_CHECKBOX, true); });
    }
    void createEdit(ControlId id, const Rect& rect) override {
        onUiThread(
            [&] { addControl(id, Kind::edit, rect, L"EDIT", L"", WS_BORDER | ES_AUTOHSCROLL, false); });
    }
    // The converted caption lives in this frame, which is long enough because onUiThread returns
    // after the work is done.
    void createButton(ControlId id, const Rect& rect, const std::string& caption) override {
        const std::wstring text = wide(caption);
        onUiThread(
            [&] { addControl(id, Kind::button, rect, L"BUTTON", text.c_str(), BS_PUSHBUTTON, false); });
    }

    // The lambda writes into a local by reference, which works because onUiThread waits for it.
    // The other readers below do the same.
    [[nodiscard]] bool hasControl(ControlId id) const override {
        bool found = false;
        onUiThread([&] { found = m_controls.contains(id); });
        return found;
    }

    // An unknown id, or one of another kind of control, counts as not checked.
    [[nodiscard]] bool isChecked(ControlId id) const override {
        bool checked = false;
        onUiThread([&] {
            const Control* c = find(id);
            checked = c != nullptr && c->kind == Kind::checkBox &&
                      SendMessageW(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
        });
        return checked;
    }

    // BM_SETCHECK sends no BN_CLICKED, so setting the mark from a handler does not call onCommand
    // again.
    void setChecked(ControlId id, bool checked) override {
        onUiThread([&] {
            if (const Control* c = find(id); c != nullptr && c->kind == Kind::checkBox) {
                SendMessageW(c->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
            }
        });
    }

    [[nodiscard]] bool isEnabled(ControlId id) const override {
        bool enabled = false;
        onUiThread([&] {
            const Control* c = find(id);
            enabled = c != nullptr && IsWindowEnabled(c->hwnd) != FALSE;
        });
        return enabled;
    }

    void setEnabled(ControlId id, bool enabled) override {
        onUiThread([&] {
            if (const Control* c = find(id)) {
                EnableWindow(c->hwnd, enabled ? TRUE : FALSE);
            }
        });
    }

    [[nodiscard]] std::string text(ControlId id) const override {
        std::string result;
        onUiThread([&] {
            const Control* c = find(id);
            if (c == nullptr) {
                return;
            }
            const int length = GetWindowTextLengthW(c->hwnd);
            // One more unit than the length, for the terminator that GetWindowTextW writes. The
            // reported length may exceed the real one, so the buffer is cut to the count copied:
            // for "C:\P3D" it holds 7 units and is cut to 6.
            std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
            const int got = GetWindowTextW(c->hwnd, buffer.data(), length + 1);
            buffer.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
            result = platform::windows::utf8OrEmpty(buffer);
        });
        return result;
    }

    void setText(ControlId id, const std::string& utf8) override {
        const std::wstring text = wide(utf8);
        onUiThread([&] {
            if (const Control* c = find(id)) {
                SetWindowTextW(c->hwnd, text.c_str());
            }
        });
    }

  private:
    // Registers once per backend. A class that already exists counts as success: windowProc is
    // static and finds its object through the window, so the class holds nothing of one backend.
    bool registerClass() {
        if (m_registered) {
            return true;
        }
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Win32Backend::windowProc;
        wc.hInstance = m_instance;
        wc.hIcon = LoadIconW(m_instance, MAKEINTRESOURCEW(100));
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = nullptr;  // the panel paints every pixel
        wc.lpszClassName = kClassName;
        m_registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        return m_registered;
    }

    // With a window the message goes to handle; without one it goes to the thread's queue, where
    // the loop passes it to threadMessage.
    void post(UINT message, WPARAM wParam) {
        if (m_hwnd != nullptr) {
            PostMessageW(m_hwnd, message, wParam, 0);
        } else {
            PostThreadMessageW(m_uiThread, message, wParam, 0);
        }
    }

    // Applies the same number range as handle, so the sink sees the same messages by either path.
    // Others, and those that come before there is a sink, are dropped.
    void threadMessage(const MSG& msg) {
        if (msg.message >= WM_APP && msg.message < kRunMessage && m_sink != nullptr) {
            m_sink->onAppMessage(msg.message);
        }
    }

    // Runs `work` on the UI thread: at once there, else through the window, waiting until it is done.
    template <class F>
    void onUiThread(F&& work) const {
        // Without a window there is nothing to send to, so the work runs on the calling thread.
        if (GetCurrentThreadId() == m_uiThread || m_hwnd == nullptr) {
            work();
            return;
        }
        // The function object stays on the caller's stack and its address travels in lParam. That
        // holds because SendMessageW returns after handle has run it. The UI thread must be able
        // to receive messages meanwhile: if it waits for the calling thread, both stand still.
        std::function<void()> call(std::forward<F>(work));
        SendMessageW(m_hwnd, kRunMessage, 0, reinterpret_cast<LPARAM>(&call));
    }

    // The flags make Windows ignore the zero position and size, and keep the window from taking
    // the focus when its level changes.
    void applyTopmost() {
        if (m_hwnd != nullptr) {
            SetWindowPos(m_hwnd, m_topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }

    // Does nothing without a window or for an id already in use, so the first control with an id
    // stays. The id is given as the child's menu handle and comes back in the low 16 bits of
    // WM_COMMAND; it must fit there, as 32797 does.
    void addControl(ControlId id, Kind kind, const Rect& rect, const wchar_t* className,
                    const wchar_t* caption, DWORD style, bool enabled) {
        if (m_hwnd == nullptr || m_controls.contains(id)) {
            return;
        }
        const HWND hwnd =
            CreateWindowExW(0, className, caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, rect.left,
                            rect.top, rect.width(), rect.height(), m_hwnd,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), m_instance, nullptr);
        if (hwnd == nullptr) {
            return;
        }
        // A new control draws with the system font until told otherwise. It borrows this font and
        // does not own it.
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        EnableWindow(hwnd, enabled ? TRUE : FALSE);
        Control control{kind, hwnd, nullptr};
        // The object pointer is stored before the procedure is swapped, because editProc reads it
        // for each message it gets.
        if (kind == Kind::edit) {
            // Subclassed, so that Enter reaches the shell.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            control.editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Backend::editProc)));
        }
        m_controls.emplace(id, control);
    }

    // The pointer stays good while other controls are added, since a map does not move its
    // entries.
    [[nodiscard]] const Control* find(ControlId id) const {
        const auto found = m_controls.find(id);
        return found == m_controls.end() ? nullptr : &found->second;
    }

    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    // The whole panel is drawn in memory, whatever part is due.
    void paint(HWND hwnd) {
        PAINTSTRUCT ps{};
        const HDC dc = BeginPaint(hwnd, &ps);
        RECT client{};
        GetClientRect(hwnd, &client);
        // Drawn off screen first, so that the panel does not flicker.
        const HDC memory = CreateCompatibleDC(dc);
        // Made from the window's context: a fresh memory context holds a monochrome bitmap, and
        // one compatible with that would lose the colours.
        const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        const HGDIOBJ old = SelectObject(memory, bitmap);
        {
            // The inner block ends the painter, and so puts the old font back, before the memory
            // context is deleted.
            GdiPainter painter(memory, m_font);
            // A new bitmap has undefined contents, so black goes under whatever the sink draws.
            painter.fillRect({0, 0, client.right, client.bottom}, Color{0, 0, 0});
            if (m_sink != nullptr) {
                m_sink->onPaint(painter);
            }
        }
        // Copies just the part that Windows asked for.
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        // The bitmap has to leave the context before it can be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(hwnd, &ps);
    }

    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CREATE:
                // Stored here and not after CreateWindowExW returns, because onCreate may add
                // controls and addControl refuses without a window.
                m_hwnd = hwnd;
                if (m_sink != nullptr) {
                    m_sink->onCreate();
                }
                return 0;
            case WM_PAINT:
                paint(hwnd);
                return 0;
            // A nonzero answer says that the background is done; erasing it here would flicker
            // before paint covers it.
            case WM_ERASEBKGND:
                return 1;
            case WM_COMMAND:
                // A nonzero lParam means that a control sent the message, not a menu. Edit fields
                // report text changes and focus through WM_COMMAND too, with other codes, and
                // those are ignored.
                if (HIWORD(wParam) == BN_CLICKED && lParam != 0 && m_sink != nullptr) {
                    m_sink->onCommand(static_cast<ControlId>(LOWORD(wParam)));
                }
                return 0;
            // The text background and the brush need the same colour, or the letters would stand
            // in boxes of another shade. A disabled field asks with WM_CTLCOLORSTATIC instead and
            // gets the default colours.
            case WM_CTLCOLOREDIT:
                SetBkColor(reinterpret_cast<HDC>(wParam), kEditColor);
                return reinterpret_cast<LRESULT>(m_editBrush);
            // Not passed to DefWindowProcW, which would destroy the window.
            case WM_CLOSE:
                // The shell decides; the window stays until the program ends.
                if (m_sink != nullptr) {
                    m_sink->onClose();
                }
                return 0;
            // From here on post uses the thread's queue, and the operations that need a window do
            // nothing.
            case WM_DESTROY:
                m_hwnd = nullptr;
                return 0;
            // The sender is blocked in onUiThread and owns the function, so it is called here and
            // not deleted.
            case kRunMessage:
                (*reinterpret_cast<std::function<void()>*>(lParam))();
                return 0;
            default:
                if (message >= WM_APP && message < kRunMessage) {
                    if (m_sink != nullptr) {
                        m_sink->onAppMessage(message);
                    }
                    return 0;
                }
                return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // WM_NCCREATE carries the pointer given to CreateWindowExW. Messages that arrive before
        // it, such as WM_GETMINMAXINFO, find no object and take the default path.
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self == nullptr) {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return self->handle(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        const auto id = static_cast<ControlId>(GetDlgCtrlID(hwnd));
        WNDPROC original = nullptr;
        if (self != nullptr) {
            if (const Control* c = self->find(id)) {
                original = c->editProc;
            }
        }
        // Enter is reported and swallowed here; other keys go on to the field's own procedure.
        if (message == WM_KEYDOWN && wParam == VK_RETURN) {
            if (self != nullptr && self->m_sink != nullptr) {
                self->m_sink->onEditEnter(id);
            }
            return 0;
        }
        if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) {
            return 0;  // no beep for the Enter that was handled
        }
        // CallWindowProcW is required because the saved value may be a handle and not a plain
        // function address.
        return original != nullptr ? CallWindowProcW(original, hwnd, message, wParam, lParam)
                                   : DefWindowProcW(hwnd, message, wParam, lParam);
    }

    const DWORD m_uiThread;
    const HINSTANCE m_instance;
    HWND m_hwnd = nullptr;
    HFONT m_font = nullptr;
    HBRUSH m_editBrush = nullptr;
    EventSink* m_sink = nullptr;
    bool m_registered = false;
    bool m_topmost = false;
    std::map<ControlId, Control> m_controls;  // the UI thread's alone
};

}  // namespace

std::unique_ptr<Backend> makeWin32Backend() {
    return std::make_unique<Win32Backend>();
}

}  // namespace orv::ui
