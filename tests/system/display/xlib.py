"""A thin ctypes binding of libX11 for looking at what is on screen.

The suite drives the launcher with real input (xdotool); this module only
observes: the top-level windows with their titles, owners, frames and
geometry, the screen's pixels, the clipboard, and the requests that clients
send to the window manager. Standard library only.
"""

import ctypes
import ctypes.util
import time

from ..shots.pixels import Image

_lib = ctypes.util.find_library('X11') or 'libX11.so.6'
_x = ctypes.CDLL(_lib)

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
_dpy_p = ctypes.c_void_p


class XWindowAttributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int),
                ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int),
                ('visual', ctypes.c_void_p), ('root', Window),
                ('c_class', ctypes.c_int), ('bit_gravity', ctypes.c_int),
                ('win_gravity', ctypes.c_int), ('backing_store', ctypes.c_int),
                ('backing_planes', ctypes.c_ulong), ('backing_pixel', ctypes.c_ulong),
                ('save_under', ctypes.c_int), ('colormap', ctypes.c_ulong),
                ('map_installed', ctypes.c_int), ('map_state', ctypes.c_int),
                ('all_event_masks', ctypes.c_long), ('your_event_mask', ctypes.c_long),
                ('do_not_propagate_mask', ctypes.c_long),
                ('override_redirect', ctypes.c_int), ('screen', ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('window', Window), ('message_type', Atom), ('format', ctypes.c_int),
                ('l', ctypes.c_long * 5)]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('requestor', Window), ('selection', Atom), ('target', Atom),
                ('property', Atom), ('time', ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('xclient', XClientMessageEvent),
                ('xselection', XSelectionEvent), ('pad', ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int),
                ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int),
                ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int),
                ('red_mask', ctypes.c_ulong), ('green_mask', ctypes.c_ulong),
                ('blue_mask', ctypes.c_ulong)]


def _sig(name, restype, *argtypes):
    f = getattr(_x, name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


_XOpenDisplay = _sig('XOpenDisplay', _dpy_p, ctypes.c_char_p)
_XCloseDisplay = _sig('XCloseDisplay', ctypes.c_int, _dpy_p)
_XDefaultRootWindow = _sig('XDefaultRootWindow', Window, _dpy_p)
_XInternAtom = _sig('XInternAtom', Atom, _dpy_p, ctypes.c_char_p, ctypes.c_int)
_XQueryTree = _sig('XQueryTree', ctypes.c_int, _dpy_p, Window, ctypes.POINTER(Window),
                   ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                   ctypes.POINTER(ctypes.c_uint))
_XGetWindowAttributes = _sig('XGetWindowAttributes', ctypes.c_int, _dpy_p, Window,
                             ctypes.POINTER(XWindowAttributes))
_XGetWindowProperty = _sig('XGetWindowProperty', ctypes.c_int, _dpy_p, Window, Atom,
                           ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                           ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_void_p))
_XFree = _sig('XFree', ctypes.c_int, ctypes.c_void_p)
_XTranslateCoordinates = _sig('XTranslateCoordinates', ctypes.c_int, _dpy_p, Window, Window,
                              ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window))
_XGetImage = _sig('XGetImage', ctypes.POINTER(XImage), _dpy_p, Window, ctypes.c_int,
                  ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int)
_XDestroyImage = _sig('XDestroyImage', ctypes.c_int, ctypes.POINTER(XImage))
_XSync = _sig('XSync', ctypes.c_int, _dpy_p, ctypes.c_int)
_XFlush = _sig('XFlush', ctypes.c_int, _dpy_p)
_XChangeProperty = _sig('XChangeProperty', ctypes.c_int, _dpy_p, Window, Atom, Atom, ctypes.c_int,
                        ctypes.c_int, ctypes.c_void_p, ctypes.c_int)
_XPending = _sig('XPending', ctypes.c_int, _dpy_p)
_XNextEvent = _sig('XNextEvent', ctypes.c_int, _dpy_p, ctypes.POINTER(XEvent))
_XSelectInput = _sig('XSelectInput', ctypes.c_int, _dpy_p, Window, ctypes.c_long)
_XCreateSimpleWindow = _sig('XCreateSimpleWindow', Window, _dpy_p, Window, ctypes.c_int,
                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_ulong, ctypes.c_ulong)
_XDestroyWindow = _sig('XDestroyWindow', ctypes.c_int, _dpy_p, Window)
_XConvertSelection = _sig('XConvertSelection', ctypes.c_int, _dpy_p, Atom, Atom, Atom,
                          Window, ctypes.c_ulong)
_XGetAtomName = _sig('XGetAtomName', ctypes.c_void_p, _dpy_p, Atom)
_XCheckTypedWindowEvent = _sig('XCheckTypedWindowEvent', ctypes.c_int, _dpy_p, Window,
                               ctypes.c_int, ctypes.POINTER(XEvent))

_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_XSetErrorHandler = _sig('XSetErrorHandler', ctypes.c_void_p, _ERROR_HANDLER)
# Windows come and go while they are looked at; a vanished window must not
# end the suite through Xlib's default handler.
_ignore_errors = _ERROR_HANDLER(lambda _d, _e: 0)
_XSetErrorHandler(_ignore_errors)

IS_VIEWABLE = 2
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SELECTION_NOTIFY = 31
CLIENT_MESSAGE = 33
ANY_PROPERTY_TYPE = 0
ZPIXMAP = 2
ICONIC_STATE = 3
PROP_MODE_REPLACE = 0


class WindowInfo:
    def __init__(self, wid, name, pid, x, y, width, height, viewable, override_redirect, motif):
        self.id = wid
        self.name = name
        self.pid = pid
        self.x, self.y, self.width, self.height = x, y, width, height
        self.viewable = viewable
        self.override_redirect = override_redirect
        self.motif = motif

    @property
    def frameless(self):
        # Motif hints: flags, functions, decorations, ...; flag 2 says the
        # decorations field is meant, and 0 there asks for no frame at all.
        return bool(self.motif) and len(self.motif) >= 3 and bool(self.motif[0] & 2) \
            and self.motif[2] == 0

    def __repr__(self):
        return '<window 0x%x %r pid=%s %dx%d+%d+%d%s>' % (
            self.id, self.name, self.pid, self.width, self.height, self.x, self.y,
            '' if self.viewable else ' unmapped')


class Screenshot:
    """Pixels of a screen rectangle, converted only where they are read."""

    def __init__(self, x, y, width, height, data, bytes_per_line, bpp, masks, msb_first):
        self.x, self.y, self.width, self.height = x, y, width, height
        self._data = data
        self._bpl = bytes_per_line
        self._bpp = bpp
        self._endian = 'big' if msb_first else 'little'
        self._channels = []
        for mask in masks:
            shift = 0
            while mask and not mask & 1:
                mask >>= 1
                shift += 1
            self._channels.append((shift, mask))

    def rgb(self, x, y):
        """Colour at screen coordinates (x, y)."""
        px, py = x - self.x, y - self.y
        if not (0 <= px < self.width and 0 <= py < self.height):
            raise IndexError('(%d, %d) lies outside the screenshot' % (x, y))
        start = py * self._bpl + px * self._bpp
        v = int.from_bytes(self._data[start:start + self._bpp], self._endian)
        return tuple(((v >> s) & m) * 255 // m for s, m in self._channels)

    def to_image(self):
        rows = [[self.rgb(self.x + x, self.y + y) + (255,) for x in range(self.width)]
                for y in range(self.height)]
        return Image(self.width, self.height, rows)


class XSession:
    def __init__(self, display_name):
        self._dpy = _XOpenDisplay(display_name.encode())
        if not self._dpy:
            raise RuntimeError('cannot open X display %s' % display_name)
        self.root = _XDefaultRootWindow(self._dpy)
        self._atoms = {}
        self._messages = []
        self._watching = False

    def close(self):
        if self._dpy:
            _XCloseDisplay(self._dpy)
            self._dpy = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _XInternAtom(self._dpy, name.encode(), 0)
        return self._atoms[name]

    def _property(self, wid, name, req_type=ANY_PROPERTY_TYPE):
        actual_type = Atom()
        actual_format = ctypes.c_int()
        nitems = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _XGetWindowProperty(self._dpy, wid, self.atom(name), 0, 1 << 20, 0, req_type,
                                     ctypes.byref(actual_type), ctypes.byref(actual_format),
                                     ctypes.byref(nitems), ctypes.byref(after),
                                     ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if actual_format.value == 8:
                return ctypes.string_at(data.value, nitems.value)
            if actual_format.value == 32:  # returned as C longs
                arr = ctypes.cast(data.value, ctypes.POINTER(ctypes.c_long))
                return [arr[i] & 0xFFFFFFFF for i in range(nitems.value)]
            return None
        finally:
            _XFree(data)

    def root_property(self, name):
        return self._property(self.root, name)

    def _children(self, wid):
        root_ret, parent_ret = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _XQueryTree(self._dpy, wid, ctypes.byref(root_ret), ctypes.byref(parent_ret),
                           ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            _XFree(children)
        return ids

    def _client(self, frame, depth=2):
        """The program's own window inside a window manager's frame (the one
        with WM_STATE), or None."""
        for child in self._children(frame):
            if self._property(child, 'WM_STATE') is not None:
                return child
            if depth > 1:
                found = self._client(child, depth - 1)
                if found:
                    return found
        return None

    def windows(self):
        """Top-level windows, bottom to top of the stack; under a window
        manager, the programs' windows inside its frames, at their place on
        the screen."""
        result = []
        for wid in self._children(self.root):
            attrs = XWindowAttributes()
            if not _XGetWindowAttributes(self._dpy, wid, ctypes.byref(attrs)):
                continue
            x, y, viewable = attrs.x, attrs.y, attrs.map_state == IS_VIEWABLE
            if not attrs.override_redirect and self._property(wid, 'WM_STATE') is None:
                client = self._client(wid)
                if client:
                    framed = XWindowAttributes()
                    if not _XGetWindowAttributes(self._dpy, client, ctypes.byref(framed)):
                        continue
                    cx, cy, child = ctypes.c_int(), ctypes.c_int(), Window()
                    _XTranslateCoordinates(self._dpy, client, self.root, 0, 0, ctypes.byref(cx),
                                           ctypes.byref(cy), ctypes.byref(child))
                    wid, attrs = client, framed
                    x, y = cx.value, cy.value
                    viewable = viewable and framed.map_state == IS_VIEWABLE
            raw_name = self._property(wid, '_NET_WM_NAME') or self._property(wid, 'WM_NAME')
            name = raw_name.decode('utf-8', 'replace') if isinstance(raw_name, bytes) else None
            pid = self._property(wid, '_NET_WM_PID')
            motif = self._property(wid, '_MOTIF_WM_HINTS')
            result.append(WindowInfo(wid, name, pid[0] if pid else None, x, y,
                                     attrs.width, attrs.height, viewable,
                                     bool(attrs.override_redirect), motif))
        return result

    def visible(self, pid=None, name=None):
        return [w for w in self.windows() if w.viewable
                and (pid is None or w.pid == pid) and (name is None or w.name == name)]

    def grab(self, x, y, width, height):
        image = _XGetImage(self._dpy, self.root, x, y, width, height, 0xFFFFFFFF, ZPIXMAP)
        if not image:
            raise RuntimeError('XGetImage failed for %dx%d+%d+%d' % (width, height, x, y))
        try:
            im = image.contents
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            return Screenshot(x, y, im.width, im.height, data, im.bytes_per_line,
                              im.bits_per_pixel // 8, (im.red_mask, im.green_mask, im.blue_mask),
                              im.byte_order == 1)
        finally:
            _XDestroyImage(image)

    def clipboard_text(self, timeout=5.0):
        """The CLIPBOARD selection as UTF-8 text, or None when nobody offers it."""
        win = _XCreateSimpleWindow(self._dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
        try:
            prop = self.atom('VXR_E2E_CLIP')
            _XConvertSelection(self._dpy, self.atom('CLIPBOARD'), self.atom('UTF8_STRING'),
                               prop, win, 0)
            _XFlush(self._dpy)
            event = XEvent()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if _XCheckTypedWindowEvent(self._dpy, win, SELECTION_NOTIFY, ctypes.byref(event)):
                    if event.xselection.property == 0:
                        return None
                    value = self._property(win, 'VXR_E2E_CLIP')
                    return value.decode('utf-8', 'replace') if isinstance(value, bytes) else None
                time.sleep(0.02)
            return None
        finally:
            _XDestroyWindow(self._dpy, win)
            _XFlush(self._dpy)

    # Requests to the window manager are client messages sent to the root
    # window; with no window manager running, they can be seen by listening
    # to the root's substructure.
    def watch_wm_requests(self):
        _XSelectInput(self._dpy, self.root, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
        _XSync(self._dpy, 0)
        self._watching = True

    def wm_requests(self):
        """(window, message type name, data) of every client message seen so far."""
        if not self._watching:
            raise RuntimeError('watch_wm_requests() first')
        event = XEvent()
        while _XPending(self._dpy):
            _XNextEvent(self._dpy, ctypes.byref(event))
            if event.type == CLIENT_MESSAGE:
                msg = event.xclient
                self._messages.append((msg.window, msg.message_type, list(msg.l)))
        return [(w, self.atom_name(t), d) for w, t, d in self._messages]

    # What the desktop tells its programs through properties of the root
    # window: the resources (Xft.dpi, the scale a desktop asks for) and the
    # free area that the task bars leave (_NET_WORKAREA).
    def set_resources(self, text):
        data = text.encode()
        _XChangeProperty(self._dpy, self.root, self.atom('RESOURCE_MANAGER'), self.atom('STRING'),
                         8, PROP_MODE_REPLACE, data, len(data))
        _XSync(self._dpy, 0)

    def set_work_area(self, x, y, width, height):
        values = (ctypes.c_long * 4)(x, y, width, height)
        _XChangeProperty(self._dpy, self.root, self.atom('_NET_WORKAREA'), self.atom('CARDINAL'),
                         32, PROP_MODE_REPLACE, values, 4)
        _XSync(self._dpy, 0)

    def atom_name(self, atom):
        names = {v: k for k, v in self._atoms.items()}
        if atom not in names:
            raw = _XGetAtomName(self._dpy, atom)
            if not raw:
                return None
            name = ctypes.string_at(raw).decode()
            _XFree(raw)
            self._atoms[name] = atom
            return name
        return names[atom]
