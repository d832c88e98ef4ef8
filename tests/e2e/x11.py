"""What the X server knows about the program's windows, through libX11.

WebDriver sees the page, not the toolkit window around it; whether that
window is mapped, and the close button, belong to the X server. With no
window manager under Xvfb, pressing the close button is what a window
manager would do: send WM_DELETE_WINDOW to the window.
"""

import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

IS_UNMAPPED, IS_UNVIEWABLE, IS_VIEWABLE = 0, 1, 2
_CLIENT_MESSAGE = 33


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_WindowAttributes)]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_Z_PIXMAP = 2


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


def _png(width, height, rows):
    """A PNG of 8-bit RGB rows."""
    import struct
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

# Windows come and go while we look (a program quitting, a second one
# starting): Xlib's default handler would end the whole runner on the
# BadWindow that follows. Every caller already reads the failed status.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
_x11.XSetErrorHandler(_ignore_errors)


class Display:
    def __init__(self):
        self._d = _x11.XOpenDisplay(None)
        if not self._d:
            raise RuntimeError("cannot open the X display (is DISPLAY set?)")

    def close(self):
        if self._d:
            _x11.XCloseDisplay(self._d)
            self._d = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def title(self, w):
        raw = ctypes.c_char_p()
        if not _x11.XFetchName(self._d, w, ctypes.byref(raw)) or not raw.value:
            return None
        name = raw.value.decode("latin-1")
        _x11.XFree(raw)
        return name

    def _property(self, w, name, length, read):
        """`read(format, count, data)` of a window property, or None."""
        atom = _x11.XInternAtom(self._d, name.encode(), 1)
        if not atom:
            return None
        kind, fmt = Atom(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if _x11.XGetWindowProperty(self._d, w, atom, 0, length, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                   ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        if not data.value:
            return None
        value = read(fmt.value, count.value, data.value)
        _x11.XFree(data)
        return value

    def text_property(self, w, name):
        """An 8-bit text property of a window, or None."""
        return self._property(w, name, 1024, lambda fmt, count, data:
                              ctypes.string_at(data, count).decode("utf-8", "replace") if fmt == 8 else None)

    def cardinal_property(self, w, name):
        """The first 32-bit number of a window property, or None."""
        # Xlib hands 32-bit items back as longs.
        return self._property(w, name, 1, lambda fmt, count, data:
                              ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if fmt == 32 and count else None)

    def app_windows(self, app_id, pid=None):
        """The GTK application windows of the application `app_id` and the
        ids under it ("app_id.xxx"), not its tray icon or other helper
        windows, mapped or not; only those of process `pid` when given."""
        out = []
        for w in self._children():
            found = self.text_property(w, "_GTK_APPLICATION_ID")
            if found != app_id and not (found or "").startswith(app_id + "."):
                continue
            if pid is not None and self.cardinal_property(w, "_NET_WM_PID") != pid:
                continue
            out.append(w)
        return out

    def viewable_app_windows(self, app_id, pid=None):
        """The mapped application windows of `app_id`, as (window, width, height)."""
        out = []
        for w in self.app_windows(app_id, pid):
            a = self.attributes(w)
            if a and a.map_state == IS_VIEWABLE:
                out.append((w, a.width, a.height))
        return out

    def _children(self):
        _x11.XSync(self._d, 0)
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self._d, _x11.XDefaultRootWindow(self._d), ctypes.byref(root),
                               ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return windows

    def attributes(self, w):
        attrs = _WindowAttributes()
        if not _x11.XGetWindowAttributes(self._d, w, ctypes.byref(attrs)):
            return None
        return attrs

    def capture_png(self, w):
        """What the window shows on screen, as PNG bytes (24-bit visuals)."""
        a = self.attributes(w)
        if not a:
            raise RuntimeError(f"window {w:#x} is gone")
        _x11.XSync(self._d, 0)
        ptr = _x11.XGetImage(self._d, w, 0, 0, a.width, a.height, ~0 & 0xFFFFFFFFFFFFFFFF, _Z_PIXMAP)
        if not ptr:
            raise RuntimeError(f"XGetImage failed for window {w:#x}")
        image = _Image.from_address(ptr)
        try:
            if image.bits_per_pixel != 32 or image.byte_order != 0:
                raise RuntimeError(f"unexpected pixel layout: {image.bits_per_pixel} bits, order {image.byte_order}")
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        finally:
            _x11.XFree(ctypes.c_void_p(image.data))
            _x11.XFree(ctypes.c_void_p(ptr))
        rows = []
        for y in range(a.height):
            line = data[y * image.bytes_per_line: y * image.bytes_per_line + 4 * a.width]
            rgb = bytearray(3 * a.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(rgb))
        return _png(a.width, a.height, rows)

    def press_close_button(self, w):
        """Asks the window to close, as a window manager's close button does."""
        protocols = _x11.XInternAtom(self._d, b"WM_PROTOCOLS", 0)
        delete = _x11.XInternAtom(self._d, b"WM_DELETE_WINDOW", 0)
        ev = _Event()
        ev.client.type = _CLIENT_MESSAGE
        ev.client.window = w
        ev.client.message_type = protocols
        ev.client.format = 32
        ev.client.data[0] = delete
        ev.client.data[1] = 0  # CurrentTime
        if not _x11.XSendEvent(self._d, w, 0, 0, ctypes.byref(ev)):
            raise RuntimeError("XSendEvent failed")
        _x11.XFlush(self._d)
