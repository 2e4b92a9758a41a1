#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Desktop pieces for the tests, on the X display of $DISPLAY:
#
#   xdesk.py monitors W H [W H ...]
#       splits the screen into RandR monitors of these sizes, side by side
#       from the left (the first is the primary one);
#   xdesk.py dock X W H COMMAND...
#       maps a dock window W x H at (X, 0) that reserves its height along the
#       top edge over its own width (_NET_WM_STRUT_PARTIAL), waits until the
#       window manager lists it, runs COMMAND, removes the dock and exits with
#       COMMAND's status.
import subprocess
import sys
import time

from Xlib import X, Xatom, display
from Xlib.ext import randr


def monitors(d, sizes):
    root = d.screen().root
    # python3-xlib packs the request's monitor wrongly; its binary form is
    # the struct's own.
    field = randr.SetMonitor._request.fields[-1]
    field.pack_value = lambda val: (randr.MonitorInfo.to_binary(**val), None, None)
    outputs = root.xrandr_get_screen_resources().outputs
    x = 0
    for i, (w, h) in enumerate(sizes):
        root.xrandr_set_monitor({
            'name': d.intern_atom('VELMORA-%d' % i), 'primary': int(i == 0), 'automatic': 0,
            'x': x, 'y': 0, 'width_in_pixels': w, 'height_in_pixels': h,
            'width_in_millimeters': w * 254 // 960, 'height_in_millimeters': h * 254 // 960,
            # The first takes the screen's output, so RandR drops its own
            # monitor of the whole screen.
            'crtcs': outputs[:1] if i == 0 else []})
        x += w
    d.sync()
    got = [(m.x, m.width_in_pixels) for m in root.xrandr_get_monitors().monitors]
    if sorted(got) != sorted((sum(s[0] for s in sizes[:i]), s[0]) for i, s in enumerate(sizes)):
        sys.exit('xdesk.py: the monitors are %r' % (got,))


def dock(d, x, w, h, command):
    screen = d.screen()
    win = screen.root.create_window(x, 0, w, h, 0, screen.root_depth, X.InputOutput,
                                    X.CopyFromParent, background_pixel=screen.black_pixel)
    win.change_property(d.intern_atom('_NET_WM_WINDOW_TYPE'), Xatom.ATOM, 32,
                        [d.intern_atom('_NET_WM_WINDOW_TYPE_DOCK')])
    win.change_property(d.intern_atom('_NET_WM_STRUT_PARTIAL'), Xatom.CARDINAL, 32,
                        [0, 0, h, 0, 0, 0, 0, 0, x, x + w - 1, 0, 0])
    win.set_wm_name('velmora test dock')
    win.map()
    d.sync()
    client_list = d.intern_atom('_NET_CLIENT_LIST')
    for _ in range(100):
        prop = screen.root.get_full_property(client_list, Xatom.WINDOW)
        if prop is not None and win.id in prop.value:
            break
        time.sleep(0.1)
    else:
        sys.exit('xdesk.py: the window manager did not take the dock')
    status = subprocess.call(command)
    win.destroy()
    d.sync()
    return status


def main():
    d = display.Display()
    if len(sys.argv) >= 4 and sys.argv[1] == 'monitors':
        n = [int(v) for v in sys.argv[2:]]
        monitors(d, list(zip(n[0::2], n[1::2])))
        return 0
    if len(sys.argv) >= 6 and sys.argv[1] == 'dock':
        return dock(d, int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:])
    sys.exit(__doc__ if __doc__ else 'xdesk.py: monitors W H ... | dock X W H COMMAND...')


sys.exit(main())
