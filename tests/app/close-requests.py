#!/usr/bin/env python3
"""close-requests.py APP TRIALS SEED
Under a running window manager: starts APP without options TRIALS times, waits
until the window manager manages its window, prints once what the manager
allows to be done with it:
    allowed-actions NAME...
(its _NET_WM_ALLOWED_ACTIONS, "_NET_WM_ACTION_" left out), leaves it idle for a random
0-1000 ms (no pointer or key input at all), asks the window manager to close
it (_NET_CLOSE_WINDOW, which the manager turns into WM_DELETE_WINDOW), and
times the request to the end of the process. One line per trial on stdout:
    IDLE_MS MILLISECONDS EXIT_STATUS
with MILLISECONDS "running" if the program was still there 5 s after the
request (it is then killed).
"""
import ctypes
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xwin  # noqa: E402

x11 = xwin.x11
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]

x11.XGetAtomName.restype = ctypes.c_void_p
x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]

CLOSE_WINDOW = x11.XInternAtom(xwin.display, b"_NET_CLOSE_WINDOW", 0)
XA_ATOM = 4
XA_CARDINAL = 6
XA_WINDOW = 33
CLIENT_MESSAGE = 33
SUBSTRUCTURE_MASKS = (1 << 19) | (1 << 20)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]


def list_property(window, name, kind):
    """A property that holds a list of 32-bit items (windows, atoms), or []."""
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x11.XGetWindowProperty(xwin.display, window, x11.XInternAtom(xwin.display, name, 0), 0, 1024, 0, kind,
                              ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(count),
                              ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
        return []
    items = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
    found = [items[i] for i in range(count.value)]
    x11.XFree(data)
    return found


def managed_window_of(pid):
    """The window of process pid that the window manager manages now (in its
    _NET_CLIENT_LIST, by _NET_WM_PID), or None. Not by the list's new entries:
    a new connection can get a finished one's window ids, and a loaded window
    manager can still list the finished one's window."""
    for window in list_property(xwin.root, b"_NET_CLIENT_LIST", XA_WINDOW):
        if list_property(window, b"_NET_WM_PID", XA_CARDINAL) == [pid]:
            return window
    return None


def allowed_actions(window):
    names = []
    for atom in list_property(window, b"_NET_WM_ALLOWED_ACTIONS", XA_ATOM):
        name = x11.XGetAtomName(xwin.display, atom)
        names.append(ctypes.string_at(name).decode().replace("_NET_WM_ACTION_", ""))
        x11.XFree(name)
    return names


def request_close(window):
    event = XClientMessageEvent(type=CLIENT_MESSAGE, send_event=1, display=xwin.display, window=window,
                                message_type=CLOSE_WINDOW, format=32)
    event.data[0] = int(time.monotonic() * 1000) & 0xffffffff  # a timestamp, as pagers give one
    event.data[1] = 2  # from a pager or a script, not an application
    x11.XSendEvent(xwin.display, xwin.root, 0, SUBSTRUCTURE_MASKS, ctypes.byref(event))
    x11.XSync(xwin.display, 0)


def main():
    app, trials, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    for trial in range(trials):
        program = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        window = None
        while window is None and time.monotonic() < deadline and program.poll() is None:
            window = managed_window_of(program.pid)
            if window is None:
                time.sleep(0.02)
        if window is None:
            program.kill()
            print("- nowindow", program.wait(), flush=True)
            continue
        if trial == 0:
            # Once the manager has read the size hints, which come before the window is mapped.
            print("allowed-actions", *allowed_actions(window), flush=True)
        idle_ms = rng.randrange(0, 1001)
        time.sleep(idle_ms / 1000)
        asked = time.monotonic()
        request_close(window)
        try:
            status = program.wait(timeout=5)
            print(idle_ms, round((time.monotonic() - asked) * 1000), status, flush=True)
        except subprocess.TimeoutExpired:
            program.kill()
            print(idle_ms, "running", program.wait(), flush=True)


if __name__ == "__main__":
    main()
