// The window on Windows: frames at the display's 70 Hz from the real-time
// front-end's time hook, the window's messages as the PC's input, Alt+Enter
// and Ctrl+F5. The window lives on the program's thread; its messages are
// taken once a frame.
#include <windows.h>
// After windows.h:
#include <stdio.h>
#include <windowsx.h>

#include <memory>
#include <string>

#include "display.h"
#include "frame_client.h"
#include "error_text.h"
#include "keys.h"
#include "pc.h"
#include "picture.h"
#include "realtime.h"
#include "screenshot.h"
#include "speaker.h"
#include "utf8.h"
#include "window_end.h"
#include "window_options.h"

namespace host {

namespace {

const wchar_t CLASS_NAME[] = L"3dfxwrec";
constexpr DWORD WINDOWED_STYLE = WS_OVERLAPPEDWINDOW;

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// Why `call` gave no window, for the message that the launcher prints.
std::string cannot_open_a_window(const char* call) {
    DWORD error = GetLastError();
    // Wine without an X display that answers fails without an error code.
    std::string why = error
                          ? error_text(error)
                          : "no reason given; under Wine, DISPLAY names no X display that answers";
    return "cannot open a window (" + std::string(call) + ": " + why +
           "). Run with " HEADLESS_ADVICE ".";
}

class Window : public FrameClient {
public:
    bool open(const WindowOptions& o, std::string* error) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW c = {};
        c.cbSize = sizeof c;
        c.lpfnWndProc = window_proc;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        c.lpszClassName = CLASS_NAME;
        if (!RegisterClassExW(&c)) {
            *error = cannot_open_a_window("RegisterClassEx");
            return false;
        }
        // The client area takes the picture's size; the frame goes around it.
        RECT r = {0, 0, o.scale > 0 ? SCREEN_W * o.scale : 640,
                  o.scale > 0 ? SCREEN_H * o.scale : 480};
        AdjustWindowRectEx(&r, WINDOWED_STYLE, FALSE, 0);
        const int w = r.right - r.left, h = r.bottom - r.top;
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int x = work.left + ((work.right - work.left) - w) / 2;
        int y = work.top + ((work.bottom - work.top) - h) / 2;
        window_ = CreateWindowExW(0, CLASS_NAME, wide_of(o.title.c_str()).c_str(), WINDOWED_STYLE,
                                  x > work.left ? x : work.left, y > work.top ? y : work.top, w, h,
                                  nullptr, nullptr, instance, nullptr);
        if (!window_) {
            *error = cannot_open_a_window("CreateWindowEx");
            UnregisterClassW(CLASS_NAME, instance);
            return false;
        }
        picture_.reset(
            new GdiPicture(window_, o.scale > 0 ? PictureShape::square : PictureShape::four_three));
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        if (o.fullscreen) toggle_fullscreen();
        opened(o);
        return true;
    }

    void close() {
        speaker_out_close();
        closing_ = true;
        DestroyWindow(window_);
        window_ = nullptr;
        picture_.reset();
        UnregisterClassW(CLASS_NAME, GetModuleHandleW(nullptr));
    }

    bool is_open() const { return window_ != nullptr; }

    LRESULT handle(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_CLOSE: window_ended("closed"); return 0;
            case WM_DESTROY:
                if (!closing_) window_ended(WINDOW_DESTROYED);
                return 0;
            case WM_SIZE:
                if (picture_) picture_->invalidate();
                pointer_follows_host();
                return 0;
            case WM_MOVE: pointer_follows_host(); return 0;
            case WM_PAINT:
                if (picture_)
                    picture_->paint();
                else
                    ValidateRect(w, nullptr);
                return 0;
            case WM_ERASEBKGND: return 1;  // the picture covers the client area, border and all
            case WM_GETMINMAXINFO: {
                RECT r = {0, 0, SCREEN_W / 4, SCREEN_H / 4};
                AdjustWindowRectEx(&r, WINDOWED_STYLE, FALSE, 0);
                auto* m = reinterpret_cast<MINMAXINFO*>(lp);
                m->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
                return 0;
            }
            case WM_KILLFOCUS:
                // A button released elsewhere must not stay held.
                if (mouse_installed()) mouse_set_buttons(0);
                return 0;
            case WM_SETCURSOR:
                // The driver draws its own pointer; the host's would be in the way.
                if (LOWORD(lp) == HTCLIENT && mouse_installed()) {
                    SetCursor(nullptr);
                    return TRUE;
                }
                break;
            case WM_SYSCOMMAND:
                // Alt alone would open the system menu and hold the messages.
                if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                if (key_down(unsigned(wp), msg == WM_SYSKEYDOWN, (lp >> 30) & 1)) return 0;
                break;
            case WM_CHAR: {
                Keystroke k;
                if (keystroke_for_typed(unsigned(wp), &k)) push_keystroke(k);
                return 0;
            }
            case WM_MOUSEMOVE: move_pointer(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
            case WM_LBUTTONDOWN: button(lp, 1, true); return 0;
            case WM_LBUTTONUP: button(lp, 1, false); return 0;
            case WM_RBUTTONDOWN: button(lp, 2, true); return 0;
            case WM_RBUTTONUP: button(lp, 2, false); return 0;
            case WM_MBUTTONDOWN: button(lp, 4, true); return 0;
            case WM_MBUTTONUP: button(lp, 4, false); return 0;
            default: break;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }

private:
    void open_sound() override { speaker_out_open(); }
    void update_sound() override { speaker_out_update(); }

    bool show(const uint8_t* frame, const ChangedRows& changed, std::string* error) override {
        bool shown = picture_->show(frame, changed);
        if (!shown) *error = error_text(GetLastError());
        return shown;
    }

    // The messages waiting; returns whether there were any.
    bool pump() override {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);  // WM_CHAR for the keys that type
            DispatchMessageW(&m);
        }
        return any;
    }

    // True when the key was ours; an Alt combination that is not (Alt+F4)
    // goes on to the system.
    bool key_down(unsigned vk, bool system, bool repeat) {
        const bool alt = GetKeyState(VK_MENU) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        if (alt && vk == VK_RETURN) {
            if (!repeat) toggle_fullscreen();
            return true;
        }
        if (ctrl && vk == VK_F5) {
            if (!repeat) save_screenshot(shots_dir());
            return true;
        }
        if (system && alt) return false;  // F10 comes as a system key without Alt
        Keystroke key;
        if (keystroke_for_virtual_key(vk, ctrl, &key)) push_keystroke(key);
        return true;
    }

    void button(LPARAM lp, uint16_t bit, bool down) {
        if (!mouse_installed()) return;
        move_pointer(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        uint16_t held = mouse_state().buttons;
        held = down ? held | bit : held & ~bit;
        mouse_set_buttons(held);
        // A release outside the window still comes here.
        if (held)
            SetCapture(window_);
        else
            ReleaseCapture();
    }

    void move_pointer(int cx, int cy) {
        if (!mouse_installed() || !picture_) return;
        int x, y;
        picture_->to_picture(cx, cy, &x, &y);
        mouse_move_to(x, y);
    }

    // The host pointer now lies over another pixel of the picture (the window
    // changed size or place): the driver's pointer goes there at once.
    void pointer_follows_host() {
        POINT p;
        if (!window_ || !GetCursorPos(&p) || WindowFromPoint(p) != window_) return;
        ScreenToClient(window_, &p);
        move_pointer(p.x, p.y);
    }

    // Full screen: a window without a frame over the whole monitor; back in a
    // window, the frame, size and place it had.
    void toggle_fullscreen() {
        if (!fullscreen_) {
            windowed_.length = sizeof windowed_;
            GetWindowPlacement(window_, &windowed_);
            MONITORINFO m = {};
            m.cbSize = sizeof m;
            GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &m);
            SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
            SetWindowPos(window_, HWND_TOP, m.rcMonitor.left, m.rcMonitor.top,
                         m.rcMonitor.right - m.rcMonitor.left, m.rcMonitor.bottom - m.rcMonitor.top,
                         SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        } else {
            SetWindowLongPtrW(window_, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
            SetWindowPlacement(window_, &windowed_);
            SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        }
        fullscreen_ = !fullscreen_;
        picture_->invalidate();
        pointer_follows_host();
    }

    HWND window_ = nullptr;
    WINDOWPLACEMENT windowed_ = {};  // the window's place and size out of full screen
    bool fullscreen_ = false;
    bool closing_ = false;
    std::unique_ptr<GdiPicture> picture_;
};

Window the_window;

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return the_window.handle(w, msg, wp, lp);
}

}  // namespace

bool open_window(const WindowOptions& options, const Script& script, std::string* error) {
    if (!the_window.open(options, error)) return false;
    use_real_time(&the_window, script);
    the_window.start_sound();
    return true;
}

void close_window() {
    if (the_window.is_open()) the_window.close();
}

}  // namespace host
