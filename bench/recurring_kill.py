#!/usr/bin/python3
"""Kills recurring generation at random moments and checks that every
billing period still ends up with exactly one invoice.

A data directory is prepared through the real program (customers and
templates with start dates years back, their catch-ups approved), then
copied for each round. In a
round `ledgora call recurring.Service.GenerateDue` is started and killed
with SIGKILL after a random delay, again and again, until a run finishes
by itself; after every kill the database must be consistent, and after the
finished run it must hold exactly the expected periods.

    /usr/bin/python3 bench/recurring_kill.py --program build/ledgora --kills 500

Prints kills, rounds, periods checked and duplicates found; exits 1 on any
fault.
"""
import argparse
import datetime as dt
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time


def call(program, data_dir, path, *args):
    run = subprocess.run([program, "--data-dir", data_dir, "call", path, *args],
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise SystemExit(f"{path} failed ({run.returncode}): {run.stderr}")
    return json.loads(run.stdout) if run.stdout.strip() else None


# (cadence, anchor, years back): the first run is found by the program; the
# expected periods below are worked out independently with Python's calendar.
TEMPLATES = [
    ("weekly", 1, 3), ("weekly", 0, 2), ("weekly", 4, 3), ("monthly", 31, 12),
    ("monthly", 1, 10), ("quarterly", 30, 20), ("yearly", 29, 30), ("weekly", 6, 1),
]


def last_day(year, month):
    return (dt.date(year + month // 12, month % 12 + 1, 1) - dt.timedelta(days=1)).day


def expected_keys(cadence, anchor, start, today):
    """The period keys of every run from start to today."""
    keys = []
    if cadence == "weekly":
        d = start + dt.timedelta(days=(anchor - (start.isoweekday() % 7)) % 7)
        while d <= today:
            y, w, _ = d.isocalendar()
            keys.append(f"{y:04d}-W{w:02d}")
            d += dt.timedelta(days=7)
        return keys
    step = {"monthly": 1, "quarterly": 3, "yearly": 12}[cadence]
    y, m = start.year, start.month
    d = dt.date(y, m, min(anchor, last_day(y, m)))
    if d < start:
        m += 1
    while True:
        y2, m2 = y + (m - 1) // 12, (m - 1) % 12 + 1
        d = dt.date(y2, m2, min(anchor, last_day(y2, m2)))
        if d > today:
            return keys
        keys.append({"monthly": f"{y2:04d}-{m2:02d}", "quarterly": f"{y2:04d}-Q{(m2 - 1) // 3 + 1}",
                     "yearly": f"{y2:04d}"}[cadence])
        m += step


def prepare(program, root, count):
    data = os.path.join(root, "pristine")
    today = dt.date.today()
    customer = call(program, data, "customers.Service.Create",
                    json.dumps({"name": "Kill Test Ltd", "defaultCurrencyCode": "USD"}))
    expected = {}
    for i, (cadence, anchor, years) in enumerate(TEMPLATES[:count]):
        start = today.replace(year=today.year - years, day=min(today.day, 28))
        body = {
            "name": f"T{i} {cadence}", "customerId": customer["id"], "cadence": cadence,
            "dayOfMonth": None if cadence == "weekly" else anchor,
            "dayOfWeek": anchor if cadence == "weekly" else None,
            "startDate": start.isoformat(), "endDate": "", "currencyCode": "usd",
            "paymentTermsDays": 14, "autoSend": i % 2 == 1, "notes": "", "footerOverride": "",
            "lines": [{"description": f"Line {k}", "quantity": "1", "unitPrice": str(10 + k),
                       "discountPercent": "", "taxLabel": "", "taxRatePercent": "20"}
                      for k in range(3)],
        }
        made = call(program, data, "recurring.Service.Create", json.dumps(body))
        expected[made["template"]["id"]] = expected_keys(cadence, anchor, start, today)
    # Years of missed periods wait for the user's word. Record "bill them
    # all" as that choice does, but leave the billing to the killed runs.
    waiting = call(program, data, "recurring.Service.GenerateDue")["awaitingDecision"]
    con = sqlite3.connect(os.path.join(data, "ledgora.db"))
    with con:
        chosen = con.execute("UPDATE recurring_templates SET catch_up = 'all' "
                             "WHERE catch_up = 'waiting'").rowcount
    con.close()
    if chosen != waiting:
        raise SystemExit(f"{waiting} templates waited for a decision, {chosen} marked")
    return data, expected


def check(db_path, expected=None):
    """Faults in the database; with expected periods, also missing ones."""
    faults = []
    con = sqlite3.connect(db_path)
    try:
        if con.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
            faults.append("integrity_check failed")
        if con.execute("PRAGMA foreign_key_check").fetchall():
            faults.append("foreign_key_check found rows")
        dangling = con.execute("SELECT COUNT(*) FROM recurring_runs r WHERE r.invoice_id IS NOT NULL "
                               "AND NOT EXISTS (SELECT 1 FROM invoices i WHERE i.id = r.invoice_id)").fetchone()[0]
        if dangling:
            faults.append(f"{dangling} run markers point at missing invoices")
        unmarked = con.execute("SELECT COUNT(*) FROM invoices i WHERE NOT EXISTS "
                               "(SELECT 1 FROM recurring_runs r WHERE r.invoice_id = i.id)").fetchone()[0]
        if unmarked:
            faults.append(f"{unmarked} invoices without a period (duplicates)")
        shared = con.execute("SELECT COUNT(*) FROM (SELECT invoice_id FROM recurring_runs "
                             "GROUP BY invoice_id HAVING COUNT(*) > 1)").fetchone()[0]
        if shared:
            faults.append(f"{shared} invoices fill two periods")
        numbers = sorted(int(n[4:]) for (n,) in con.execute("SELECT number FROM invoices"))
        if numbers != list(range(1, len(numbers) + 1)):
            faults.append("invoice numbers have gaps or repeats")
        nxt = con.execute("SELECT value FROM settings WHERE key = 'INVOICE_NUMBER_NEXT'").fetchone()
        if numbers and (nxt is None or int(nxt[0]) != len(numbers) + 1):
            faults.append(f"number counter {nxt} after {len(numbers)} invoices")
        if expected is not None:
            for tid, keys in expected.items():
                got = sorted(k for (k,) in con.execute(
                    "SELECT period_key FROM recurring_runs WHERE template_id = ? AND invoice_id IS NOT NULL",
                    (tid,)))
                if got != sorted(keys):
                    faults.append(f"template {tid}: {len(got)} periods billed, {len(keys)} expected")
        periods = con.execute("SELECT COUNT(*) FROM recurring_runs").fetchone()[0]
        duplicates = unmarked + shared
    finally:
        con.close()
    return faults, periods, duplicates


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--templates", type=int, default=len(TEMPLATES))
    ap.add_argument("--seed", type=int, default=None)
    opts = ap.parse_args()
    seed = opts.seed if opts.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    root = tempfile.mkdtemp(prefix="ledgora-kill-")
    try:
        pristine, expected = prepare(opts.program, root, opts.templates)
        total = sum(len(k) for k in expected.values())
        work = os.path.join(root, "work")

        def fresh():
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(pristine, work)

        # One undisturbed run sets the window the kills fall in.
        fresh()
        began = time.monotonic()
        call(opts.program, work, "recurring.Service.GenerateDue")
        full = time.monotonic() - began

        kills = rounds = checked = duplicates = 0
        faults = []
        started = time.monotonic()
        while kills < opts.kills and not faults:
            fresh()
            rounds += 1
            while not faults:
                proc = subprocess.Popen([opts.program, "--data-dir", work, "call",
                                         "recurring.Service.GenerateDue"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    proc.wait(timeout=rng.uniform(0, full))
                except subprocess.TimeoutExpired:
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()
                    kills += 1
                    found, _, dup = check(os.path.join(work, "ledgora.db"))
                    faults += [f"after kill {kills}: {f}" for f in found]
                    duplicates += dup
                    if kills >= opts.kills:
                        break
                    continue
                if proc.returncode != 0:
                    faults.append(f"GenerateDue exited with {proc.returncode}")
                # Finished by itself: the round's periods must all be there, once.
                found, periods, dup = check(os.path.join(work, "ledgora.db"), expected)
                faults += [f"round {rounds}: {f}" for f in found]
                duplicates += dup
                checked += periods
                break
        print(f"seed={seed} templates={len(expected)} periods_per_round={total} "
              f"undisturbed_run={full:.2f}s")
        print(f"kills={kills} rounds={rounds} periods_checked={checked} duplicates={duplicates} "
              f"seconds={time.monotonic() - started:.1f}")
        for f in faults:
            print("FAULT:", f)
        return 1 if faults or duplicates else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
