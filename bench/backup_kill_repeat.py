#!/usr/bin/env python3
"""Kills the program with SIGKILL at random moments, many times over, while it
backs up and while it applies a queued restore, and checks what is left.

    bench/backup_kill_repeat.py [--program build/ledgora] [--rounds 200] [--invoices 20000]

After every kill during a backup: the live database passes its integrity
check and still holds every invoice, and every archive under a final name
(ledgora-*.zip) reads back with correct checksums and holds a database that
passes its integrity check. After every kill during an apply, the program
is started again: it must come up on whole books, those of the backup that
was queued (old and new books alternate from round to round).

The checks use Python's own zip and SQLite modules, not the program's code.
Prints the counts; exits non-zero on the first broken state.
"""

import argparse
import glob
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from backup_vs_cli import populate  # noqa: E402


def run(program, data, *call):
    return subprocess.run([program, "--data-dir", data, "call", *call], capture_output=True, text=True)


def run_killed(program, data, delay, *call):
    p = subprocess.Popen([program, "--data-dir", data, "call", *call],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        p.wait(timeout=delay)
        return False
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return True


def invoices_in(db_path):
    con = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    try:
        if con.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
            return None
        return con.execute("SELECT COUNT(*) FROM invoices").fetchone()[0]
    finally:
        con.close()


def archive_invoices(path, scratch):
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            return None
        z.extract("ledgora.db", scratch)
    return invoices_in(os.path.join(scratch, "ledgora.db"))


def fail(message):
    print("BROKEN:", message)
    sys.exit(1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "ledgora"))
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--invoices", type=int, default=20000)
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    work = tempfile.mkdtemp(prefix="ledgora-kill-")
    try:
        data = os.path.join(work, "data")
        folder = os.path.join(work, "backups")
        scratch = os.path.join(work, "scratch")
        run(program, data, "main.App.GetAppInfo")
        populate(os.path.join(data, "ledgora.db"), args.invoices)
        os.makedirs(os.path.join(data, "pdfs"))
        for i in range(20):
            with open(os.path.join(data, "pdfs", f"INV-{i}.pdf"), "wb") as f:
                f.write(os.urandom(20000))
        run(program, data, "backup.Service.SaveConfig",
            '{"folder": "%s", "schedule": "off", "retainCount": 1000}' % folder)
        expected = invoices_in(os.path.join(data, "ledgora.db"))

        start = time.perf_counter()
        first = run(program, data, "backup.Service.BackupNow")
        if first.returncode != 0:
            fail(first.stderr)
        backup_seconds = time.perf_counter() - start

        killed = 0
        for _ in range(args.rounds):
            killed += run_killed(program, data, random.uniform(0, backup_seconds), "backup.Service.BackupNow")
            if invoices_in(os.path.join(data, "ledgora.db")) != expected:
                fail("live database changed or broken after a kill during a backup")
        archives = sorted(glob.glob(os.path.join(folder, "ledgora-*.zip")))
        for a in archives:
            if archive_invoices(a, scratch) != expected:
                fail(f"{a} does not read back whole")
        leftovers = glob.glob(os.path.join(folder, "*.writing"))
        print(f"backup: {args.rounds} runs, {killed} killed mid-run (backup takes {backup_seconds:.2f} s); "
              f"{len(archives)} archives under a final name, all read back whole; "
              f"{len(leftovers)} .writing leftovers (never listed)")

        # Old and new books: the newest archive holds the old ones; the new
        # ones are the old with invoices removed.
        old_archive = archives[-1]
        con = sqlite3.connect(os.path.join(data, "ledgora.db"))
        con.execute("PRAGMA foreign_keys = ON")
        con.execute("DELETE FROM invoices WHERE id % 2 = 0")
        con.commit()
        con.close()
        new_count = invoices_in(os.path.join(data, "ledgora.db"))
        done = run(program, data, "backup.Service.BackupNow")
        if done.returncode != 0:
            fail(done.stderr)
        new_archive = done.stdout.strip().strip('"')

        start = time.perf_counter()
        run(program, data, "main.App.RestoreFromBackup", '"%s"' % old_archive)
        run(program, data, "main.App.HasPendingRestore")
        apply_seconds = time.perf_counter() - start
        if invoices_in(os.path.join(data, "ledgora.db")) != expected:
            fail("restore of the old books did not apply")

        killed = 0
        for round_ in range(args.rounds):
            to_new = round_ % 2 == 0
            queued = run(program, data, "main.App.RestoreFromBackup", '"%s"' % (new_archive if to_new else old_archive))
            if queued.returncode != 0:
                fail(queued.stderr)
            killed += run_killed(program, data, random.uniform(0, apply_seconds), "main.App.HasPendingRestore")
            again = run(program, data, "main.App.HasPendingRestore")
            if again.returncode != 0 or again.stdout.strip() != "false":
                fail("restart after a killed apply: " + again.stderr)
            want = new_count if to_new else expected
            if invoices_in(os.path.join(data, "ledgora.db")) != want:
                fail(f"round {round_}: books after a killed apply are not the queued ones")
        print(f"apply: {args.rounds} restores, {killed} killed mid-start (queue + start takes {apply_seconds:.2f} s); "
              f"every restart came up on the queued books, whole")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
