#!/usr/bin/env python3
"""A restore of a 200 MB backup, measured as a user sees it: from starting
the program with the restore queued to the first painted frame of its
window, under Xvfb.

    bench/restore_startup.py [--program build/ledgora] [--invoices 400000] [--runs 3]

Peer, in the same run on the same books: the same program started on the
same database with nothing queued, so the difference is what the restore
costs (staging, checks, swap). Medians over --runs runs after one warm-up,
taking turns. bench/paint_watch.c watches the X server for the first frame
that holds text (as bench/window_startup.py does). Figures only.
"""

import argparse
import importlib.util
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True

from desktop_session import missing_tools, report_to, run_inside  # noqa: E402


def sibling(name):
    found = importlib.util.spec_from_file_location(name, os.path.join(ROOT, "bench", f"{name}.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build", "ledgora"))
    p.add_argument("--invoices", type=int, default=400000)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    p.add_argument("--report-fd", type=int, help=argparse.SUPPRESS)
    return p.parse_args()


def outer(args):
    if missing_tools(("xvfb-run", "dbus-run-session", "gcc", "pkg-config")):
        return 2
    return run_inside(__file__, "restore", ["--program", os.path.abspath(args.program),
                                            "--invoices", str(args.invoices), "--runs", str(args.runs)])


def call(program, data_dir, path, *args):
    done = subprocess.run([program, "--data-dir", data_dir, "call", path, *[json.dumps(a) for a in args]],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise RuntimeError(f"{path}: {done.stderr.strip()[-400:]}")
    return json.loads(done.stdout) if done.stdout.strip() else None


def inner(args):
    report_to(args.report_fd)
    window = sibling("window_startup")
    backup = sibling("backup_vs_cli")
    helpers = window.compile_helpers(args.work)
    data_dir = os.path.join(args.work, "data")
    folder = os.path.join(args.work, "backups")
    call(args.program, data_dir, "settings.Service.MarkOnboardingComplete")
    backup.populate(os.path.join(data_dir, "ledgora.db"), args.invoices)
    db_mb = os.path.getsize(os.path.join(data_dir, "ledgora.db")) / 2**20
    call(args.program, data_dir, "backup.Service.SaveConfig", {"folder": folder, "schedule": "off", "retainCount": 30})
    archive = call(args.program, data_dir, "backup.Service.BackupNow")
    archive_mb = os.path.getsize(archive) / 2**20

    def quit_ledgora(proc):
        subprocess.run([args.program, "--data-dir", data_dir, "call", "main.App.Quit"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        proc.wait(60)

    start = window.Peer("ledgora", "Ledgora", [args.program, "--data-dir", data_dir], quit_ledgora)
    times = {"restore": [], "plain": []}
    for i in range(args.runs + 1):
        for who in (("restore", "plain") if i % 2 == 0 else ("plain", "restore")):
            if who == "restore":
                call(args.program, data_dir, "main.App.RestoreFromBackup", archive)
            _, painted, _, _ = window.measure_start(start, helpers, 0.5, None)
            if who == "restore" and call(args.program, data_dir, "main.App.HasPendingRestore"):
                raise RuntimeError("the queued restore was not applied")
            if i > 0:
                times[who].append(painted)
    with open(os.path.join(data_dir, "logs", "ledgora.log"), encoding="utf-8", errors="replace") as f:
        applied = sum(1 for line in f if 'msg="pending restore applied successfully"' in line)

    print(f"ledgora: {args.program}")
    print(f"books:   {args.invoices} invoices with lines and payments, database {db_mb:.0f} MB, "
          f"archive {archive_mb:.0f} MB; restores applied: {applied}")
    print(f"peer:    the same program started on the same database with nothing queued")
    print(f"runs:    {args.runs} each after one warm-up, taking turns; Xvfb 1600x1000x24; {os.cpu_count()} cores")
    print()
    a, b = statistics.median(times["restore"]), statistics.median(times["plain"])
    print(f"{'start to first paint (s)':34}{'restore':>10}{'plain':>10}{'ratio':>8}")
    print(f"{'':34}{a / 1000:10.2f}{b / 1000:10.2f}{a / b:8.2f}")
    print(f"  the restore itself: {(a - b) / 1000:.2f} s")
    for who in ("restore", "plain"):
        print(f"  runs, {who}: {', '.join(f'{v / 1000:.2f}' for v in times[who])} s")
    return 0


def main():
    args = parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
