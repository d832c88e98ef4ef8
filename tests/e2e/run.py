#!/usr/bin/env python3
"""Runs the end-to-end scenarios (tests/e2e/test_*.py) against the real window.

    run.py --program build-e2e/ledgora --out build-e2e/tests/e2e [--timeout 600] [-k TEXT] [FILE...]

The program must be built with -DLEDGORA_AUTOMATION=ON. This starts a
private X server (xvfb-run -a) and session bus (dbus-run-session) with a
temporary HOME and XDG folders, then runs every scenario function in each
file in order. A scenario that takes a parameter named `program` shares one
running window with the file's other such scenarios; one with no parameters
starts its own `harness.Program` when it needs one.
"""

import argparse
import importlib.util
import inspect
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--out", required=True, help="folder for screenshots and logs")
    p.add_argument("--timeout", type=int, default=600, help="hard limit for the whole run, in seconds")
    p.add_argument("--test-timeout", type=int, default=120, help="limit for one scenario, in seconds")
    p.add_argument("-k", dest="match", default="", help="run only scenarios whose name contains this")
    p.add_argument("--keep", action="store_true", help="keep the temporary folder")
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    p.add_argument("--report-fd", type=int, help=argparse.SUPPRESS)
    p.add_argument("files", nargs="*")
    return p.parse_args()


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def prepare_home(work):
    """A fresh user: HOME and XDG folders under `work`, and a stand-in for
    the default web browser that only records what it was asked to open."""
    env = dict(os.environ)
    for key in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY",
                "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "WEBKIT_INSPECTOR_SERVER"):
        env.pop(key, None)
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"),
               XDG_RUNTIME_DIR=runtime, GDK_BACKEND="x11", NO_AT_BRIDGE="1", LANG="C.UTF-8")
    for d in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"], env["XDG_STATE_HOME"]):
        os.makedirs(d, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.chmod(runtime, 0o700)

    browser_log = os.path.join(work, "browser-opened.txt")
    recorder = os.path.join(work, "bin", "test-browser")
    write(recorder, f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{browser_log}'\n", 0o755)
    write(os.path.join(env["XDG_DATA_HOME"], "applications", "ledgora-test-browser.desktop"),
          "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\n"
          f"Exec={recorder} %u\n"
          "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    write(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"),
          "[Default Applications]\n"
          "x-scheme-handler/http=ledgora-test-browser.desktop\n"
          "x-scheme-handler/https=ledgora-test-browser.desktop\n")
    return env


def outer(args):
    for tool in ("xvfb-run", "dbus-run-session", "WebKitWebDriver", "timeout", "xdotool", "gnome-keyring-daemon"):
        if not shutil.which(tool):
            print(f"e2e: {tool} is not installed (run scripts/setup.sh --tests)", file=sys.stderr)
            return 2
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        print(f"e2e: no program at {program}", file=sys.stderr)
        return 2
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="ledgora-e2e-")
    env = prepare_home(work)
    cmd = ["timeout", "-k", "10", str(args.timeout),
           "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -nolisten tcp",
           "dbus-run-session", "--",
           sys.executable, os.path.abspath(__file__), "--inner", "--work", work,
           "--program", program, "--out", out, "--test-timeout", str(args.test_timeout)]
    if args.match:
        cmd += ["-k", args.match]
    session_log = open(os.path.join(out, "session.log"), "wb")
    report = os.dup(sys.stdout.fileno())
    cmd += ["--report-fd", str(report)] + [os.path.abspath(f) for f in args.files]
    try:
        # The X server, the bus and the services it starts chatter on standard
        # output and error: that goes to the session log, and the results come
        # back on a descriptor of their own.
        sys.stdout.flush()
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL,
                                stdout=session_log, stderr=session_log, pass_fds=(report,),
                                start_new_session=True)

        def forward(signum, frame):
            # Stopping us stops the whole session (X server, bus, programs).
            os.killpg(proc.pid, signal.SIGTERM)

        signal.signal(signal.SIGTERM, forward)
        signal.signal(signal.SIGINT, forward)
        status = proc.wait()
    finally:
        os.close(report)
        session_log.close()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if status == 124:
        print(f"e2e: the run took longer than {args.timeout}s and was stopped")
        print("0 passed, 1 failed")
    return status


class ScenarioTimeout(Exception):
    pass


def on_alarm(signum, frame):
    raise ScenarioTimeout("the scenario took too long")


def on_term(signum, frame):
    # Unwinds through the `finally` blocks, so a stopped run still ends its programs.
    raise KeyboardInterrupt("stopped")


def load(path):
    name = os.path.splitext(os.path.basename(path))[0]
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def scenarios(module):
    for name, fn in vars(module).items():
        if name.startswith("test_") and inspect.isfunction(fn) and fn.__module__ == module.__name__:
            yield name, fn


def unlock_keyring():
    """A fresh keyring on the private bus, unlocked, so secrets the program
    stores (the SMTP password) go to the real secret service."""
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                   input=b"keyring-password-for-tests", stdout=subprocess.DEVNULL, check=True, timeout=30)


def inner(args):
    if args.report_fd is not None:
        sys.stdout = os.fdopen(args.report_fd, "w", buffering=1, closefd=False)
    unlock_keyring()
    sys.path.insert(0, HERE)
    import harness

    harness.Config.program = args.program
    harness.Config.out_dir = args.out
    harness.Config.work_dir = args.work
    harness.Config.browser_log = os.path.join(args.work, "browser-opened.txt")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)

    files = args.files or sorted(
        os.path.join(HERE, f) for f in os.listdir(HERE) if f.startswith("test_") and f.endswith(".py"))
    passed = failed = 0
    for path in files:
        module = load(path)
        shared = None
        try:
            for name, fn in scenarios(module):
                full = f"{module.__name__}.{name}"
                if args.match and args.match not in full:
                    continue
                started = time.monotonic()
                signal.alarm(args.test_timeout)
                try:
                    kwargs = {}
                    if "program" in inspect.signature(fn).parameters:
                        if shared is None or not shared.alive():
                            if shared is not None:
                                shared.stop()
                            shared = harness.Program(name=module.__name__)
                            shared.start()
                        kwargs["program"] = shared
                    elif shared is not None:
                        # A scenario that starts its own gets the machine
                        # to itself.
                        shared.stop()
                        shared = None
                    fn(**kwargs)
                except Exception as e:
                    signal.alarm(0)
                    failed += 1
                    print(f"FAIL {full} ({time.monotonic() - started:.1f}s)")
                    # The scenario's own lines first, then where it broke.
                    frames = traceback.extract_tb(e.__traceback__)
                    own = [f for f in frames if f.filename == path]
                    detail = traceback.format_list(own[-2:]) + traceback.format_exception(e)[-3:]
                    print("  " + "".join(detail).rstrip().replace("\n", "\n  "))
                else:
                    signal.alarm(0)
                    passed += 1
                    print(f"PASS {full} ({time.monotonic() - started:.1f}s)")
                sys.stdout.flush()
        finally:
            if shared is not None:
                shared.stop()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


def main():
    args = parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
