"""The window on the interface served live by Vite's dev server, started
the way a developer starts it (`npm run dev` in frontend/)."""

import os
import shutil

from harness import Config, Program, browser_opened, expect_equal, run_ledgora, wait_until
import webdriver

FRONTEND = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "frontend"))


def dev_program(port):
    node = shutil.which("node")
    assert node, "node is not on PATH"
    return Program(name="dev-server", launcher=[node, os.path.join(FRONTEND, "scripts", "dev.mjs")],
                   env={"LEDGORA_PROGRAM": Config.program, "LEDGORA_DEV_PORT": str(port)})


def test_the_window_shows_the_dev_servers_page_with_the_bridge_and_its_live_reload_socket():
    with dev_program(webdriver.free_port()) as program:
        # Vite may pick the next port when this one was taken meanwhile.
        page = program.session.url
        assert page.startswith("http://127.0.0.1:"), page
        origin = page[:page.index("/", len("http://")) + 1]
        scripts = program.session.execute(
            "return [...document.querySelectorAll('script[src]')].map(e => e.src);")
        assert origin + "@vite/client" in scripts, f"not Vite's page: {scripts}"

        # The page's own screen asked the bridge and shows the answer.
        shown = wait_until(lambda: program.session.execute(
            "const e = document.querySelector('#app-info [data-field=dataDir]');"
            "return e ? e.textContent : null;"), 60, "the data folder on the dev server's page")
        expect_equal(shown, program.data_dir, "data folder shown")
        reply = wait_until(lambda: program.bridge("main.App.GetAppInfo"), 20, "a bridge reply")
        assert reply.error is None, reply.error
        expect_equal(reply.json()["dataDir"], program.data_dir, "dataDir from the bridge")

        # The socket Vite pushes edits over opens from the page, as its own
        # client opens it (with the token the server wrote into the client).
        greeting = program.session.execute_async(
            "const [origin, done] = arguments;"
            "fetch(origin + '@vite/client').then((r) => r.text()).then((client) => {"
            "  const token = client.match(/const wsToken = \"([^\"]*)\"/);"
            "  if (!token) return done('no token in the client');"
            "  const url = origin.replace('http:', 'ws:') + '?token=' + token[1];"
            "  const ws = new WebSocket(url, 'vite-hmr');"
            "  ws.onmessage = (m) => { ws.close(); done(JSON.parse(m.data).type); };"
            "  ws.onerror = () => done('error');"
            "}, (err) => done(String(err)));",
            origin)
        expect_equal(greeting, "connected", "the dev server's live-reload socket")

        # Only the dev server's origin is let in beside our own: another port
        # on the same host is a web link for the browser.
        program.session.execute("window.__samePage = true;")
        elsewhere = f"http://127.0.0.1:{webdriver.free_port()}/other"
        with open(Config.browser_log, "a+", encoding="utf-8") as log:
            log.seek(0)
            handed_before = log.read()
        program.session.execute("location.href = arguments[0];", elsewhere)
        wait_until(lambda: elsewhere in browser_opened(), 10, f"{elsewhere} to reach the browser")
        # Other scenarios check every link the browser was handed; this one is not theirs.
        with open(Config.browser_log, "w", encoding="utf-8") as log:
            log.write(handed_before)
        expect_equal(program.session.url, page, "page after leaving for another port")
        assert program.session.execute("return window.__samePage === true;"), "the page was replaced"
        assert "interface served by the dev server" in program.log_text()

        # A second launch on the folder cannot switch the running window over.
        again = run_ledgora("--data-dir", program.data_dir, "--dev-server", "http://localhost:1/")
        expect_equal(again.status, 0, f"second launch status ({again.err})")
        assert "keeps its interface; quit it to load http://localhost:1" in again.err, again.err
        expect_equal(program.session.url, page, "page after the second launch")
