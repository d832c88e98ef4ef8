#!/usr/bin/env python3
"""The invoice list with 10,000 invoices in the real window, under Xvfb.

    bench/invoice_list.py [--program build-e2e/ledgora] [--invoices 10000] [--runs 5] [--frames 240]

Needs the automation build (-DLEDGORA_AUTOMATION=ON); the page is driven
through WebKitWebDriver.

Peer, measured in the same window and run: every row read through the
whole-list bridge call ("invoices.Service.List") and written into one plain
HTML table by a few lines of script, every row in the document (what a list
without windowing does). Our screen reads the count and the rows in view a
page at a time ("invoices.Service.ListPage").

- First render: from the moment the page asks for the list (our screen: the
  route changes to #/invoices; the peer: the script starts) to the frame
  after the first row is in the document, so the backend read, the bridge,
  building the rows and the paint are all inside.
- Search keystroke: the search box gets one more character, as a key press
  would (the input event React listens to), and the time runs to the frame
  after the list shows the rows for the new text, read through the paged
  read. The page is reloaded before each typed word, so no result comes from
  the cache, and left a second to finish loading before the first key. The word is typed a character at a time, and the figures are
  kept apart by length, since one and two characters are scanned and three
  or more go through the search index. One word more than --runs is typed;
  the first warms up (the program's first search reads the list's order and
  the index's text, which it keeps until the books change). Peer: the
  whole-list read with the same search (the bridge call and JSON.parse, no
  rendering), which is what the screen read before the paged read; those
  reads come after all of ours.
- Scrolling: the list is scrolled --step pixels on every animation frame
  (a brisk wheel or a dragged scroll bar) for --frames frames; the gaps
  between frames are the frame times (median, 95th percentile, worst). The
  same count of frames with the list standing still is printed as the floor:
  under Xvfb the engine paints in software, so even an idle frame is slow.
  So is the engine's own cost of scrolling: a blank box laid over the list
  at its size, holding nothing but its height, is scrolled the same way and
  printed beside it, and so is a box of that size holding copies of our rows
  as they stand, with no script behind it (what painting the rows costs).

Medians over --runs runs, the two taking turns. Figures only.
"""

import argparse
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

ROW = '[data-testid="invoice-row"]'
SCROLLER = '[data-testid="invoice-list"]'
# Seconds the page is left after a reload before the first keystroke.
SETTLE_S = 1.0


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build-e2e", "ledgora"),
                   help="ledgora built with -DLEDGORA_AUTOMATION=ON")
    p.add_argument("--invoices", type=int, default=10000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--frames", type=int, default=240)
    p.add_argument("--step", type=int, default=100, help="pixels scrolled per frame")
    p.add_argument("--no-peer-render", action="store_true",
                   help="time the peer's whole-list read but not its table, which at 100,000 rows "
                        "takes longer than WebDriver waits")
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--work", help=argparse.SUPPRESS)
    p.add_argument("--report-fd", type=int, help=argparse.SUPPRESS)
    return p.parse_args()


def outer(args):
    if missing_tools(("xvfb-run", "dbus-run-session", "WebKitWebDriver")):
        return 2
    if not os.access(args.program, os.X_OK):
        print(f"no automation build at {args.program} (scripts/test.sh makes one in build-e2e)",
              file=sys.stderr)
        return 2
    return run_inside(__file__, "list", [
        "--program", os.path.abspath(args.program), "--invoices", str(args.invoices), "--runs", str(args.runs),
        "--frames", str(args.frames), "--step", str(args.step)] + (["--no-peer-render"] if args.no_peer_render else []))


def fill(program, data_dir, count):
    """A data directory holding `count` invoices over 200 customers, written
    straight into the database the program created (one call per invoice
    would take most of an hour)."""
    made = subprocess.run([program, "--data-dir", data_dir, "call", "settings.Service.MarkOnboardingComplete"],
                          capture_output=True, text=True, timeout=60)
    if made.returncode != 0:
        raise RuntimeError(f"could not create the data directory: {made.stderr}")
    rng = random.Random(7)
    now = "2026-12-01T09:00:00Z"
    db = sqlite3.connect(os.path.join(data_dir, "ledgora.db"))
    with db:
        db.executemany(
            "INSERT INTO customers (name, email, default_currency_code, payment_terms_days, created_at, updated_at)"
            " VALUES (?, ?, ?, 30, ?, ?)",
            [(f"Customer {i:03d} Ltd", f"billing{i}@example.test", rng.choice(["EUR", "USD", "GBP"]), now, now)
             for i in range(1, 201)])
        statuses = ["draft", "sent", "paid", "overdue", "void"]
        rows, lines = [], []
        for i in range(1, count + 1):
            cents = rng.randint(1000, 5_000_000)
            total = f"{cents // 100}.{cents % 100:02d}"
            status = rng.choice(statuses)
            paid = total if status == "paid" else "0"
            balance = "0" if status in ("paid", "void") else total
            month, day = rng.randint(1, 12), rng.randint(1, 28)
            rows.append((i, f"INV-{i:05d}", rng.randint(1, 200), f"2026-{month:02d}-{day:02d}",
                         f"2026-{month:02d}-{day:02d}", "EUR", status, total, "0", total, paid, balance, now, now))
            lines.append((i, 0, f"Work package {i}", "1", total, "0", None, "0", total, "0", total))
        db.executemany(
            "INSERT INTO invoices (id, number, customer_id, issue_date, due_date, currency_code, status, subtotal,"
            " tax_total, total, amount_paid, balance, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
        db.executemany(
            "INSERT INTO invoice_lines (invoice_id, position, description, quantity, unit_price, discount_percent,"
            " tax_label, tax_rate_percent, line_subtotal, line_tax, line_total) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
            lines)
    db.close()


# Both measurements run in the page and answer through the async-script callback.
_OURS_FIRST_RENDER = """
const done = arguments[arguments.length - 1];
const rowSel = arguments[0];
location.hash = "#/customers";
setTimeout(() => {
  const t0 = performance.now();
  location.hash = "#/invoices";
  const poll = () => {
    if (document.querySelector(rowSel)) {
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
    } else {
      requestAnimationFrame(poll);
    }
  };
  requestAnimationFrame(poll);
}, 300);
"""

_PEER_FIRST_RENDER = """
const done = arguments[arguments.length - 1];
document.getElementById("peer-list")?.remove();
const t0 = performance.now();
window.webkit.messageHandlers.bridge
  .postMessage({ path: "invoices.Service.List", args: [{ status: "", customerId: 0, search: "" }] })
  .then((text) => {
    const invoices = JSON.parse(text);
    const box = document.createElement("div");
    box.id = "peer-list";
    box.style.cssText = "position:fixed;inset:0;overflow:auto;background:#fff;z-index:9999";
    const table = document.createElement("table");
    const body = document.createElement("tbody");
    for (const inv of invoices) {
      const tr = document.createElement("tr");
      tr.className = "peer-row";
      for (const v of [inv.number, inv.customerName, inv.issueDate, inv.dueDate,
                       inv.currencyCode + " " + inv.total, inv.currencyCode + " " + inv.balance,
                       inv.status.toUpperCase()]) {
        const td = document.createElement("td");
        td.textContent = v;
        tr.append(td);
      }
      body.append(tr);
    }
    table.append(body);
    box.append(table);
    document.body.append(box);
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
  })
  .catch((e) => done(String(e)));
"""

# A read alone, with no rendering: the bridge call and JSON.parse.
_READ_ONLY = """
const done = arguments[arguments.length - 1];
const [path, args] = arguments;
const t0 = performance.now();
window.webkit.messageHandlers.bridge
  .postMessage({ path, args })
  .then((text) => { JSON.parse(text); done(performance.now() - t0); }, (e) => done(String(e)));
"""

# One keystroke: the search box gets `text`; done at the frame after the list
# shows its rows or says "No matches.". The list is busy from the keystroke
# until the rows for the new text are in it.
_KEYSTROKE = """
const done = arguments[arguments.length - 1];
const [text, scrollSel] = arguments;
const input = document.querySelector('input[type=search]');
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
const t0 = performance.now();
setValue.call(input, text);
input.dispatchEvent(new Event("input", { bubbles: true }));
const poll = () => {
  const now = document.querySelector(scrollSel);
  const shown = (now && !now.hasAttribute("aria-busy")) ||
                (!now && document.body.innerText.includes("No matches."));
  if (shown) requestAnimationFrame(() => done(performance.now() - t0));
  else if (performance.now() - t0 > 20000) done("no result for " + text);
  else requestAnimationFrame(poll);
};
requestAnimationFrame(poll);
"""

ALL = {"status": "", "customerId": 0, "search": ""}
# The first page our screen reads when it opens (its page size).
FIRST_PAGE = ["invoices.Service.ListPage", [ALL, 0, 100]]
WHOLE_LIST = ["invoices.Service.List", [ALL]]

# A box of the list's size and place holding only its height: what scrolling
# costs the engine with nothing of ours in it.
_BLANK_BOX = """
const [sel] = arguments;
const r = document.querySelector(sel).getBoundingClientRect();
const box = document.createElement("div");
box.id = "blank-box";
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;` +
  "overflow:auto;background:#fff;z-index:9999";
const inner = document.createElement("div");
inner.style.height = "10000000px";
box.append(inner);
document.body.append(box);
"""

# Our rows as they stand in the list, copied often enough to fill the
# scroll, in a box of the list's size and place with no script behind it:
# what painting the rows costs, apart from reading and placing them.
_STILL_ROWS = """
const [sel, rowSel, distance] = arguments;
const list = document.querySelector(sel);
const r = list.getBoundingClientRect();
const box = list.cloneNode(false);
box.removeAttribute("data-testid");
box.id = "still-rows";
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;` +
  "z-index:9999;background:#fff";
const table = list.querySelector("table").cloneNode(false);
const body = document.createElement("tbody");
const rows = [...list.querySelectorAll(rowSel)];
const count = Math.ceil((distance + r.height) / rows[0].getBoundingClientRect().height) + 1;
for (let i = 0; i < count; i++) body.append(rows[i % rows.length].cloneNode(true));
table.append(list.querySelector("colgroup").cloneNode(true), body);
box.append(table);
document.body.append(box);
"""

_SCROLL = """
const done = arguments[arguments.length - 1];
const [sel, frames, step] = arguments;
const box = document.querySelector(sel);
if (!box) { done("no scroller " + sel); return; }
box.scrollTop = 0;
const gaps = [];
let last = null, n = 0;
const tick = (t) => {
  if (last !== null) gaps.push(t - last);
  last = t;
  if (n++ >= frames) { done(gaps); return; }
  box.scrollTop += step;
  requestAnimationFrame(tick);
};
requestAnimationFrame(() => requestAnimationFrame(tick));
"""


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def inner(args):
    report_to(args.report_fd)
    import harness

    harness.Config.program = args.program
    harness.Config.out_dir = args.work
    harness.Config.work_dir = args.work
    data_dir = os.path.join(args.work, "data")
    os.makedirs(data_dir)
    fill(args.program, data_dir, args.invoices)

    first = {"ours": [], "peer": []}
    gaps = {"ours": [], "peer": [], "still": [], "blank": [], "rows": []}
    with harness.Program(data_dir=data_dir, name="bench-list") as program:
        s = program.session
        s.set_timeouts(script=300000, page_load=30000)  # the plain table scrolls slowly
        shown = s.execute_async("const d = arguments[arguments.length-1];"
                                "window.webkit.messageHandlers.bridge.postMessage({path: arguments[0], args: arguments[1]})"
                                ".then(t => d(JSON.parse(t).total), e => d(String(e)));", *FIRST_PAGE, timeout=320)
        if shown != args.invoices:
            raise RuntimeError(f"the paged read counted {shown!r}, expected {args.invoices} invoices")
        reads = {name: [s.execute_async(_READ_ONLY, *call, timeout=320) for _ in range(args.runs)]
                 for name, call in (("page", FIRST_PAGE), ("whole", WHOLE_LIST))}
        for name, values in reads.items():
            if not all(isinstance(v, (int, float)) for v in values):
                raise RuntimeError(f"the {name} read failed: {values!r}")
        for i in range(args.runs + 1):
            for who in (("ours", "peer") if i % 2 == 0 else ("peer", "ours")):
                if who == "peer" and args.no_peer_render:
                    continue
                if who == "ours":
                    s.execute("document.getElementById('peer-list')?.remove();")
                    ms = s.execute_async(_OURS_FIRST_RENDER, ROW, timeout=320)
                    rows_in_dom = s.execute(f"return document.querySelectorAll('{ROW}').length;")
                    g = s.execute_async(_SCROLL, SCROLLER, args.frames, args.step, timeout=320)
                    if i > 0:
                        gaps["still"].extend(s.execute_async(_SCROLL, SCROLLER, args.frames, 0, timeout=320))
                        s.execute(_BLANK_BOX, SCROLLER)
                        gaps["blank"].extend(s.execute_async(_SCROLL, "#blank-box", args.frames, args.step,
                                                             timeout=320))
                        s.execute("document.getElementById('blank-box').remove();")
                        s.execute(_STILL_ROWS, SCROLLER, ROW, args.frames * args.step)
                        gaps["rows"].extend(s.execute_async(_SCROLL, "#still-rows", args.frames, args.step,
                                                            timeout=320))
                        s.execute("document.getElementById('still-rows').remove();")
                else:
                    ms = s.execute_async(_PEER_FIRST_RENDER, timeout=320)
                    g = s.execute_async(_SCROLL, "#peer-list", args.frames, args.step, timeout=320)
                if not isinstance(ms, (int, float)) or not isinstance(g, list):
                    raise RuntimeError(f"{who}: measurement failed: {ms!r} {g if not isinstance(g, list) else ''}")
                if i > 0:  # the first round warms both up
                    first[who].append(ms)
                    gaps[who].extend(g)
        typed = {1: [], 2: [], "3+": []}
        peer_search = {1: [], 2: [], "3+": []}
        words = [f"customer {(i * 37) % 200 + 1:03d}" for i in range(args.runs + 1)]
        for i, word in enumerate(words):
            s.execute("window.__beforeReload = true; location.hash = '#/invoices'; location.reload();")
            harness.wait_until(lambda: s.execute(
                f"return !window.__beforeReload && !!document.querySelector('{ROW}') && "
                "!!document.querySelector('input[type=search]');"), 30, "the list after a reload")
            # The page finishes loading (its other reads, the faces) before the
            # first key, as it has by the time a person reaches the search box.
            time.sleep(SETTLE_S)
            for n in range(1, len(word) + 1):
                ms = s.execute_async(_KEYSTROKE, word[:n], SCROLLER, timeout=60)
                if not isinstance(ms, (int, float)):
                    raise RuntimeError(f"search keystroke: {ms}")
                if i > 0:  # the first word warms up
                    typed[n if n < 3 else "3+"].append(ms)
        # The peer's whole-list reads come after all of ours, so the garbage
        # they leave is never collected in the middle of a keystroke of ours.
        for word in words[1:]:
            for n in range(1, len(word) + 1):
                peer_search[n if n < 3 else "3+"].append(s.execute_async(
                    _READ_ONLY, "invoices.Service.List", [dict(ALL, search=word[:n])], timeout=320))
        program.screenshot("invoice-list-10k")

    print(f"ledgora: {args.program}")
    print(f"peer:    all {args.invoices} rows from the whole-list bridge call in one plain HTML table "
          f"(every row in the document), in the same window")
    print(f"runs:    {args.runs} each after one warm-up, taking turns; {args.frames} scrolled frames per run; "
          f"{args.step} px per frame; Xvfb 1600x1000x24; {os.cpu_count()} cores")
    print(f"rows in the document for our list: {rows_in_dom}")
    print()
    print(f"{'':34}{'ledgora':>10}{'peer':>10}{'ratio':>8}")
    print("  (search peer: the whole-list read with the same search, bridge and JSON.parse only)")
    if args.no_peer_render:
        print(f"{'first render of the list (ms)':34}{statistics.median(first['ours']):10.0f}{'-':>10}")
        for title, f in (("scroll frame time, median (ms)", statistics.median),
                         ("scroll frame time, p95 (ms)", lambda v: pct(v, 95)), ("scroll frame time, worst (ms)", max)):
            print(f"{title:34}{f(gaps['ours']):10.1f}{'-':>10}")
    else:
        a, b = statistics.median(first["ours"]), statistics.median(first["peer"])
        print(f"{'first render of the list (ms)':34}{a:10.0f}{b:10.0f}{a / b:8.2f}")
        for title, f in (("scroll frame time, median (ms)", lambda v: statistics.median(v)),
                         ("scroll frame time, p95 (ms)", lambda v: pct(v, 95)),
                         ("scroll frame time, worst (ms)", max)):
            a, b = f(gaps["ours"]), f(gaps["peer"])
            print(f"{title:34}{a:10.1f}{b:10.1f}{a / b:8.2f}")
    for key, title in ((1, "search keystroke, 1 character (ms)"), (2, "search keystroke, 2 characters (ms)"),
                       ("3+", "search keystroke, 3+ characters (ms)")):
        a, b = statistics.median(typed[key]), statistics.median(peer_search[key])
        print(f"{title:34}{a:10.0f}{b:10.0f}{a / b:8.2f}")
    print(f"  floor: our list standing still, frame time median {statistics.median(gaps['still']):.1f} ms, "
          f"p95 {pct(gaps['still'], 95):.1f} ms")
    print(f"  the engine scrolling a blank box of the list's size the same way: frame time median "
          f"{statistics.median(gaps['blank']):.1f} ms, p95 {pct(gaps['blank'], 95):.1f} ms")
    print(f"  our rows copied into a box of the list's size with no script, scrolled the same way: frame time "
          f"median {statistics.median(gaps['rows']):.1f} ms, p95 {pct(gaps['rows'], 95):.1f} ms")
    page, whole = statistics.median(reads["page"]), statistics.median(reads["whole"])
    print(f"  reads alone (bridge call and JSON.parse, no rendering): our first page {page:.1f} ms, "
          f"the peer's whole list {whole:.0f} ms, ratio {page / whole:.3f}")
    for who in ("ours",) if args.no_peer_render else ("ours", "peer"):
        print(f"  first render runs, {who}: {', '.join(f'{v:.0f}' for v in first[who])} ms")
    return 0


def main():
    args = parse_args()
    return inner(args) if args.inner else outer(args)


if __name__ == "__main__":
    sys.exit(main())
