#!/usr/bin/env python3
"""Time from Enter on the installer's dialog to its result screen, as a user
sees it on an X display: starts COMMAND in DIR, waits for the title screen
(its light red on the screen), presses Enter, waits for the dialog (its light
blue background) and for the search to end, presses Enter once more and
watches the screen until the light blue is gone (the result screen clears to
black). Prints the seconds from that Enter to then. The window whose name
matches NAME is found and focused with xdotool first; the keys go through the
X server's XTEST extension from this process, as a user's keys would, so that
no process start lies between the clock's reading and the key. The last
wait reads a band of rows across the window's middle (all light blue on the
dialog) every 2 ms instead of the whole screen, which takes several ms to read.

    click_to_result.py [--title-wait SECONDS] DISPLAY NAME DIR COMMAND...

--title-wait: the pause between the title screen's showing and the Enter that
ends it (default 0.5 s); a slow machine draws on for longer before it reads keys.
"""
import ctypes
import os
import subprocess
import sys
import time

LIGHT_RED = b"\x55\x55\xff"   # 0xFF5555 as the X server stores it: blue, green, red
LIGHT_BLUE = b"\xff\x55\x55"  # 0x5555FF


class Screen:
    """The root window's pixels, read straight from the X server."""

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            sys.exit("click_to_result: cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.d)
        self.w = self.x.XDisplayWidth(self.d, 0)
        self.h = self.x.XDisplayHeight(self.d, 0)

    def count(self, colour, x=0, y=0, w=None, h=None):
        """How many pixels of the screen (or of the rectangle) show `colour` (32 bits a pixel)."""
        w, h = w or self.w, h or self.h
        img = self.x.XGetImage(self.d, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return 0
        # struct XImage: int width, height, xoffset, format; char *data; ... int bytes_per_line
        data = ctypes.cast(ctypes.c_void_p.from_address(img + 16), ctypes.POINTER(ctypes.c_char))
        raw = ctypes.string_at(data, w * h * 4)
        self.x.XFree(data)
        self.x.XFree(ctypes.c_void_p(img))
        return raw.count(colour)

    def press_enter(self):
        """Enter pressed and released, sent at once."""
        code = self.x.XKeysymToKeycode(self.d, 0xFF0D)  # XK_Return
        self.xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x.XFlush(self.d)


def wait_for(test, seconds, what, step=0.005):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return time.monotonic()
        time.sleep(step)
    sys.exit("click_to_result: " + what + " did not show within %g s" % seconds)


def main():
    args = sys.argv[1:]
    title_wait = 0.5
    if args[:1] == ["--title-wait"] and len(args) > 1:
        title_wait = float(args[1])
        args = args[2:]
    if len(args) < 4:
        sys.exit(__doc__)
    display, name, folder, command = args[0], args[1], args[2], args[3:]
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    app = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        screen = Screen(display)
        big = 20000  # pixels: a screen's worth of a colour, not a few stray ones

        def xdo(*args):
            return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True,
                                  text=True).stdout.split()

        def focus():
            """The window's rectangle on the screen, clipped to it, once it has the focus."""
            ids = xdo("search", "--name", name)
            if not ids:
                return 0, 0, screen.w, screen.h
            xdo("windowfocus", ids[0])
            g = dict(v.split("=", 1) for v in xdo("getwindowgeometry", "--shell", ids[0]) if "=" in v)
            x, y = max(0, int(g.get("X", 0))), max(0, int(g.get("Y", 0)))
            return x, y, min(int(g.get("WIDTH", screen.w)), screen.w - x), \
                min(int(g.get("HEIGHT", screen.h)), screen.h - y)

        wait_for(lambda: screen.count(LIGHT_RED) > 1000, 20, "the title screen")
        time.sleep(title_wait)
        focus()
        screen.press_enter()
        wait_for(lambda: screen.count(LIGHT_BLUE) > big, 20, "the dialog")
        time.sleep(3)  # the search ends and the dialog waits for Enter
        x, y, w, h = focus()
        band = (x, y + h // 2 - 8, w, 16)
        if screen.count(LIGHT_BLUE, *band) < w * 8:  # not half light blue: not over the dialog
            band = (0, 0, screen.w, screen.h)
        t0 = time.monotonic()
        screen.press_enter()
        t1 = wait_for(lambda: screen.count(LIGHT_BLUE, *band) < 100, 60, "the result screen",
                      step=0.002)
        print("%.3f" % (t1 - t0))
    finally:
        app.kill()
        app.wait()


if __name__ == "__main__":
    main()
