"""The window: embedded page, bridge from the page, navigation, close, second
launch, screenshot and quit, on the real program under Xvfb."""

import json
import os
import socket
import subprocess
import threading
import tempfile
import time
from collections import Counter

from harness import (Config, Program, all_windows, browser_opened, expect_equal, read_png,
                     run_ledgora, wait_until, windows_of)

ORIGIN = "app://localhost/"


def data_dir_shown(program):
    return program.session.execute(
        "const e = document.querySelector('#app-info [data-field=dataDir]');"
        "return e ? e.textContent : null;")


def test_the_page_loads_from_the_embedded_files_and_shows_the_data_folder(program):
    expect_equal(program.session.title, "Ledgora", "page title")
    windows = program.windows()
    expect_equal(len(windows), 1, "shown windows")
    expect_equal(program.window_title(windows[0][0]), "Ledgora", "window title")
    assert program.session.url.startswith(ORIGIN), program.session.url
    shown = wait_until(lambda: data_dir_shown(program), 15, "the data folder on the page")
    expect_equal(shown, program.data_dir, "data folder shown")
    # Every script and style sheet came from our own origin.
    sources = program.session.execute(
        "return [...document.querySelectorAll('script[src], link[rel=stylesheet]')]"
        ".map(e => e.src || e.href);")
    assert sources, "the page has no scripts"
    outside = [s for s in sources if not s.startswith(ORIGIN)]
    assert not outside, f"loaded from elsewhere: {outside}"


def test_a_bridge_call_from_the_page_round_trips(program):
    reply = program.bridge("main.App.GetAppInfo")
    assert reply.error is None, reply.error
    info = reply.json()
    expect_equal(info["dataDir"], program.data_dir, "dataDir")
    # The same operation from a second process, forwarded to this instance.
    from_cli = program.call("main.App.GetAppInfo")
    expect_equal(from_cli.status, 0, f"ledgora call status ({from_cli.err})")
    expect_equal(info, from_cli.json(), "GetAppInfo from the page and from the command line")

    tail = program.bridge("main.App.ReadLogTail", 4096)
    assert tail.error is None, tail.error
    assert "ledgora starting" in tail.json(), tail.raw


def test_bad_bridge_arguments_from_the_page_give_the_error_text(program):
    cases = [
        ({"path": "main.App.ReadLogTail", "args": []},
         "invalid", "main.App.ReadLogTail: takes 1 argument, got 0"),
        ({"path": "main.App.GetAppInfo", "args": {"count": 1}},
         "invalid", "main.App.GetAppInfo: arguments must be a JSON list"),
        ({"path": "main.App.NoSuchThing", "args": []},
         "notFound", "unknown operation main.App.NoSuchThing"),
        ("main.App.GetAppInfo", "invalid", "bridge: expected {path, args}"),
    ]
    for message, kind, want in cases:
        reply = program.post(message)
        expect_equal((reply.error_kind, reply.error), (kind, want), f"error for {json.dumps(message)}")

    # A wrong type names the operation and the argument, with the same text
    # `ledgora call` gives for it.
    reply = program.post({"path": "main.App.ReadLogTail", "args": ["ten"]})
    assert reply.error and reply.error.startswith("main.App.ReadLogTail: argument 1: "), reply.error
    from_cli = program.call("main.App.ReadLogTail", "ten")
    expect_equal(from_cli.status, 1, "ledgora call status for a bad argument")
    expect_equal(from_cli.err, f"ledgora: {reply.error}\n", "ledgora call error text")

    # None of it hurt the program.
    assert program.alive(), "the program ended"
    expect_equal(program.bridge("main.App.GetAppInfo").json()["dataDir"], program.data_dir,
                 "dataDir after the bad calls")


def test_navigation_away_from_our_origin_is_refused(program):
    page = program.session.url
    program.session.execute("window.__samePage = true;")
    # Web links go to the default browser; anything else is only refused and logged.
    attempts = [
        ("location", "https://example.com/from-location", True),
        ("location", "http://localhost:8123/plain-http", True),
        ("location", "app://elsewhere/index.html", False),
        ("location", "about:blank", False),
        ("link", "https://example.com/from-a-link", True),
        ("link in a new window", "https://example.com/from-a-new-window-link", True),
        ("link in a new window", "app://elsewhere/new-window", False),
    ]
    for how, url, to_browser in attempts:
        if how == "location":
            program.session.execute("location.href = arguments[0];", url)
        else:
            program.session.execute(
                "const a = document.createElement('a');"
                "a.id = 'e2e-link'; a.href = arguments[0]; a.textContent = 'away';"
                "if (arguments[1]) a.target = '_blank';"
                "document.body.prepend(a);", url, how != "link")
            program.session.find("#e2e-link").click()
            program.session.execute("document.getElementById('e2e-link').remove();")
        if to_browser:
            wait_until(lambda: url in browser_opened(), 10, f"{url} to reach the default browser")
        else:
            wait_until(lambda: "refused to leave the interface" in program.log_text()
                       and url in program.log_text(), 10, f"{url} to be refused in the log")
        expect_equal(program.session.url, page, f"page after {how} to {url}")
        assert program.session.execute("return window.__samePage === true;"), \
            f"the page was replaced after {how} to {url}"
    expect_equal(len(program.session.window_handles()), 1, "windows after the attempts")
    expect_equal(sorted(browser_opened()),
                 sorted(url for _, url, to_browser in attempts if to_browser),
                 "links handed to the browser, once each")


def test_open_url_hands_web_links_in_any_case_to_the_default_browser(program):
    before = browser_opened()
    for refused in ("FTP://example.com/file", "mailto:someone@example.com"):
        reply = program.bridge("main.App.OpenURL", refused)
        expect_equal((reply.error, reply.json()), (None, None), f"OpenURL({refused!r})")
    opened = {"HTTPS://example.com/Capital-Scheme": "https://example.com/Capital-Scheme",
              "  Http://example.com/mixed?A=B  ": "http://example.com/mixed?A=B"}
    for sent in opened:
        reply = program.bridge("main.App.OpenURL", sent)
        expect_equal((reply.error, reply.json()), (None, None), f"OpenURL({sent!r})")
    wait_until(lambda: len(browser_opened()) >= len(before) + len(opened), 10,
               "the links to reach the default browser")
    expect_equal(sorted(browser_opened()[len(before):]), sorted(opened.values()),
                 "links the browser received")
    log = program.log_text()
    assert 'msg="refused to open a non-web URL" scheme=FTP' in log, log[-2000:]


def test_a_screenshot_shows_the_painted_page(program):
    wait_until(lambda: data_dir_shown(program), 15, "the page to render")
    path = program.screenshot("window")
    width, height, bpp, rows = read_png(path, max_rows=200)
    w, h = program.session.execute("return [window.innerWidth, window.innerHeight];")
    expect_equal((width, height), (w, h), "screenshot size")
    # Something is drawn at the top: not one flat colour.
    colours = Counter(row[i:i + 3] for row in rows for i in range(0, len(row), bpp))
    others = sum(colours.values()) - colours.most_common(1)[0][1]
    assert others > 200, f"the top of the screenshot looks blank ({others} pixels off the background)"


def test_the_close_button_hides_the_window_and_the_program_carries_on(program):
    expect_equal(len(program.windows()), 1, "shown windows before closing")
    program.press_close_button()
    wait_until(lambda: not program.windows(), 10, "the window to be hidden")
    expect_equal(len(program.all_windows()), 1, "windows that still exist")
    wait_until(lambda: program.session.execute("return document.visibilityState;") == "hidden",
               10, "the page to learn it is hidden")
    time.sleep(0.5)
    assert program.alive(), "closing the window ended the program"
    reply = program.bridge("main.App.GetAppInfo")
    assert reply.error is None, reply.error


def test_a_second_launch_shows_the_hidden_window_again(program):
    if program.windows():
        program.press_close_button()
        wait_until(lambda: not program.windows(), 10, "the window to be hidden")
    started = time.monotonic()
    second = run_ledgora("--data-dir", program.data_dir, timeout=20)
    expect_equal((second.status, second.out, second.err), (0, "", ""), "second launch")
    shown = wait_until(program.windows, 10, "the window to be shown again")
    expect_equal(len(shown), 1, "shown windows")
    expect_equal(len(program.all_windows()), 1, "windows after the second launch")
    wait_until(lambda: program.session.execute("return document.visibilityState;") == "visible",
               10, "the page to be visible")
    assert program.alive(), "the first instance ended"
    assert time.monotonic() - started < 15, "the second launch took too long to hand over"


def customer_names(result):
    assert result.status == 0, result
    return sorted(c["name"] for c in result.json() or [])


def test_a_launch_on_another_folder_keeps_to_that_folder(program):
    if not program.windows():
        run_ledgora("--data-dir", program.data_dir, timeout=20)
        wait_until(program.windows, 10, "the first window to be shown")
    before = customer_names(program.call("customers.Service.List", {}))
    work = Config.work_dir
    other = tempfile.mkdtemp(prefix="other-folder-", dir=work)
    relative = os.path.relpath(other, work)

    # A call on the other folder, spelled relative to where it is started,
    # runs there on its own while the window keeps running on the first.
    created = run_ledgora("--data-dir", relative, "call", "customers.Service.Create",
                          json.dumps({"name": "Only In The Other Books"}), cwd=work)
    expect_equal(created.status, 0, f"create on the other folder ({created.err})")
    assert os.path.exists(os.path.join(other, "ledgora.db")), "no database in the other folder"
    expect_equal(customer_names(run_ledgora("--data-dir", other, "call", "customers.Service.List", "{}")),
                 ["Only In The Other Books"], "customers in the other folder")
    expect_equal(customer_names(program.call("customers.Service.List", {})), before,
                 "customers in the first folder, through its window")
    from_page = program.bridge("customers.Service.List", {})
    assert from_page.error is None, from_page.error
    expect_equal(sorted(c["name"] for c in from_page.json() or []), before, "customers the window sees")

    # A plain launch on the other folder opens a window of its own ...
    out = open(os.path.join(Config.out_dir, "other-folder.out.log"), "ab")
    second = subprocess.Popen([Config.program, "--data-dir", relative], cwd=work,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    try:
        wait_until(lambda: windows_of(second.pid), 30, "a window on the other folder")
        expect_equal(len(all_windows()), 2, "shown Ledgora windows")
        expect_equal(len(program.windows()), 1, "windows of the first program")
        assert program.session.execute("return document.visibilityState;") == "visible"

        # ... while one more launch on the first folder only raises its window.
        again = run_ledgora("--data-dir", program.data_dir, timeout=20)
        expect_equal((again.status, again.out, again.err), (0, "", ""), "launch on the first folder")
        expect_equal(len(all_windows()), 2, "shown windows after the launch on the first folder")
        expect_equal(len(program.windows()), 1, "windows of the first program after it")

        # Each folder's calls reach its own window.
        info = run_ledgora("--data-dir", other, "call", "main.App.GetAppInfo").json()
        expect_equal(info["dataDir"], other, "data folder of the second window")
        quit_call = run_ledgora("--data-dir", other, "call", "main.App.Quit")
        expect_equal(quit_call.status, 0, f"quit the second window ({quit_call.err})")
        expect_equal(second.wait(20), 0, "exit status of the second window")
    finally:
        if second.poll() is None:
            second.kill()
            second.wait()
        out.close()
    assert program.alive(), "the first program ended"
    expect_equal(len(program.windows()), 1, "the first window after the second quit")


class SilentMailServer:
    """Accepts connections on loopback and never says a word, as a mail
    server that hangs would; counts the connections it holds."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(conn)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.listener.close()
        for conn in self.held:
            conn.close()


# Sends the messages without waiting; their outcomes land in window.__pending.
_SEND_WITHOUT_WAITING = """
const [messages, done] = arguments;
window.__pending = messages.map((m) => {
  const entry = {settled: null};
  window.webkit.messageHandlers.bridge.postMessage(m).then(
    () => { entry.settled = 'answered'; },
    (err) => { entry.settled = 'failed: ' + (err instanceof Error ? err.message : String(err)); });
  return entry;
});
done(true);
"""


def test_quick_calls_answer_while_four_sends_hang_on_the_mail_server(program):
    company = program.call("settings.Service.SaveCompany", {"name": "Waiting Works"})
    expect_equal(company.status, 0, f"save the company ({company.err})")
    customer = program.call("customers.Service.Create",
                            {"name": "Patient Customer", "email": "patient@example.test"})
    expect_equal(customer.status, 0, f"create the customer ({customer.err})")
    customer_id = customer.json()["id"]
    invoice = program.call("invoices.Service.Create", {
        "customerId": customer_id, "issueDate": "2026-01-05", "dueDate": "2026-01-20",
        "currencyCode": "USD", "status": "sent",
        "lines": [{"description": "Waiting", "quantity": "1", "unitPrice": "10"}]})
    expect_equal(invoice.status, 0, f"create the invoice ({invoice.err})")
    invoice_id = invoice.json()["invoice"]["id"]

    with SilentMailServer() as silent:
        saved = program.call("email.Service.SaveConfig", {
            "host": "127.0.0.1", "port": silent.port, "username": "", "password": "",
            "encryption": "none", "fromName": "Waiting Works", "fromEmail": "billing@waiting.test",
            "clearPassword": False})
        expect_equal(saved.status, 0, f"save the mail settings ({saved.err})")
        sends = [
            {"path": "email.Service.SendInvoice", "args": [{"invoiceId": invoice_id, "to": "a@example.test"}]},
            {"path": "email.Service.SendStatement", "args": [{
                "filter": {"customerId": customer_id, "fromDate": "2026-01-01", "toDate": "2026-01-31"},
                "to": "a@example.test"}]},
            {"path": "email.Service.TestSend", "args": []},
            {"path": "email.Service.TestSend", "args": []},
        ]
        program.session.execute_async(_SEND_WITHOUT_WAITING, sends)
        wait_until(lambda: len(silent.held) == 4, 30, "four sends to reach the silent server")

        listed = program.bridge("customers.Service.List", {})
        assert listed.error is None, listed.error
        expect_equal([c["name"] for c in listed.json()], ["Patient Customer"], "customers listed")
        info = program.bridge("main.App.GetAppInfo")
        expect_equal(info.json()["dataDir"], program.data_dir, "app info during the sends")
        expect_equal(program.session.execute("return window.__pending.map((e) => e.settled);"),
                     [None] * 4, "sends still waiting after the quick calls answered")
    # The server hangs up: every send ends, with an error.
    outcomes = wait_until(lambda: all(program.session.execute(
        "return window.__pending.map((e) => e.settled);")) and program.session.execute(
        "return window.__pending.map((e) => e.settled);"), 60, "the sends to end")
    assert all(o.startswith("failed: ") for o in outcomes), outcomes


def test_a_database_that_cannot_open_ends_the_windowed_launch_with_the_reason():
    # The window starts while the database opens; a database that cannot
    # open must still end the launch with status 1 and the reason.
    folder = tempfile.mkdtemp(prefix="a?b-", dir=Config.work_dir)
    launch = subprocess.Popen([Config.program, "--data-dir", folder], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        _, err = launch.communicate(timeout=30)
    finally:
        if launch.poll() is None:
            launch.kill()
    expect_equal(launch.returncode, 1, "exit status")
    assert "ledgora: open database: the data directory path contains a question mark" in err, err


def test_quit_from_the_command_line_ends_the_program_and_keeps_the_window_size():
    with Program(name="quit") as program:
        shown = wait_until(program.windows, 10, "the window")
        _, width, height = shown[0]
        state = os.path.join(program.data_dir, "window.json")
        assert not os.path.exists(state), "window.json before the first quit"
        quit_call = program.call("main.App.Quit")
        expect_equal((quit_call.status, quit_call.out, quit_call.err), (0, "", ""), "ledgora call main.App.Quit")
        expect_equal(program.wait_exit(20), 0, "exit status")
        with open(state, encoding="utf-8") as f:
            expect_equal(f.read(), f'{{\n  "width": {width},\n  "height": {height}\n}}', "window.json")
        expect_equal(oct(os.stat(state).st_mode & 0o777), oct(0o600), "window.json permissions")
