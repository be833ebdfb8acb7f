#!/usr/bin/python3
"""Clicks the first mouse button at X Y on $DISPLAY through the XTEST
extension, as a user's click would arrive at the program under the pointer."""
import ctypes
import sys


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: xclick.py X Y\n")
        return 2
    x, y = int(sys.argv[1]), int(sys.argv[2])
    xlib = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.stderr.write("xclick.py: cannot open the display\n")
        return 1
    # Screen -1: the one the pointer is on; each delay is 0 ms.
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
