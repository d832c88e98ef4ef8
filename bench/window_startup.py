#!/usr/bin/env python3
"""Window figures for Ledgora against a bare WebKitGTK window, in one run under Xvfb.

    bench/window_startup.py [--program build/ledgora] [--automation-program build-e2e/ledgora]
                            [--runs 5] [--calls 500] [--invoices 10000] [--skip-bridge]

Peer: bench/bare_webview.c, a GTK 3 window at Ledgora's opening size with a
WebKitGTK 4.1 view that loads a one-line page (built here with gcc and
pkg-config).

Ledgora is started on two folders: a fresh one every run (no database yet:
the setup screen with its form), and one holding --invoices invoices over
200 customers (the opening screen, the customer list, with its rows).

- First frame with text: from just before the process is started to the
  first frame of its window that holds text. bench/paint_watch.c watches
  the X server (DAMAGE on the window, then reads its pixels), so both
  programs are timed by the same outside observer with no code of ours
  inside them. Ledgora draws nothing until its opening screen is in, so
  this is normally also its complete screen.
- Screen complete: the frame from which the window stays as it ends up
  (the watcher waits until nothing has changed for --quiet ms), so the
  rows or the form and the web fonts are in. Its ratio is to the bare
  window's first paint. --frames keeps both frames of each program to look
  at.
- Memory: PSS summed over the program and all its descendants (the WebKit
  web and network processes) from /proc/PID/smaps_rollup, --idle seconds
  after the screen is complete, with the window open and idle.
- Bridge round trip: calls per second from the page, one after another and
  all at once, to main.App.GetAppInfo through the bridge; the peer answers
  the same script message at once on its main thread. Needs the automation
  build (driven through WebKitWebDriver).

Medians over --runs runs, after one warm-up run each, the programs taking
turns. The load average is printed: the machine may be shared. Figures
only; nothing here passes or fails.
"""

import argparse
import importlib.util
import os
import signal
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True

from desktop_session import missing_tools, report_to, run_inside  # noqa: E402


def parse_args():
    default_program = os.path.join(ROOT, "build", "ledgora")
    automation = os.path.join(ROOT, "build-e2e", "ledgora")
    if not os.path.exists(default_program):
        default_program = automation
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", default=default_program, help="ledgora for first paint and memory")
    p.add_argument("--automation-program", default=automation,
                   help="ledgora built with -DLEDGORA_AUTOMATION=ON, for the bridge figures")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--calls", type=int, default=500)
    p.add_argument("--invoices", type=int, default=10000, help="invoices in the folder opened with data")
    p.add_argument("--quiet", type=int, default=2500,
                   help="ms without change after which a screen counts as complete")
    p.add_argument("--idle", type=float, default=3.0,
                   help="seconds idle after the screen is complete before reading memory")
    p.add_argument("--skip-bridge", action="store_true", help="leave out the bridge round trips")
    p.add_argument("--frames", help="save the frame taken as each program's first paint here (PPM)")
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    p.add_argument("--report-fd", type=int, help=argparse.SUPPRESS)
    return p.parse_args()


def compile_helpers(work):
    out = {}
    for name, pkgs in (("bare_webview", "gtk+-3.0 webkit2gtk-4.1"), ("paint_watch", "x11 xdamage")):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", *pkgs.split()], check=True,
                               capture_output=True, text=True).stdout.split()
        exe = os.path.join(work, name)
        subprocess.run(["gcc", "-O2", "-o", exe, os.path.join(ROOT, "bench", f"{name}.c"), *flags],
                       check=True)
        out[name] = exe
    return out


def outer(args):
    if missing_tools(("xvfb-run", "dbus-run-session", "gcc", "pkg-config")):
        return 2
    inner_args = ["--program", os.path.abspath(args.program),
                  "--automation-program", os.path.abspath(args.automation_program),
                  "--runs", str(args.runs), "--calls", str(args.calls), "--idle", str(args.idle),
                  "--invoices", str(args.invoices), "--quiet", str(args.quiet)]
    if args.skip_bridge:
        inner_args.append("--skip-bridge")
    if args.frames:
        os.makedirs(args.frames, exist_ok=True)
        inner_args += ["--frames", os.path.abspath(args.frames)]
    return run_inside(__file__, "window", inner_args)


# Inside Xvfb and the session bus.

def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def process_names(pids):
    names = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as f:
                names.append(f"{f.read().strip()} {pss_kib([pid]) / 1024:.0f}")
        except OSError:
            pass
    return names


class Peer:
    """A program to start; `argv` may be a function, called afresh for each run."""

    def __init__(self, label, title, argv, stop, tag=None):
        self.label, self.title, self.stop = label, title, stop
        self.tag = tag or title
        self._argv = argv

    def argv(self):
        return self._argv() if callable(self._argv) else self._argv


def watch(peer, helpers, idle, frames, quiet_ms=0):
    """Starts the program under paint_watch; its marks in ms from launch, the
    PSS after `idle` seconds more, and PSS by process."""
    argv = [helpers["paint_watch"], peer.title, "60000"]
    first = os.path.join(frames, f"{peer.tag}.first.ppm") if frames else "-"
    settled = os.path.join(frames, f"{peer.tag}.settled.ppm") if frames else "-"
    argv += [first, str(quiet_ms), settled] if quiet_ms else ([first] if frames else [])
    watcher = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    if watcher.stdout.readline().strip() != "ready":
        raise RuntimeError("paint_watch did not start")
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(peer.argv(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    marks = {}
    for line in watcher.stdout:
        what, ns = line.split()
        marks[what] = (int(ns) - t0) / 1e6
    watcher.wait()
    if "painted" not in marks:
        peer.stop(proc)
        raise RuntimeError(f"{peer.label}: no first paint seen")
    time.sleep(idle)
    pids = descendants(proc.pid)
    marks["memory"] = pss_kib(pids) / 1024
    names = process_names(pids)
    peer.stop(proc)
    return marks, names


def measure_start(peer, helpers, idle, frames):
    marks, names = watch(peer, helpers, idle, frames)
    return marks["mapped"], marks["painted"], marks["memory"], names


_ROUND_TRIPS = """
const [n, path, together, done] = arguments;
const bridge = window.webkit.messageHandlers.bridge;
const message = {path, args: []};
(async () => {
  for (let i = 0; i < 50; i++) await bridge.postMessage(message);
  const t0 = performance.now();
  if (together) await Promise.all(Array.from({length: n}, () => bridge.postMessage(message)));
  else for (let i = 0; i < n; i++) await bridge.postMessage(message);
  done(performance.now() - t0);
})().catch((e) => done(String(e)));
"""


def round_trips(session, calls, runs):
    out = {}
    for together in (False, True):
        times = []
        for _ in range(runs):
            ms = session.execute_async(_ROUND_TRIPS, calls, "main.App.GetAppInfo", together, timeout=120)
            if not isinstance(ms, (int, float)):
                raise RuntimeError(f"round trips failed: {ms}")
            times.append(ms)
        out[together] = calls / (statistics.median(times) / 1000)
    return out


def bare_session(helpers, work):
    import webdriver

    port = webdriver.free_port()
    env = dict(os.environ, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{port}")
    proc = subprocess.Popen([helpers["bare_webview"], "--automation"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    webdriver.wait_for_port(port, 30, proc)
    driver = webdriver.Driver(target=f"127.0.0.1:{port}", log_path=os.path.join(work, "bare.webdriver.log"))
    session = driver.new_session({"browserName": "bare-webview"})
    return proc, driver, session


def sibling(name):
    found = importlib.util.spec_from_file_location(name, os.path.join(ROOT, "bench", f"{name}.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def inner(args):
    report_to(args.report_fd)
    import harness

    helpers = compile_helpers(args.work)
    books = os.path.join(args.work, "books")
    sibling("invoice_list").fill(args.program, books, args.invoices)
    fresh = iter(range(1_000_000))
    data_dirs = {}

    def ledgora(tag, folder):
        def argv():
            data_dirs[tag] = folder()
            return [args.program, "--data-dir", data_dirs[tag]]

        def stop(proc):
            subprocess.run([args.program, "--data-dir", data_dirs[tag], "call", "main.App.Quit"],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            proc.wait(30)

        return Peer(f"ledgora, {tag}", "Ledgora", argv, stop, tag=f"ledgora-{tag}")

    def end_bare(proc):
        proc.send_signal(signal.SIGTERM)
        proc.wait(30)

    # A fresh folder every run: no database, no web data, the setup screen.
    setup = ledgora("setup", lambda: os.path.join(args.work, f"fresh-{next(fresh)}"))
    books_peer = ledgora("books", lambda: books)
    bare = Peer("bare WebKitGTK window", "bare-webview", [helpers["bare_webview"]], end_bare)
    peers = (setup, books_peer, bare)

    print(f"ledgora: {args.program}")
    print(f"peer:    bench/bare_webview.c (GTK 3 + WebKitGTK 4.1, one-line page, 1280x800)")
    print(f"screens: the setup screen on a fresh folder; the opening screen (the customer list) "
          f"on a folder of {args.invoices} invoices over 200 customers")
    print(f"runs:    {args.runs} each after one warm-up, taking turns; Xvfb 1600x1000x24; "
          f"{os.cpu_count()} cores; load average before {os.getloadavg()[0]:.2f}")
    figures = {p.label: [] for p in peers}
    names = {}
    for i in range(args.runs + 1):
        for peer in peers[i % 3:] + peers[:i % 3]:
            marks, procs = watch(peer, helpers, args.idle, args.frames, args.quiet)
            names[peer.label] = procs
            if i > 0:
                figures[peer.label].append(marks)
    print(f"         load average after {os.getloadavg()[0]:.2f}")

    def med(peer, k):
        return statistics.median(f[k] for f in figures[peer.label])

    base = med(bare, "painted")
    print()
    print(f"{'(medians; ratio to the bare window)':44}{'ledgora':>10}{'bare':>10}{'ratio':>8}")
    rows = [("window mapped (ms)", "mapped", "mapped"),
            ("first frame with text (ms)", "painted", "painted"),
            ("screen complete (ms) / bare first paint", "settled", "painted"),
            ("memory with the screen open, PSS (MiB)", "memory", "memory")]
    for peer in (setup, books_peer):
        print(f"{peer.label}:")
        for title, k, theirs in rows:
            a, b = med(peer, k), med(bare, theirs)
            print(f"  {title:42}{a:10.0f}{b:10.0f}{a / b:8.2f}")
    print(f"  bare window: first paint {base:.0f} ms, settled {med(bare, 'settled'):.0f} ms")
    for peer in peers:
        spread = ", ".join(f"{f['painted']:.0f}/{f['settled']:.0f}" for f in figures[peer.label])
        print(f"  first text/complete runs, {peer.label}: {spread} ms")
    for label, procs in names.items():
        print(f"  PSS by process in the last run, {label} (MiB): {', '.join(procs)}")
    if args.skip_bridge:
        return 0

    # Bridge round trips, both driven by WebKitWebDriver.
    if not os.access(args.automation_program, os.X_OK):
        print(f"\nbridge round trips: skipped (no automation build at {args.automation_program})")
        return 0
    harness.Config.program = args.automation_program
    harness.Config.out_dir = args.work
    harness.Config.work_dir = args.work
    with harness.Program(name="bench") as program:
        ours = round_trips(program.session, args.calls, args.runs)
    proc, driver, session = bare_session(helpers, args.work)
    try:
        theirs = round_trips(session, args.calls, args.runs)
    finally:
        session.delete()
        driver.stop()
        end_bare(proc)
    print(f"\nbridge round trips from the page, {args.calls} calls of main.App.GetAppInfo "
          f"(peer: a reply handler that answers at once)")
    print(f"{'':28}{'ledgora':>12}{'bare':>12}{'ratio':>8}")
    for together, title in ((False, "one after another (/s)"), (True, "all at once (/s)")):
        a, b = ours[together], theirs[together]
        print(f"{title:28}{a:12.0f}{b:12.0f}{a / b:8.2f}")
        print(f"  {'per call (us)':26}{1e6 / a:12.1f}{1e6 / b:12.1f}{b / a:8.2f}")
    return 0


def main():
    args = parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
