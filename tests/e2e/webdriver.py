"""A small W3C WebDriver client for WebKitWebDriver, on the standard library."""

import base64
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

# The W3C key under which an element reference travels.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__(f"{error}: {message}" if error else message)
        self.status = status
        self.error = error
        self.message = message


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout, proc=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            raise RuntimeError(f"process ended with status {proc.returncode} before listening on {port}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listened on 127.0.0.1:{port} within {timeout}s")


class Driver:
    """A running WebKitWebDriver on a free loopback port.

    With `target` ("127.0.0.1:PORT") the driver attaches to a program that
    is already running with its inspector server there, instead of
    launching one itself.
    """

    def __init__(self, binary="WebKitWebDriver", target=None, log_path=None, env=None):
        self.port = free_port()
        args = [binary, f"--port={self.port}"]
        if target:
            args.append(f"--target={target}")
        self._log = open(log_path, "ab") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=self._log, env=env, start_new_session=True)
        wait_for_port(self.port, 15, self.proc)
        self.url = f"http://127.0.0.1:{self.port}"

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            raw = e.read()
            try:
                value = json.loads(raw).get("value", {})
            except ValueError:
                value = {"message": raw.decode(errors="replace")}
            raise WebDriverError(e.code, value.get("error", ""), value.get("message", "")) from None
        return payload.get("value")

    def new_session(self, capabilities, timeout=60):
        value = self.request("POST", "/session",
                             {"capabilities": {"alwaysMatch": capabilities}}, timeout=timeout)
        return Session(self, value["sessionId"], value.get("capabilities", {}))

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        if self._log is not subprocess.DEVNULL:
            self._log.close()


class Session:
    def __init__(self, driver, session_id, capabilities):
        self.driver = driver
        self.id = session_id
        self.capabilities = capabilities

    def _req(self, method, path, body=None, timeout=60):
        return self.driver.request(method, f"/session/{self.id}{path}", body, timeout)

    # Timeouts, in milliseconds.
    def set_timeouts(self, script=None, page_load=None, implicit=None):
        body = {}
        if script is not None:
            body["script"] = script
        if page_load is not None:
            body["pageLoad"] = page_load
        if implicit is not None:
            body["implicit"] = implicit
        self._req("POST", "/timeouts", body)

    def navigate(self, url):
        self._req("POST", "/url", {"url": url})

    @property
    def url(self):
        return self._req("GET", "/url")

    @property
    def title(self):
        return self._req("GET", "/title")

    def execute(self, script, *args):
        return self._req("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=60):
        """Runs `script` with its arguments; the last argument it receives is
        the callback that ends it with a value."""
        return self._req("POST", "/execute/async", {"script": script, "args": list(args)},
                         timeout=timeout)

    def find(self, css):
        value = self._req("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, value[ELEMENT_KEY])

    def find_all(self, css):
        values = self._req("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, v[ELEMENT_KEY]) for v in values]

    def window_handles(self):
        return self._req("GET", "/window/handles")

    def window_rect(self):
        return self._req("GET", "/window/rect")

    def screenshot(self):
        """The page as PNG bytes."""
        return base64.b64decode(self._req("GET", "/screenshot"))

    def delete(self):
        try:
            self._req("DELETE", "", timeout=15)
        except (WebDriverError, OSError):
            pass


class Element:
    def __init__(self, session, element_id):
        self.session = session
        self.id = element_id

    def _req(self, method, path, body=None):
        return self.session._req(method, f"/element/{self.id}{path}", body)

    @property
    def text(self):
        return self._req("GET", "/text")

    def click(self):
        self._req("POST", "/click", {})

    def attribute(self, name):
        return self._req("GET", f"/attribute/{name}")
