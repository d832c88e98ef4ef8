#!/usr/bin/env python3
"""Window figures for Ledgora against a bare WebKitGTK window, in one run under Xvfb.

    bench/window_startup.py [--program build/ledgora] [--automation-program build-e2e/ledgora]
                            [--runs 5] [--calls 500]

Peer: bench/bare_webview.c, a GTK 3 window at Ledgora's opening size with a
WebKitGTK 4.1 view that loads a one-line page (built here with gcc and
pkg-config).

- First paint: from just before the process is started to the first frame
  of its window that holds text. bench/paint_watch.c watches the X server
  (DAMAGE on the window, then reads its pixels), so both programs are timed
  by the same outside observer with no code of ours inside them.
- Memory: PSS summed over the program and all its descendants (the WebKit
  web and network processes) from /proc/PID/smaps_rollup, 3 s after the
  first paint with the window open and idle.
- Bridge round trip: calls per second from the page, one after another and
  all at once, to main.App.GetAppInfo through the bridge; the peer answers
  the same script message at once on its main thread. Needs the automation
  build (driven through WebKitWebDriver).

Medians over --runs runs, after one warm-up run each, with the two programs
taking turns. Figures only; nothing here passes or fails.
"""

import argparse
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
    p.add_argument("--idle", type=float, default=3.0, help="seconds idle before reading memory")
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
                  "--runs", str(args.runs), "--calls", str(args.calls), "--idle", str(args.idle)]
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
    def __init__(self, label, title, argv, stop):
        self.label, self.title, self.argv, self.stop = label, title, argv, stop


def measure_start(peer, helpers, idle, frames):
    argv = [helpers["paint_watch"], peer.title, "60000"]
    if frames:
        argv.append(os.path.join(frames, f"{peer.title}.ppm"))
    watch = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    if watch.stdout.readline().strip() != "ready":
        raise RuntimeError("paint_watch did not start")
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(peer.argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    marks = {}
    for line in watch.stdout:
        what, ns = line.split()
        marks[what] = (int(ns) - t0) / 1e6
    watch.wait()
    if "painted" not in marks:
        peer.stop(proc)
        raise RuntimeError(f"{peer.label}: no first paint seen")
    time.sleep(idle)
    pids = descendants(proc.pid)
    memory = pss_kib(pids) / 1024
    names = process_names(pids)
    peer.stop(proc)
    return marks["mapped"], marks["painted"], memory, names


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


def inner(args):
    report_to(args.report_fd)
    import harness

    helpers = compile_helpers(args.work)
    data_dir = os.path.join(args.work, "data")

    def quit_ledgora(proc):
        subprocess.run([args.program, "--data-dir", data_dir, "call", "main.App.Quit"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        proc.wait(30)

    def end_bare(proc):
        proc.send_signal(signal.SIGTERM)
        proc.wait(30)

    ledgora = Peer("ledgora", "Ledgora", [args.program, "--data-dir", data_dir], quit_ledgora)
    bare = Peer("bare WebKitGTK window", "bare-webview", [helpers["bare_webview"]], end_bare)

    print(f"ledgora: {args.program}")
    print(f"peer:    bench/bare_webview.c (GTK 3 + WebKitGTK 4.1, one-line page, 1280x800)")
    print(f"runs:    {args.runs} each after one warm-up, taking turns; Xvfb 1600x1000x24; {os.cpu_count()} cores")
    figures = {ledgora.label: [], bare.label: []}
    names = {}
    for i in range(args.runs + 1):
        order = (ledgora, bare) if i % 2 == 0 else (bare, ledgora)
        for peer in order:
            mapped, painted, memory, procs = measure_start(peer, helpers, args.idle, args.frames)
            names[peer.label] = procs
            if i > 0:
                figures[peer.label].append((mapped, painted, memory))

    def med(label, k):
        return statistics.median(f[k] for f in figures[label])

    print()
    print(f"{'':28}{'ledgora':>12}{'bare':>12}{'ratio':>8}")
    rows = [("window mapped (ms)", 0), ("first paint (ms)", 1), ("memory, PSS (MiB)", 2)]
    for title, k in rows:
        a, b = med(ledgora.label, k), med(bare.label, k)
        print(f"{title:28}{a:12.0f}{b:12.0f}{a / b:8.2f}")
    for label in (ledgora.label, bare.label):
        spread = ", ".join(f"{f[1]:.0f}" for f in figures[label])
        print(f"  first paint runs, {label}: {spread} ms")
    for label, procs in names.items():
        print(f"  PSS by process in the last run, {label} (MiB): {', '.join(procs)}")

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
