"""What scenarios do on the page: find fields by their labels, type, choose,
press buttons, wait for screens and texts."""

import json
import os
import tempfile

from harness import Config, expect_equal, wait_until

SETUP_HEADING = "Welcome to Ledgora"
ENTER = "\ue007"  # the WebDriver key code; a plain line feed types nothing
NAME_REQUIRED = "Your business name appears on every invoice. Add it, or skip setup for now."


def fresh_data_dir(name, size=None):
    """A new data directory; with a size, the window opens at that size."""
    path = tempfile.mkdtemp(prefix=f"{name}-", dir=Config.work_dir)
    if size:
        with open(os.path.join(path, "window.json"), "w", encoding="utf-8") as f:
            f.write(json.dumps({"width": size[0], "height": size[1]}, indent=2))
        os.chmod(os.path.join(path, "window.json"), 0o600)
    return path


def text_on_page(program, text):
    return program.session.execute("return document.body.innerText.includes(arguments[0]);", text)


def wait_for_setup(program):
    wait_until(lambda: program.session.execute(
        "const h = document.querySelector('h1'); return h && h.textContent;") == SETUP_HEADING,
        20, "the setup screen")
    # The data folder line arrives with its own read; wait so screenshots are whole.
    wait_until(lambda: program.session.execute(
        "return !!document.querySelector('#app-info [data-field=dataDir]');"), 15, "the data folder line")


def wait_for_frame(program):
    wait_until(lambda: program.session.execute(
        "return !!document.querySelector('nav[aria-label=Main] a[aria-current=page]');"),
        20, "the frame with its sidebar")


def field(program, label, timeout=0):
    """The control whose label reads exactly `label`, waiting up to `timeout` seconds for it."""
    find = lambda: program.session.execute(  # noqa: E731
        "const l = [...document.querySelectorAll('label')].find(l => l.textContent === arguments[0]);"
        "return l ? l.htmlFor : null;", label)
    control_id = find() or (timeout and wait_until(find, timeout, f"a field labelled {label!r}"))
    assert control_id, f"no field labelled {label!r}"
    return program.session.find(f"[id='{control_id}']")


def type_into(program, label, text, clear=False):
    element = field(program, label)
    if clear:
        element._req("POST", "/clear", {})
    element._req("POST", "/value", {"text": text})


def choose(program, label, value):
    """Picks an option and tells the page, as a change from the keyboard would.
    Waits for the option first: choices often arrive with a read of their own."""
    wait_until(lambda: program.session.execute(
        "const l = [...document.querySelectorAll('label')].find(l => l.textContent === arguments[0]);"
        "const s = l && document.getElementById(l.htmlFor);"
        "return !!s && [...s.options].some(o => o.value === arguments[1]);", label, value),
        10, f"the choice {value!r} in {label!r}")
    chosen = program.session.execute(
        "const l = [...document.querySelectorAll('label')].find(l => l.textContent === arguments[0]);"
        "const s = document.getElementById(l.htmlFor); s.value = arguments[1];"
        "s.dispatchEvent(new Event('change', {bubbles: true}));"
        "return s.value;", label, value)
    expect_equal(chosen, value, f"{label} chosen")


def button(program, name, within=None):
    """The button whose text or accessible name is `name`, optionally inside the
    element matching the CSS selector `within` (a dialog, say)."""
    found = program.session.execute(
        "const root = arguments[1] ? document.querySelector(arguments[1]) : document;"
        "if (!root) return null;"
        "const b = [...root.querySelectorAll('button, a')].find(b =>"
        "  (b.innerText || '').trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0]);"
        "if (!b) return null;"
        # Centred, as a person would scroll to it: at an edge the sticky bars cover it.
        "b.scrollIntoView({block: 'center'});"
        "b.setAttribute('data-e2e-pick', String(Date.now())); return b.getAttribute('data-e2e-pick');",
        name, within)
    assert found, f"no button {name!r}" + (f" in {within}" if within else "")
    return program.session.find(f"[data-e2e-pick='{found}']")


def record_bridge_calls(program):
    """Counts the page's own bridge calls. `messageHandlers.bridge` hands out
    a fresh object on each read and `window.webkit` cannot be replaced, so
    the count sits on the handler's prototype."""
    program.session.execute(
        "const proto = Object.getPrototypeOf(window.webkit.messageHandlers.bridge);"
        "const post = proto.postMessage;"
        "window.__bridgeCalls = [];"
        "proto.postMessage = function (m) { window.__bridgeCalls.push(m && m.path); return post.call(this, m); };")
    program.session.execute("window.webkit.messageHandlers.bridge.postMessage({path: 'e2e.Probe', args: []})"
                            ".catch(() => undefined);")
    assert program.session.execute("return window.__bridgeCalls;") == ["e2e.Probe"], \
        "could not count the page's bridge calls"
    program.session.execute("window.__bridgeCalls = [];")
    return lambda: program.session.execute("return window.__bridgeCalls;")
