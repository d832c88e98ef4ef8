"""Runs a window benchmark again inside its own Xvfb and session bus, as a
fresh user (the end-to-end runner's HOME and XDG folders), and hands its
figures back on a descriptor of their own while the X server's chatter goes
to a log."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
sys.dont_write_bytecode = True

import run as e2e_run  # noqa: E402


def missing_tools(tools):
    """Prints what is not installed; true when something is."""
    missing = [t for t in tools if not shutil.which(t)]
    for tool in missing:
        print(f"{tool} is not installed (run scripts/setup.sh --tests)", file=sys.stderr)
    return bool(missing)


def run_inside(script, name, inner_args):
    """Runs `script --inner --work DIR --report-fd FD inner_args…` under
    xvfb-run and dbus-run-session; returns its exit status. The log's tail
    goes to standard error when it fails."""
    work = tempfile.mkdtemp(prefix=f"ledgora-bench-{name}-")
    try:
        env = e2e_run.prepare_home(work)
        report = os.dup(sys.stdout.fileno())
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -nolisten tcp", "dbus-run-session", "--",
               sys.executable, os.path.abspath(script), "--inner", "--work", work,
               "--report-fd", str(report), *inner_args]
        log_path = os.path.join(work, "session.log")
        with open(log_path, "wb") as log:
            sys.stdout.flush()
            status = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    pass_fds=(report,)).returncode
        os.close(report)
        if status != 0:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                sys.stderr.write(f.read()[-4000:])
        return status
    finally:
        shutil.rmtree(work, ignore_errors=True)


def report_to(fd):
    """Inside: the figures go to the descriptor the outer run passed."""
    if fd is not None:
        sys.stdout = os.fdopen(fd, "w", buffering=1, closefd=False)
