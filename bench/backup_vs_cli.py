#!/usr/bin/env python3
"""A backup of a large data directory against the command-line pair.

    bench/backup_vs_cli.py [--program build/ledgora] [--invoices 400000] [--pdfs 500] [--runs 3]

The data directory holds a database of --invoices invoices (two lines each,
a payment on every other one; about 200 MB at the default size), generated
with SQL rather than through the services, and --pdfs invoice PDFs rendered
by the program.

Ours: `ledgora call backup.Service.BackupNow`: snapshot, deflated archive
written under a temporary name while the snapshot's integrity check runs on
the other core, the archive reopened and verified (every checksum, the
database entry compared byte for byte with the checked snapshot), then
renamed. Its log line gives the write and the verification apart; the
process total includes the program's own start (about half a second).

Peer, on the same files in the same run: `sqlite3 ledgora.db "VACUUM INTO …"`
followed by `zip -6` of the snapshot and the PDFs (no verification).

Runs alternate after one warm-up of each; medians are printed with the
ratios. Figures only.
"""

import argparse
import base64
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def call(program, data, path, *args):
    out = subprocess.run([program, "--data-dir", data, "call", path, *args],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


def populate(db_path, invoices):
    con = sqlite3.connect(db_path)
    con.executescript(f"""
    PRAGMA journal_mode = WAL;
    PRAGMA synchronous = OFF;
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
    INSERT INTO customers (name, email, billing_address, created_at, updated_at)
    SELECT 'Customer ' || i, 'billing' || i || '@example.com', i || ' High Street, Springfield',
           '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {invoices})
    INSERT INTO invoices (number, customer_id, issue_date, due_date, status, subtotal, tax_total,
                          total, amount_paid, balance, notes, created_at, updated_at)
    SELECT printf('INV-%07d', i), 1 + i % 2000,
           date('2020-01-01', '+' || (i % 1800) || ' days'),
           date('2020-01-15', '+' || (i % 1800) || ' days'),
           CASE i % 4 WHEN 0 THEN 'paid' WHEN 1 THEN 'sent' WHEN 2 THEN 'overdue' ELSE 'draft' END,
           printf('%d.%02d', i % 5000, i % 100), printf('%d.%02d', i % 1000, i % 97),
           printf('%d.%02d', i % 6000, i % 89), '0', printf('%d.%02d', i % 6000, i % 89),
           CASE WHEN i % 3 = 0 THEN 'Thank you for your business. Ref ' || hex(randomblob(6)) END,
           '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z' FROM n;
    INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price, tax_label,
                               tax_rate_percent, line_subtotal, line_tax, line_total)
    SELECT id, p, CASE p WHEN 0 THEN 'Consulting services, ' || (id % 40) || ' hours'
                         ELSE 'Travel and expenses for project ' || hex(randomblob(3)) END,
           (id % 40), '95.00', 'VAT', '20', printf('%d.00', (id % 40) * 95),
           printf('%d.00', (id % 40) * 19), printf('%d.00', (id % 40) * 114)
    FROM invoices, (SELECT 0 AS p UNION ALL SELECT 1);
    INSERT INTO invoice_payments (invoice_id, payment_date, amount, method, reference, created_at)
    SELECT id, issue_date, total, 'bank transfer', 'PAY-' || hex(randomblob(5)), '2024-01-01T00:00:00Z'
    FROM invoices WHERE id % 2 = 0;
    COMMIT;
    PRAGMA wal_checkpoint(TRUNCATE);
    """)
    con.close()


def timed(argv, cwd=None):
    """Wall seconds and the process's largest resident set in MB."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed")
    return seconds, usage.ru_maxrss / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "ledgora"))
    ap.add_argument("--invoices", type=int, default=400000)
    ap.add_argument("--pdfs", type=int, default=500)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    for tool in ("sqlite3", "zip"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: run scripts/setup.sh --tests")
    program = os.path.abspath(args.program)

    work = tempfile.mkdtemp(prefix="ledgora-bench-backup-")
    try:
        data = os.path.join(work, "data")
        folder = os.path.join(work, "ours")
        call(program, data, "main.App.GetAppInfo")
        populate(os.path.join(data, "ledgora.db"), args.invoices)
        os.makedirs(os.path.join(data, "pdfs"))
        call(program, data, "settings.Service.SaveCompany",
             '{"name": "Bench Ltd", "email": "a@example.com", "address": "1 Road"}')
        pdf = base64.b64decode(json_text(call(program, data, "invoices.Service.RenderPDF", "1")))
        for i in range(args.pdfs):
            with open(os.path.join(data, "pdfs", f"INV-{i:07d}.pdf"), "wb") as f:
                f.write(pdf)
        call(program, data, "backup.Service.SaveConfig",
             '{"folder": "%s", "schedule": "off", "retainCount": 1}' % folder)
        db_mb = os.path.getsize(os.path.join(data, "ledgora.db")) / 1e6
        pdf_mb = args.pdfs * len(pdf) / 1e6

        peer_dir = os.path.join(work, "peer")
        os.makedirs(peer_dir)
        os.symlink(os.path.join(data, "pdfs"), os.path.join(peer_dir, "pdfs"))
        log = os.path.join(data, "logs", "ledgora.log")

        def ours():
            before = os.path.getsize(log)
            seconds, rss = timed([program, "--data-dir", data, "call", "backup.Service.BackupNow"])
            with open(log) as f:
                f.seek(before)
                line = [l for l in f if 'msg="backup verified"' in l][-1]
            fields = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
            return seconds, int(fields["bytes"]), float(fields["writeSeconds"]), float(fields["verifySeconds"]), rss

        def peer():
            snap = os.path.join(peer_dir, "ledgora.db")
            archive = os.path.join(peer_dir, "out.zip")
            for p in (snap, archive):
                if os.path.exists(p):
                    os.remove(p)
            vacuum, rss1 = timed(["sqlite3", os.path.join(data, "ledgora.db"), f"VACUUM INTO '{snap}'"])
            zipped, rss2 = timed(["zip", "-6", "-q", "-r", "out.zip", "ledgora.db", "pdfs"], cwd=peer_dir)
            return vacuum + zipped, os.path.getsize(archive), max(rss1, rss2)

        ours()
        peer()
        mine, theirs = [], []
        for _ in range(args.runs):
            mine.append(ours())
            theirs.append(peer())

        med = lambda xs: statistics.median(xs)
        o_total = med([m[0] for m in mine])
        o_bytes = med([m[1] for m in mine])
        o_write = med([m[2] for m in mine])
        o_verify = med([m[3] for m in mine])
        p_total = med([t[0] for t in theirs])
        p_bytes = med([t[1] for t in theirs])
        print(f"data: {args.invoices} invoices, database {db_mb:.0f} MB; {args.pdfs} PDFs, {pdf_mb:.1f} MB")
        print(f"runs: {args.runs} each, alternating, after one warm-up; medians")
        print(f"ours  (ledgora call backup.Service.BackupNow): {o_total:.2f} s total "
              f"(snapshot + archive {o_write:.2f} s, verification {o_verify:.2f} s), archive {o_bytes / 1e6:.1f} MB")
        print(f"peer  (sqlite3 VACUUM INTO + zip -6):         {p_total:.2f} s, archive {p_bytes / 1e6:.1f} MB")
        print(f"ratio time  ours/peer: {o_total / p_total:.2f}x (without verification {(o_total - o_verify) / p_total:.2f}x)")
        print(f"ratio size  ours/peer: {o_bytes / p_bytes:.3f}x")
        print(f"largest resident set: ours {max(m[4] for m in mine):.0f} MB, "
              f"peer {max(t[2] for t in theirs):.0f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def json_text(s):
    import json
    return json.loads(s)


if __name__ == "__main__":
    main()
