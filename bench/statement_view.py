#!/usr/bin/env python3
"""A statement over 10,000 invoices and 10,000 payments in the real window,
under Xvfb.

    bench/statement_view.py [--program build-e2e/ledgora] [--invoices 10000] [--runs 5]

Needs the automation build (-DLEDGORA_AUTOMATION=ON).

Measured: on the statements screen with the customer chosen and an empty
period shown, the "All time" preset is pressed; the time runs to the frame
after the closing-balance tile shows the statement's figure and its first
row is in the document (backend, bridge, building and paint all inside).

Peer, in the same window and run: the same statement read through the same
bridge call and written into one plain HTML table, every line in the
document. The bridge call alone (with JSON.parse) is printed too.
Medians over --runs runs, taking turns. Figures only.
"""

import argparse
import json
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True

from desktop_session import missing_tools, report_to, run_inside  # noqa: E402

ROW = '[data-testid="statement-row"]'


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build-e2e", "ledgora"),
                   help="ledgora built with -DLEDGORA_AUTOMATION=ON")
    p.add_argument("--invoices", type=int, default=10000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    p.add_argument("--report-fd", type=int, help=argparse.SUPPRESS)
    return p.parse_args()


def outer(args):
    if missing_tools(("xvfb-run", "dbus-run-session", "WebKitWebDriver")):
        return 2
    if not os.access(args.program, os.X_OK):
        print(f"no automation build at {args.program} (scripts/test.sh makes one in build-e2e)", file=sys.stderr)
        return 2
    return run_inside(__file__, "statement", [
        "--program", os.path.abspath(args.program), "--invoices", str(args.invoices), "--runs", str(args.runs)])


def fill(program, data_dir, count):
    """One customer with `count` invoices over 2016–2025 and a payment on
    each, written straight into the database the program created."""
    made = subprocess.run([program, "--data-dir", data_dir, "call", "settings.Service.SaveCompany",
                           json.dumps({"name": "Northwind Studio", "paymentDetails": "IBAN"})],
                          capture_output=True, text=True, timeout=60)
    if made.returncode != 0:
        raise RuntimeError(f"could not create the data directory: {made.stderr}")
    subprocess.run([program, "--data-dir", data_dir, "call", "settings.Service.MarkOnboardingComplete"],
                   capture_output=True, timeout=60, check=True)
    rng = random.Random(11)
    now = "2026-12-01T09:00:00Z"
    db = sqlite3.connect(os.path.join(data_dir, "ledgora.db"))
    with db:
        db.execute("INSERT INTO customers (id, name, email, default_currency_code, payment_terms_days, created_at,"
                   " updated_at) VALUES (1, 'Big Account Ltd', 'ap@big.test', 'USD', 30, ?, ?)", (now, now))
        invoices, payments = [], []
        for i in range(1, count + 1):
            year, month, day = rng.randint(2016, 2025), rng.randint(1, 12), rng.randint(1, 28)
            cents = rng.randint(1000, 500_000)
            paid = rng.randint(0, cents)
            total, amount = f"{cents // 100}.{cents % 100:02d}", f"{paid // 100}.{paid % 100:02d}"
            balance = f"{(cents - paid) // 100}.{(cents - paid) % 100:02d}"
            issued = f"{year}-{month:02d}-{day:02d}"
            invoices.append((i, f"INV-{i:05d}", issued, issued, "sent", total, total, amount, balance, now, now))
            payments.append((i, issued, amount, now))
        db.executemany(
            "INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status, subtotal,"
            " tax_total, total, amount_paid, balance, created_at, updated_at)"
            " VALUES (?, ?, 1, ?, ?, 'USD', ?, ?, '0', ?, ?, ?, ?, ?)", invoices)
        db.executemany("INSERT INTO invoice_payments (invoice_id, payment_date, amount, created_at)"
                       " VALUES (?, ?, ?, ?)", payments)
    db.close()


_OURS = """
const done = arguments[arguments.length - 1];
const [rowSel, closing] = arguments;
const preset = [...document.querySelectorAll("[aria-label=Presets] button")].find(b => b.textContent === "All time");
const tile = () => document.querySelector("[data-field='Closing balance']");
const t0 = performance.now();
preset.click();
const poll = () => {
  const t = tile();
  if (t && t.textContent.includes(closing) && document.querySelector(rowSel)) {
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  } else {
    requestAnimationFrame(poll);
  }
};
requestAnimationFrame(poll);
"""

_PEER = """
const done = arguments[arguments.length - 1];
const filter = arguments[0];
document.getElementById("peer-statement")?.remove();
const t0 = performance.now();
window.webkit.messageHandlers.bridge.postMessage({ path: "statements.Service.Generate", args: [filter] })
  .then((text) => {
    const s = JSON.parse(text);
    const box = document.createElement("div");
    box.id = "peer-statement";
    box.style.cssText = "position:fixed;inset:0;overflow:auto;background:#fff;z-index:9999";
    const head = document.createElement("p");
    head.textContent = `Closing balance ${s.currencyCode} ${s.closingBalance}`;
    const table = document.createElement("table");
    const body = document.createElement("tbody");
    for (const l of s.lines) {
      const tr = document.createElement("tr");
      for (const v of [l.date, l.reference, l.description, l.debit, l.credit, l.runningBalance]) {
        const td = document.createElement("td");
        td.textContent = v;
        tr.append(td);
      }
      body.append(tr);
    }
    table.append(body);
    box.append(head, table);
    document.body.append(box);
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  })
  .catch((e) => done(String(e)));
"""

_READ_ONLY = """
const done = arguments[arguments.length - 1];
const t0 = performance.now();
window.webkit.messageHandlers.bridge.postMessage({ path: "statements.Service.Generate", args: [arguments[0]] })
  .then((text) => { JSON.parse(text); done(performance.now() - t0); }, (e) => done(String(e)));
"""


def set_value(session, label, value):
    session.execute(
        "const l = [...document.querySelectorAll('label')].find(l => l.textContent === arguments[0]);"
        "const e = document.getElementById(l.htmlFor);"
        "const proto = e instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;"
        "Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, arguments[1]);"
        "e.dispatchEvent(new Event('input', {bubbles: true}));"
        "e.dispatchEvent(new Event('change', {bubbles: true}));", label, value)


def inner(args):
    report_to(args.report_fd)
    import harness

    harness.Config.program = args.program
    harness.Config.out_dir = args.work
    harness.Config.work_dir = args.work
    data_dir = os.path.join(args.work, "data")
    os.makedirs(data_dir)
    fill(args.program, data_dir, args.invoices)

    times = {"ours": [], "peer": []}
    with harness.Program(data_dir=data_dir, name="bench-statement") as program:
        s = program.session
        s.set_timeouts(script=300000, page_load=30000)
        today = s.execute("const d = new Date(); return d.toISOString().slice(0, 10);")
        whole = {"customerId": 1, "fromDate": "1970-01-01", "toDate": today}
        statement = json.loads(program.bridge("statements.Service.Generate", whole).raw)
        if len(statement["lines"]) != 2 * args.invoices:
            raise RuntimeError(f"the statement has {len(statement['lines'])} lines, expected {2 * args.invoices}")
        closing = f"{float(statement['closingBalance']):,.2f}"
        reads = [s.execute_async(_READ_ONLY, whole, timeout=120) for _ in range(args.runs)]
        s.execute("location.hash = arguments[0];", "#/statements")
        harness.wait_until(lambda: s.execute("return !!document.querySelector('[aria-label=Presets]');"), 20,
                           "the statements screen")
        for i in range(args.runs + 1):
            for who in (("ours", "peer") if i % 2 == 0 else ("peer", "ours")):
                if who == "ours":
                    s.execute("document.getElementById('peer-statement')?.remove();")
                    # The peer's 20,000 removed rows are garbage the engine
                    # collects a moment later; let that happen before timing.
                    time.sleep(2)
                    set_value(s, "Customer", "1")
                    # An empty period first; To moves first so that no
                    # period in between asks for the whole history.
                    set_value(s, "To", "1971-01-02")
                    set_value(s, "From", "1971-01-01")
                    harness.wait_until(lambda: s.execute(
                        "return document.body.innerText.includes('No invoices or payments in this period.');"),
                        20, "the empty period")
                    ms = s.execute_async(_OURS, ROW, closing, timeout=320)
                    rows_in_dom = s.execute(f"return document.querySelectorAll('{ROW}').length;")
                else:
                    ms = s.execute_async(_PEER, whole, timeout=320)
                if not isinstance(ms, (int, float)):
                    raise RuntimeError(f"{who}: measurement failed: {ms!r}")
                if i > 0:
                    times[who].append(ms)
        s.execute("document.getElementById('peer-statement')?.remove();")
        program.screenshot("statement-20k-lines")

    print(f"ledgora: {args.program}")
    print(f"peer:    the same statement ({2 * args.invoices} lines) from the same bridge call in one plain HTML "
          f"table (every line in the document), in the same window")
    print(f"runs:    {args.runs} each after one warm-up, taking turns; Xvfb 1600x1000x24; {os.cpu_count()} cores")
    print(f"rows in the document for our table: {rows_in_dom}")
    print()
    a, b = statistics.median(times["ours"]), statistics.median(times["peer"])
    print(f"{'':40}{'ledgora':>10}{'peer':>10}{'ratio':>8}")
    print(f"{'All time pressed to statement shown (ms)':40}{a:10.0f}{b:10.0f}{a / b:8.2f}")
    print(f"  of which the statement read alone (bridge call and JSON.parse): {statistics.median(reads):.0f} ms")
    for who in ("ours", "peer"):
        print(f"  runs, {who}: {', '.join(f'{v:.0f}' for v in times[who])} ms")
    return 0


def main():
    args = parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
