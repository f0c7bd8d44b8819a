// The window: frames at the display's 70 Hz from the real-time front-end's
// time hook, the host's input as the PC's, Alt+Enter and Ctrl+F5.
#include "window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if HAVE_X11
#include <X11/Xlib.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "display.h"
#include "frame_client.h"
#include "dos_fs.h"
#include "keys.h"
#include "pc.h"
#include "picture.h"
#include "quiet_stderr.h"
#include "realtime.h"
#include "screenshot.h"
#include "run_control.h"
#include "stop_settle.h"
#include "speaker_sound.h"
#include "window_end.h"

namespace host {

namespace {

// When SDL cannot start its video or make the window.
std::string cannot_open_a_window() {
    return "cannot open a window (" + std::string(SDL_GetError()) +
           "). Without a display, run with " HEADLESS_ADVICE ".";
}

#if HAVE_X11
// The X11 window, and whether the X server said that it is gone.
unsigned long x11_window = 0;
volatile bool x11_window_gone = false;
bool x11_warned = false;

// A request about our window failed: another program destroyed it. Any other
// error is reported once and the run goes on (Xlib's default would exit).
int on_x11_error(Display* display, XErrorEvent* e) {
    bool ours =
        e->resourceid == x11_window && (e->error_code == BadWindow || e->error_code == BadDrawable);
    if (ours) {
        x11_window_gone = true;
    } else if (!x11_warned) {
        char text[256];
        XGetErrorText(display, e->error_code, text, sizeof text);
        fprintf(stderr, "3dfxwrec: the X server refused a request (%s); the run goes on.\n", text);
        x11_warned = true;
    }
    return 0;
}

// The connection to the X server broke. Xlib cannot go on after this, and
// nothing can be unwound through it: remove what was being written and exit.
int on_x11_io_error(Display*) {
    files_abort_cleanup();
    const SettleReport settled = settle_stopped_run();
    fflush(stdout);
    fprintf(stderr,
            "3dfxwrec: the connection to the X display was lost (the X server ended, "
            "or another program cut this client off) before the installer ended; no "
            "half-written file was left behind.%s\n",
            settle_words(settled).c_str());
    _exit(EXIT_DISPLAY_LOST);
}

// Watches our window on X11: its destruction arrives as an X event or error.
void watch_x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    x11_window = info.info.x11.window;
    x11_window_gone = false;
    XSetErrorHandler(on_x11_error);
    XSetIOErrorHandler(on_x11_io_error);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool is_x11_destroy(const SDL_Event& e) {
    if (e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify || x.xdestroywindow.window != x11_window) return false;
    x11_window_gone = true;
    return true;
}
#else
constexpr bool x11_window_gone = false;
void watch_x11_window(SDL_Window*) {}
bool is_x11_destroy(const SDL_Event&) { return false; }
#endif

class Window : public FrameClient {
public:
    bool open(const WindowOptions& o, std::string* error) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the real-time front-end has its own
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        int init;
        {
            QuietStderr quiet;
            init = SDL_Init(SDL_INIT_VIDEO);
        }
        if (init != 0) {
            *error = cannot_open_a_window();
            return false;
        }
        // When nothing else answers, SDL falls back on drivers that show
        // nothing; only someone who asks for one by name gets it.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = getenv("SDL_VIDEODRIVER");
        if ((strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) &&
            !(asked && strcmp(asked, driver) == 0)) {
            SDL_Quit();
            *error =
                "cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY "
                "are not set, or nothing answers there). Run with " HEADLESS_ADVICE ".";
            return false;
        }
        // The picture goes to the window through SDL's window surface, a
        // shared-memory image on X11, whose changed rows are sent by
        // themselves; a renderer's texture would go through OpenGL, which
        // without a graphics card is a multi-threaded software renderer, and
        // would present the whole window every frame.
        if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        int w = o.scale > 0 ? SCREEN_W * o.scale : 640;
        int h = o.scale > 0 ? SCREEN_H * o.scale : 480;
        windowed_ = {int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), w, h};
        window_ =
            SDL_CreateWindow(o.title.c_str(), windowed_.x, windowed_.y, w, h, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            *error = cannot_open_a_window();
            SDL_Quit();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, SCREEN_W / 4, SCREEN_H / 4);
        watch_x11_window(window_);
        picture_.reset(
            new Picture(window_, o.scale > 0 ? PictureShape::square : PictureShape::four_three));
        // The driver draws its own pointer; the host's would be in the way.
        SDL_ShowCursor(mouse_installed() ? SDL_DISABLE : SDL_ENABLE);
        SDL_StartTextInput();
        // As Alt+Enter would: created full screen, the window would keep
        // its size where no window manager answers.
        if (o.fullscreen) toggle_fullscreen();
        opened(o);
        return true;
    }

    void close() {
        speaker_sound_close();
        if (x11_window_gone) {
            // SDL would destroy the window again, and its last X error would
            // end the process through Xlib's default handler; the process
            // ends now anyway, and the X server frees the rest.
            window_ = nullptr;
            return;
        }
        picture_.reset();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_Quit();
    }

    bool is_open() const { return window_ != nullptr; }

private:
    void open_sound() override { speaker_sound_open(); }
    void update_sound() override { speaker_sound_update(); }

    void after_frame() override {
        if (x11_window_gone) window_ended(WINDOW_DESTROYED);
    }

    bool show(const uint8_t* frame, const ChangedRows& changed, std::string* error) override {
        const char* why = nullptr;
        bool shown = picture_->show(frame, changed, &why);
        if (!shown && why) *error = why;
        return shown;
    }

    // One look at the display's queue, then the events it brought
    // (SDL_PollEvent would look again for each of them). Returns whether
    // there were any.
    bool pump() override {
        SDL_PumpEvents();
        SDL_Event e;
        bool any = false;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            any = true;
            handle(e);
        }
        return any;
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: window_ended("closed"); break;
            case SDL_SYSWMEVENT:
                if (is_x11_destroy(e)) window_ended(WINDOW_DESTROYED);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        picture_->invalidate();
                        pointer_follows_host();
                        break;
                    case SDL_WINDOWEVENT_MOVED: pointer_follows_host(); break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED: picture_->invalidate(); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // A button released elsewhere must not stay held.
                        if (mouse_installed()) mouse_set_buttons(0);
                        break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_TEXTINPUT:
                for (const Keystroke& k : keystrokes_for_text(e.text.text)) push_keystroke(k);
                break;
            case SDL_MOUSEMOTION: move_pointer(e.motion.x, e.motion.y); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (!mouse_installed()) break;
                move_pointer(e.button.x, e.button.y);
                uint16_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                               : e.button.button == SDL_BUTTON_RIGHT  ? 2
                               : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                      : 0;
                uint16_t held = mouse_state().buttons;
                mouse_set_buttons(e.type == SDL_MOUSEBUTTONDOWN ? held | bit : held & ~bit);
                break;
            }
            default: break;
        }
    }

    void key_down(const SDL_KeyboardEvent& k) {
        bool alt = k.keysym.mod & KMOD_ALT, ctrl = k.keysym.mod & KMOD_CTRL;
        if (alt && (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER)) {
            if (!k.repeat) toggle_fullscreen();
            return;
        }
        if (ctrl && k.keysym.sym == SDLK_F5) {
            if (!k.repeat) save_screenshot(shots_dir());
            return;
        }
        Keystroke key;
        if (keystroke_for_key(k.keysym, &key)) push_keystroke(key);
    }

    void move_pointer(int wx, int wy) {
        if (!mouse_installed()) return;
        int x, y;
        picture_->to_picture(wx, wy, &x, &y);
        mouse_move_to(x, y);
    }

    // The host pointer now lies over another pixel of the picture (the window
    // changed size or place): the driver's pointer goes there at once.
    void pointer_follows_host() {
        if (SDL_GetMouseFocus() != window_) return;
        int gx, gy, wx, wy;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window_, &wx, &wy);
        move_pointer(gx - wx, gy - wy);
    }

    // Full screen takes the display's size at its place before the request
    // goes out, and back in a window the window's size and place come back
    // after it: without a window manager nobody answers the request, and
    // the window would keep its size while SDL takes it for the other.
    void toggle_fullscreen() {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Rect screen;
        if (!full) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) == 0) {
                SDL_SetWindowPosition(window_, screen.x, screen.y);
                SDL_SetWindowSize(window_, screen.w, screen.h);
            }
        }
        if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            fprintf(stderr, "3dfxwrec: cannot switch full screen %s (%s).\n", full ? "off" : "on",
                    SDL_GetError());
        if (full) {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
        picture_->invalidate();
        pointer_follows_host();
    }

    SDL_Window* window_ = nullptr;
    SDL_Rect windowed_ = {};  // the window's place and size out of full screen
    std::unique_ptr<Picture> picture_;
};

Window the_window;

}  // namespace

bool open_window(const WindowOptions& options, const Script& script, std::string* error) {
    // The threads that SDL starts (sound, events) leave the stop signals to ours.
    block_stop_signals(true);
    bool opened = the_window.open(options, error);
    if (opened) {
        use_real_time(&the_window, script);
        the_window.start_sound();
    }
    block_stop_signals(false);
    return opened;
}

void close_window() {
    if (the_window.is_open()) the_window.close();
}

}  // namespace host
