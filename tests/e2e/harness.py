"""Drives the real Ledgora window for end-to-end scenarios.

The runner (run.py) has already started Xvfb and a private session bus, and
pointed HOME and the XDG folders at a temporary directory. `Program` starts
the automation build of `ledgora` with its inspector server on a free
loopback port, attaches WebKitWebDriver to it, and offers what scenarios
need: the WebDriver session, bridge calls from the page, `ledgora call`
from a second process, the X window, screenshots and the log.
"""

import json
import os
import signal
import subprocess
import tempfile
import time

import webdriver
import x11

# Every Ledgora window carries this id, or one under it for a data folder
# other than the default.
APP_ID = "com.ledgora.Ledgora"


class Config:
    """Where things are; filled in by the runner."""

    program = None      # the automation build of ledgora
    out_dir = None      # screenshots and logs stay here
    work_dir = None     # temporary; data directories go here
    browser_log = None  # a file recording the URLs handed to the default browser


def wait_until(check, timeout=10.0, what="condition", interval=0.05):
    """Polls `check` until it returns something truthy; returns that."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = check()
        except Exception as e:  # a check may fail while things settle
            last = e
        else:
            if last:
                return last
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what} (last: {last!r})")
        time.sleep(interval)


def expect_equal(got, want, what):
    if got != want:
        raise AssertionError(f"{what}: got {got!r}, want {want!r}")


class CallResult:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def json(self):
        return json.loads(self.out)

    def __repr__(self):
        return f"CallResult(status={self.status}, out={self.out!r}, err={self.err!r})"


def run_ledgora(*args, timeout=30, cwd=None):
    """Runs `ledgora ARGS...` to completion (as a second launch when one runs
    on the same data folder)."""
    proc = subprocess.run([Config.program, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout, cwd=cwd)
    return CallResult(proc.returncode, proc.stdout, proc.stderr)


def caller(data_dir):
    """`call(path, *args)`: one operation through `ledgora call` on that data folder, which must succeed."""
    def call(path, *args):
        done = run_ledgora("--data-dir", data_dir, "call", path, *[json.dumps(a) for a in args])
        expect_equal(done.status, 0, f"{path} ({done.err})")
        return done.json() if done.out.strip() else None
    return call


def all_windows():
    """Every shown Ledgora window on the display, of any process, as
    (X window id, width, height)."""
    with x11.Display() as display:
        return display.viewable_app_windows(APP_ID)


def windows_of(pid):
    """The shown windows of one Ledgora process."""
    with x11.Display() as display:
        return display.viewable_app_windows(APP_ID, pid)


# Runs one bridge call from the page and reports {"value": ...} or {"error": text}.
_BRIDGE_SCRIPT = """
const [message, done] = arguments;
window.webkit.messageHandlers.bridge.postMessage(message).then(
  (reply) => done({value: reply === undefined ? null : reply}),
  (err) => done({error: err instanceof Error ? err.message : String(err)}));
"""


class BridgeReply:
    def __init__(self, raw):
        self.raw = raw  # the JSON text the bridge answered, or None
        self.error = None
        self.error_kind = None  # "notFound", "invalid", … beside the error text

    def json(self):
        return None if self.raw in (None, "") else json.loads(self.raw)


class Program:
    """One running Ledgora window under WebDriver.

        with Program() as p:
            p.session.title, p.bridge("main.App.GetAppInfo").json(), p.call(...)
    """

    def __init__(self, data_dir=None, name="ledgora", extra_args=(), cwd=None, launcher=None, env=None):
        self.name = name
        # A command that starts the program itself, given the program's
        # arguments; None starts the program directly.
        self.launcher = list(launcher) if launcher else None
        self.env = dict(env or {})
        self.cwd = cwd  # where file dialogs open first
        self.data_dir = data_dir or tempfile.mkdtemp(prefix=f"{name}-", dir=Config.work_dir)
        self.extra_args = list(extra_args)
        self.proc = None
        self.driver = None
        self.session = None
        self.exit_status = None
        self._display = None

    # Life

    def start(self, timeout=60):
        port = webdriver.free_port()
        target = f"127.0.0.1:{port}"
        env = dict(os.environ, WEBKIT_INSPECTOR_SERVER=target, **self.env)
        out_path = os.path.join(Config.out_dir, f"{self.name}.out.log")
        self._out = open(out_path, "ab")
        self.proc = subprocess.Popen(
            [*(self.launcher or [Config.program]), "--automation", "--data-dir", self.data_dir,
             *self.extra_args],
            stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._out, env=env, cwd=self.cwd)
        try:
            webdriver.wait_for_port(port, timeout, self.proc)
        except (RuntimeError, TimeoutError) as e:
            with open(out_path, encoding="utf-8", errors="replace") as f:
                tail = f.read()[-2000:]
            raise RuntimeError(f"ledgora did not start for automation: {e}\n{tail}") from None
        self.driver = webdriver.Driver(target=target,
                                       log_path=os.path.join(Config.out_dir, f"{self.name}.webdriver.log"))
        self.session = self.driver.new_session({"browserName": "Ledgora"}, timeout=timeout)
        self.session.set_timeouts(script=30000, page_load=30000)
        self._display = x11.Display()
        self.wait_for_page()
        return self

    def wait_for_page(self, timeout=20):
        """Waits until the page has loaded and rendered its first content."""
        wait_until(lambda: self.session.execute(
            "return document.readyState === 'complete' && location.href"),
            timeout, "the page to load")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=20):
        try:
            self.exit_status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"ledgora still running {timeout}s after it was asked to quit") from None
        return self.exit_status

    def stop(self):
        """Ends whatever is still running: quits through the bridge, then kills."""
        if self.session:
            self.session.delete()
            self.session = None
        if self.driver:
            self.driver.stop()
            self.driver = None
        if self.alive():
            run_ledgora("--data-dir", self.data_dir, "call", "main.App.Quit", timeout=15)
            try:
                self.exit_status = self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.send_signal(signal.SIGKILL)
                self.exit_status = self.proc.wait()
        if self._display:
            self._display.close()
            self._display = None
        if getattr(self, "_out", None):
            self._out.close()
            self._out = None

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()

    # Ways in

    def call(self, path, *args, timeout=30):
        """`ledgora --data-dir D call PATH ARG...`, each arg sent as JSON."""
        return run_ledgora("--data-dir", self.data_dir, "call", path,
                           *[json.dumps(a) for a in args], timeout=timeout)

    def post(self, message, timeout=30):
        """Posts any message to the page's bridge handler, as the page would."""
        reply = self.session.execute_async(_BRIDGE_SCRIPT, message, timeout=timeout)
        r = BridgeReply(reply.get("value"))
        failure = reply.get("error")
        if failure is not None:
            # A refusal arrives as {"kind": …, "message": …} in JSON text.
            parsed = json.loads(failure)
            r.error, r.error_kind = parsed["message"], parsed["kind"]
        return r

    def bridge(self, path, *args, timeout=30):
        """Calls one bridge operation from the page."""
        return self.post({"path": path, "args": list(args)}, timeout)

    # The window

    def windows(self):
        """The program's shown windows, as (X window id, width, height)."""
        return self._display.viewable_app_windows(APP_ID, self.proc.pid)

    def all_windows(self):
        """The program's windows, shown or hidden (not its tray icon)."""
        return self._display.app_windows(APP_ID, self.proc.pid)

    def window_title(self, xid):
        return self._display.title(xid)

    def press_close_button(self):
        shown = self.windows()
        if len(shown) != 1:
            raise AssertionError(f"expected one shown window to close, found {shown!r}")
        self._display.press_close_button(shown[0][0])

    def screenshot(self, name):
        """Saves the window as the X server shows it, as PNG in the output
        folder, after two animation frames so what was last changed has been
        painted; returns the path. (WebDriver's own snapshot can hang when the
        page paints without GL compositing.)"""
        self.session.execute_async(
            "const done = arguments[0];"
            "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        (xid, _, _), = self.windows()
        png = self._display.capture_png(xid)
        path = os.path.join(Config.out_dir, f"{name}.png")
        with open(path, "wb") as f:
            f.write(png)
        return path

    def log_text(self):
        path = os.path.join(self.data_dir, "logs", "ledgora.log")
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""


def browser_opened():
    """The URLs the desktop's default browser was asked to open so far."""
    try:
        with open(Config.browser_log, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.strip()]
    except FileNotFoundError:
        return []


def read_png(path, max_rows=None):
    """Decodes an 8-bit RGB or RGBA PNG into (width, height, bytes a pixel,
    rows); enough to look at screenshots. Pure Python is slow, so callers
    may stop after the first `max_rows` rows."""
    import struct
    import zlib

    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: unsupported PNG layout {header}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height if max_rows is None else min(height, max_rows)):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


# Mail

class MailServer:
    """The e-mail tests' SMTP servers on 127.0.0.1 (tests/email/smtp_server.py):
    real TLS with a throw-away CA, AUTH with the given login, every accepted
    message parsed into mail/NNNN.json.

        with MailServer("user", "secret") as mail:
            mail.ports["starttls"], mail.ca, mail.messages()
    """

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "email", "smtp_server.py")

    def __init__(self, user, password):
        self.user, self.password = user, password
        self.dir = tempfile.mkdtemp(prefix="smtp-", dir=Config.work_dir)
        self.proc = None
        self.ports = {}

    def __enter__(self):
        self.proc = subprocess.Popen(["/usr/bin/python3", self.SCRIPT, self.dir, self.user, self.password],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(Config.out_dir, "smtp.log"), "ab"))
        ports_file = os.path.join(self.dir, "ports.json")
        wait_until(lambda: os.path.exists(ports_file) or self.proc.poll() is not None, 30,
                   "the mail server to listen")
        if self.proc.poll() is not None:
            raise RuntimeError(f"the mail server stopped with status {self.proc.returncode} (see smtp.log)")
        with open(ports_file) as f:
            self.ports = json.load(f)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)

    @property
    def ca(self):
        return self.ports["ca"]

    def messages(self):
        folder = os.path.join(self.dir, "mail")
        found = []
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                found.append(json.load(f))
        return found


# Native dialogs, answered with the keyboard as a person would

def _xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


def _dialog(title):
    ids = _xdotool("search", "--onlyvisible", "--name", f"^{title}$").stdout.split()
    return ids[0] if ids else None


def _answer_dialog(title, keys, timeout):
    """Sends `keys` (a list of xdotool argument lists) to the dialog titled
    `title` until it closes; the first keys can arrive before it has the focus."""
    window = wait_until(lambda: _dialog(title), timeout, f"the dialog {title!r}")
    for _ in range(5):
        # No window manager here: give the dialog the keyboard focus directly.
        # Keys sent before it has the focus go elsewhere.
        _xdotool("windowfocus", "--sync", window)
        wait_until(lambda: _xdotool("getwindowfocus").stdout.strip() == window, 5, "the dialog to have the focus")
        time.sleep(0.3)
        for k in keys:
            _xdotool(*k)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if not _dialog(title):
                return
            time.sleep(0.1)
    shot = os.path.join(Config.out_dir, f"dialog-{title.replace(' ', '-')}-stuck.png")
    subprocess.run(["import", "-window", "root", shot], capture_output=True, timeout=20)
    raise AssertionError(f"the dialog {title!r} did not close (screen saved as {shot})")


def answer_save_dialog(title, name, timeout=20):
    """Types the file name `name` over the suggested one and presses Return;
    the file goes to the folder the dialog opened in (see Program's cwd).
    A bare name, since the chooser completes folder paths as they are typed."""
    _answer_dialog(title, [["key", "--clearmodifiers", "ctrl+a"], ["type", "--delay", "20", name],
                           ["key", "Return"]], timeout)


def answer_open_dialog(title, path, timeout=20):
    """Opens the file at the absolute `path`, typed into the location field
    (an open dialog starts on its recent files, not in a folder)."""
    _answer_dialog(title, [["key", "--clearmodifiers", "ctrl+l"], ["type", "--delay", "20", path],
                           ["key", "Return"]], timeout)
