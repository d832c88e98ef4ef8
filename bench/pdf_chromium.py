#!/usr/bin/env python3
"""The browser peer of bench_pdf: Chromium printing the same invoice as HTML.

Reads the invoice that bench_pdf wrote (already formatted texts, the logo
path, the layout's sizes) and prints it the way web invoicing tools do: one
headless Chromium started once and reused, one tab, and per document an
HTML page set into that tab and printed with Page.printToPDF (A4, printed
backgrounds, a footer template for "Page N / M"). The DevTools protocol runs
over --remote-debugging-pipe (fds 3 and 4, messages ended by a NUL byte), so
nothing but the browser's temporary profile touches the disk while it is
measured; the last document of each case is written to OUT_DIR afterwards.

Speed is processor time, as the other columns of bench_pdf: the browser's
whole process tree (browser, renderer, GPU and utility processes, and any
that exited and were reaped) plus this driver. Wall-clock speed is reported
beside it. Browser start-up and three warm-up documents are not counted.

Prints one JSON object: the browser's version, and per case documents per
second, wall documents per second, bytes per document and pages.

Run with Debian's interpreter:
  /usr/bin/python3 pdf_chromium.py IN.json SECONDS [OUT_DIR]
"""
import base64
import fcntl
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"
MM_PER_INCH = 25.4
INK = "rgb(15,23,42)"
BODY = "rgb(71,85,105)"
MUTED = "rgb(100,116,139)"
RULE = "rgb(226,232,240)"
WASH = "rgb(248,250,252)"
COLUMNS = [("DESCRIPTION", 80, "left"), ("QTY", 14, "right"), ("UNIT PRICE", 24, "right"),
           ("DISC %", 14, "right"), ("TAX", 20, "right"), ("TOTAL", 22, "right")]


def esc(s):
    return html.escape(s, quote=True)


def lines_of(s):
    return "<br>".join(esc(part) for part in s.split("\n"))


def invoice_html(doc, logo_png):
    """The invoice as a page the way a web template would write it: flowing
    HTML and CSS, with the table header repeated by the browser."""
    company = doc["company"]
    accent = doc["accent"]
    logo = "data:image/png;base64," + base64.b64encode(logo_png).decode()
    cols = "".join('<col style="width:%dmm">' % w for _, w, _ in COLUMNS)
    head = "".join('<th style="text-align:%s">%s</th>' % (a, t) for t, _, a in COLUMNS)
    rows = []
    for line in doc["lines"]:
        rows.append(
            '<tr><td class="desc">%s</td><td>%s</td><td>%s</td><td>%s</td><td%s>%s</td>'
            '<td class="strong">%s</td></tr>'
            % (esc(line["description"]), esc(line["quantity"]), esc(line["unitPrice"]),
               esc(line["discount"]),
               # A long tax label is set smaller to fit its column, as ours does.
               ' class="fit"' if len(line["tax"]) > 9 else "", esc(line["tax"]),
               esc(line["total"])))
    return """<!doctype html>
<html><head><meta charset="utf-8"><title>Invoice %(number)s</title>
<style>
* { box-sizing: border-box; }
body { margin: 0; color: %(ink)s; font: 9pt/4.2mm Helvetica, Arial, sans-serif; }
.mono { font-family: Courier, monospace; }
.label { font: 7.5pt/4mm Courier, monospace; color: %(muted)s; }
.top { display: flex; justify-content: space-between; }
.top > div, .parties > div { width: 87mm; }
.logo { display: block; width: %(lw).2fmm; height: %(lh).2fmm; margin-bottom: 3mm; }
.company { font-weight: bold; font-size: 14pt; line-height: 6mm; }
.body { color: %(body)s; }
.title { text-align: right; }
.title h1 { margin: 0; font-size: 22pt; line-height: 9mm; }
.number { font: 10.5pt/5.5mm Courier, monospace; }
.pill { display: inline-block; margin-top: 1mm; padding: 0 2mm; border-radius: 1mm;
        background: rgb(240,238,255); color: rgb(74,57,181); font: 7.5pt/4.5mm Courier, monospace; }
hr { border: 0; border-top: 0.2mm solid %(rule)s; margin: 6mm 0; }
.parties { display: flex; justify-content: space-between; }
.customer { font-weight: bold; font-size: 10.5pt; line-height: 5mm; }
.dates div { display: flex; justify-content: space-between; line-height: 4.5mm; }
.dates span + span { font-size: 10pt; }
table { width: 174mm; margin-top: 6mm; border-collapse: collapse; table-layout: fixed; }
th { background: %(wash)s; color: %(muted)s; font: normal 7.5pt/5.5mm Courier, monospace;
     padding: 0 1mm; }
td { padding: 0 1mm; height: 6.5mm; border-bottom: 0.15mm solid %(rule)s; text-align: right;
     font: 9pt/4.4mm Courier, monospace; vertical-align: middle; }
td.desc { text-align: left; font-family: Helvetica, Arial, sans-serif; }
td.strong { font-weight: bold; }
td.fit { font-size: 5.5pt; white-space: nowrap; }
tr { break-inside: avoid; }
.closing { display: flex; justify-content: space-between; margin-top: 6mm; break-inside: avoid; }
.notes { width: 91.7mm; line-height: 4.5mm; }
.totals { width: 74.3mm; }
.totals div { display: flex; justify-content: space-between; line-height: 5.5mm; }
.totals span + span { font: 9.5pt/5.5mm Courier, monospace; }
.totals .grand { margin-top: 2mm; border-top: 0.4mm solid %(ink)s; font-weight: bold; }
.totals .grand span + span { color: %(accent)s; font-weight: bold; }
.pay { display: flex; align-items: flex-start; margin-top: 8mm; break-inside: avoid; }
.pay a { width: 40mm; height: 9mm; margin-right: 5mm; border-radius: 1.4mm; background: %(accent)s;
         color: #fff; font: bold 10pt/9mm Helvetica, Arial, sans-serif; text-align: center;
         text-decoration: none; }
.pay div { font-size: 7.5pt; line-height: 4mm; }
.details { margin-top: 8mm; padding-left: 2.2mm; border-left: 0.8mm solid %(accent)s;
           line-height: 4.5mm; break-inside: avoid; }
</style></head><body>
<div class="top">
  <div>
    <img class="logo" src="%(logo)s" alt="">
    <div class="company">%(company)s</div>
    <div class="body">%(address)s<br>%(email)s<br>%(phone)s<br>%(website)s</div>
    <div class="label">Tax ID %(taxId)s</div>
  </div>
  <div class="title">
    <h1>INVOICE</h1>
    <div class="number">%(number)s</div>
    <div class="pill">%(status)s</div>
  </div>
</div>
<hr>
<div class="parties">
  <div>
    <div class="label">BILL TO</div>
    <div class="customer">%(customer)s</div>
    <div class="body">%(customerAddress)s<br>%(customerEmail)s</div>
  </div>
  <div class="dates">
    <div class="label">DATES</div>
    <div><span class="label">ISSUED</span><span>%(issued)s</span></div>
    <div><span class="label">DUE</span><span>%(due)s</span></div>
    <div><span class="label">CURRENCY</span><span>%(currency)s</span></div>
  </div>
</div>
<table><colgroup>%(cols)s</colgroup><thead><tr>%(head)s</tr></thead>
<tbody>%(rows)s</tbody></table>
<div class="closing">
  <div class="notes"><div class="label">NOTES</div><div class="body">%(notes)s</div></div>
  <div class="totals">
    <div class="body"><span>Subtotal</span><span>%(subtotal)s</span></div>
    <div class="body"><span>Tax</span><span>%(taxTotal)s</span></div>
    <div class="grand"><span>TOTAL %(currency)s</span><span>%(total)s</span></div>
  </div>
</div>
<div class="pay"><a href="%(payLink)s">Pay Now</a>
  <div class="body">Pay this invoice online:<br>%(payLink)s</div></div>
<div class="details"><div class="label">PAYMENT DETAILS</div>%(paymentDetails)s</div>
</body></html>""" % {
        "ink": INK, "body": BODY, "muted": MUTED, "rule": RULE, "wash": WASH, "accent": accent,
        "lw": doc["logoWidth"], "lh": doc["logoHeight"], "logo": logo,
        "company": esc(company["name"]), "address": lines_of(company["address"]),
        "email": esc(company["email"]), "phone": esc(company["phone"]),
        "website": esc(company["website"]), "taxId": esc(company["taxId"]),
        "number": esc(doc["number"]), "status": esc(doc["status"].upper()),
        "customer": esc(doc["customerName"]), "customerAddress": lines_of(doc["customerAddress"]),
        "customerEmail": esc(doc["customerEmail"]), "issued": esc(doc["issued"]),
        "due": esc(doc["due"]), "currency": esc(doc["currency"]), "cols": cols, "head": head,
        "rows": "".join(rows), "notes": lines_of(doc["notes"]), "subtotal": esc(doc["subtotal"]),
        "taxTotal": esc(doc["taxTotal"]), "total": esc(doc["total"]),
        "payLink": esc(doc["payLink"]), "paymentDetails": lines_of(doc["paymentDetails"]),
    }


def footer_html(doc):
    # Chromium fills the pageNumber and totalPages spans; the template has
    # no page styles, so sizes and colours are inline.
    return (
        '<div style="width:100%%;margin:0 18mm 8mm;padding-top:1.5mm;border-top:0.15mm solid %s;'
        'display:flex;justify-content:space-between;color:%s;font:7.5pt/3.6mm Helvetica,Arial,'
        'sans-serif;-webkit-print-color-adjust:exact"><span>%s</span><span style="font-family:'
        'Courier,monospace">Page <span class="pageNumber"></span> / <span class="totalPages">'
        '</span></span></div>' % (RULE, MUTED, esc(doc["footer"])))


class Browser:
    """One headless Chromium driven over the DevTools pipe."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="ledgora-bench-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def onto_fds_3_and_4():
            # Through fds above 4 first, so neither end is clobbered and
            # both lose close-on-exec.
            a = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            b = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.log = open(os.path.join(self.profile, "stderr.log"), "wb")
        args = [
            CHROMIUM, "--headless", "--remote-debugging-pipe",
            "--user-data-dir=" + self.profile,
            # Chromium refuses to start as root with its sandbox on, and the
            # benchmark runs as root here.
            *(["--no-sandbox"] if os.geteuid() == 0 else []),
            # What browser-automation libraries pass, so the tree does no
            # unrelated background work while it is measured.
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-breakpad", "--mute-audio", "--hide-scrollbars",
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows", "--force-color-profile=srgb",
            "about:blank",
        ]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.log, pass_fds=(3, 4),
                                     preexec_fn=onto_fds_3_and_4, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.pending = b""
        self.events = []
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        return self.next_id

    def receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed the DevTools pipe: " + self.stderr_tail())
            self.pending += chunk
        message, _, self.pending = self.pending.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=True):
        want = self.send(method, params, session)
        while True:
            message = self.receive()
            if message.get("id") == want:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"].get("message")))
                return message["result"]
            if "method" in message:
                self.events.append(message["method"])

    def wait_event(self, method):
        while method not in self.events:
            message = self.receive()
            if "method" in message:
                self.events.append(message["method"])
        self.events.clear()

    def open_tab(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        self.call("Page.enable")
        self.frame = self.call("Page.getFrameTree")["frameTree"]["frame"]["id"]

    def print_pdf(self, page_html, footer):
        # As page.setContent does in automation libraries: the content goes
        # into the open tab without a navigation, then the load event.
        self.events.clear()
        self.call("Page.setDocumentContent", {"frameId": self.frame, "html": page_html})
        self.wait_event("Page.loadEventFired")
        mm = 1 / MM_PER_INCH
        result = self.call("Page.printToPDF", {
            "paperWidth": 210 * mm, "paperHeight": 297 * mm,
            "marginTop": 18 * mm, "marginBottom": 30 * mm,
            "marginLeft": 18 * mm, "marginRight": 18 * mm,
            "printBackground": True, "displayHeaderFooter": True,
            "headerTemplate": "<span></span>", "footerTemplate": footer,
        })
        return base64.b64decode(result["data"])

    def cpu_seconds(self):
        """Processor time of the browser and every process below it, reaped
        ones included (they are in their parent's cutime and cstime)."""
        children, times = {}, {}
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % name, "rb") as f:
                    fields = f.read().rsplit(b")", 1)[1].split()
            except OSError:
                continue
            pid = int(name)
            children.setdefault(int(fields[1]), []).append(pid)
            times[pid] = sum(int(v) for v in fields[11:15])
        total, todo = 0, [self.proc.pid]
        while todo:
            pid = todo.pop()
            total += times.get(pid, 0)
            todo.extend(children.get(pid, []))
        return total / os.sysconf("SC_CLK_TCK")

    def stderr_tail(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read()[-1000:].decode(errors="replace")

    def close(self):
        try:
            self.send("Browser.close", session=False)
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            pass
        # Whatever is left of the browser's own process group.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        self.log.close()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def page_count(pdf):
    return len(re.findall(rb"/Type\s*/Page(?![a-zA-Z])", pdf))


def measure(browser, doc, seconds):
    def one():
        with open(doc["logo"], "rb") as f:
            logo = f.read()
        return browser.print_pdf(invoice_html(doc, logo), footer_html(doc))

    for _ in range(3):
        data = one()
    count = 0
    start_cpu = browser.cpu_seconds() + time.process_time()
    start_wall = time.perf_counter()
    while True:
        data = one()
        count += 1
        # The /proc walk costs about 2 ms, under 1% of a document.
        elapsed = browser.cpu_seconds() + time.process_time() - start_cpu
        if elapsed >= seconds and count >= 5:
            break
    wall = time.perf_counter() - start_wall
    return {"docsPerSecond": count / elapsed, "wallDocsPerSecond": count / wall,
            "bytes": len(data), "pages": page_count(data)}, data


def main():
    cases = json.load(open(sys.argv[1]))
    seconds = float(sys.argv[2])
    out_dir = sys.argv[3] if len(sys.argv) > 3 else None
    if not os.access(CHROMIUM, os.X_OK):
        sys.exit("pdf_chromium.py: %s not found (Debian package chromium)" % CHROMIUM)
    browser = Browser()
    try:
        product = browser.call("Browser.getVersion", session=False)["product"]
        result = {"version": "Chromium " + product.split("/")[-1]}
        browser.open_tab()
        for name, doc in cases.items():
            result[name], data = measure(browser, doc, seconds)
            if out_dir:
                with open(os.path.join(out_dir, "chromium-%s.pdf" % name), "wb") as f:
                    f.write(data)
    finally:
        browser.close()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
