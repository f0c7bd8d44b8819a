#!/usr/bin/env python3
"""Time from Enter on the installer's dialog to its result screen, as a user
sees it on an X display: starts COMMAND in DIR, waits for the title screen
(its light red on the screen), presses Enter, waits for the dialog (its light
blue background) and for the search to end, presses Enter once more and
watches the screen until the light blue is gone (the result screen clears to
black). Prints the seconds from that Enter to then. Input goes through
xdotool to the window whose name matches NAME, as a user's keys would.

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
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            sys.exit("click_to_result: cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.d)
        self.w = self.x.XDisplayWidth(self.d, 0)
        self.h = self.x.XDisplayHeight(self.d, 0)

    def count(self, colour):
        """How many pixels of the screen show `colour` (32 bits a pixel)."""
        img = self.x.XGetImage(self.d, self.root, 0, 0, self.w, self.h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return 0
        # struct XImage: int width, height, xoffset, format; char *data; ... int bytes_per_line
        data = ctypes.cast(ctypes.c_void_p.from_address(img + 16), ctypes.POINTER(ctypes.c_char))
        raw = ctypes.string_at(data, self.w * self.h * 4)
        self.x.XFree(data)
        self.x.XFree(ctypes.c_void_p(img))
        return raw.count(colour)


def wait_for(test, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return time.monotonic()
        time.sleep(0.005)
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

        def key_enter():
            ids = xdo("search", "--name", name)
            if ids:
                xdo("windowfocus", ids[0])
            xdo("key", "Return")

        wait_for(lambda: screen.count(LIGHT_RED) > 1000, 20, "the title screen")
        time.sleep(title_wait)
        key_enter()
        wait_for(lambda: screen.count(LIGHT_BLUE) > big, 20, "the dialog")
        time.sleep(3)  # the search ends and the dialog waits for Enter
        t0 = time.monotonic()
        key_enter()
        t1 = wait_for(lambda: screen.count(LIGHT_BLUE) < 100, 60, "the result screen")
        print("%.3f" % (t1 - t0))
    finally:
        app.kill()
        app.wait()


if __name__ == "__main__":
    main()
