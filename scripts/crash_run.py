#!/usr/bin/python3
"""Kills the program with SIGKILL at random moments under a mixed workload
and checks after every kill that nothing it acknowledged was lost.

The program runs headless through tests/crash's driver (the program's own
start-up and operation table, fed one operation per line). The workload:
create, update and delete invoices, record and delete payments, change
status, the overdue sweep, settings writes, recurring generation,
backups, credit notes (made in full or in part from sent and paid invoices,
drafts edited and deleted, issued) and refunds of what an issued credit
left owed to the customer. Each driver life gets a clock a day or more later than the last
(LEDGORA_TEST_NOW), so generation and the sweep have work to do.

After every kill, before the restart, the database file is checked:
integrity and foreign keys; every acknowledged change present; each
invoice and credit note with lines and its "create" activity row; line
figures and totals recomputed exactly; each invoice's balance, credited and
refunded amounts recomputed from its payments, issued credit notes and
refunds, its issued credits never above its total; each credit note's
refunded amount the sum of its refunds; numbers unique and gap-free.
Invoice numbers are never reused, so gap-free means: the numbers present
together with those of acknowledged deletes are exactly 1 .. counter-1.
Deleting the last credit note issued gives its number back (the counter
steps back); deleting an earlier one leaves its number a gap for good. The
one operation that was in flight at the kill may have happened or not, but
never in part.

    /usr/bin/python3 scripts/crash_run.py --driver build/tests/crash/ledgora_crash_driver --kills 300
    /usr/bin/python3 scripts/crash_run.py --reference --kills 300

--reference runs the same kind of harness on raw SQLite in WAL mode (an
acknowledged insert per line) as the point of comparison. Prints kills,
operations acknowledged and anything lost; exits 1 on any fault.
"""
import argparse
import datetime as dt
import json
import os
import random
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile
from decimal import ROUND_HALF_UP, Decimal

START_DAY = dt.date(2026, 1, 5)
COMPANY_KEYS = {"name": "COMPANY_NAME", "email": "COMPANY_EMAIL", "phone": "COMPANY_PHONE",
                "address": "COMPANY_ADDRESS", "website": "COMPANY_WEBSITE", "taxId": "COMPANY_TAX_ID",
                "logoPath": "COMPANY_LOGO_PATH", "paymentDetails": "COMPANY_PAYMENT_DETAILS",
                "paymentLinkUrl": "COMPANY_PAYMENT_LINK_URL"}
REGIONAL_KEYS = {"dateFormat": "REGIONAL_DATE_FORMAT", "defaultCurrency": "REGIONAL_DEFAULT_CURRENCY",
                 "numberFormat": "REGIONAL_NUMBER_FORMAT"}
SETTING_KEYS = sorted(COMPANY_KEYS.values()) + sorted(REGIONAL_KEYS.values())
# Refusals the workload can meet by design (it picks targets without
# knowing every guard); any other error is a fault.
REFUSALS = (
    "mark the invoice as sent before recording payments",
    "cannot record a payment on a voided invoice",
    "cannot edit a voided invoice",
    "this invoice has payments recorded",
    "this invoice still has an outstanding balance",
    "this invoice has credit notes",
    "the credit notes issued on this invoice credit",
    "A credit note must credit a positive amount",
    "This credit of ",
)


class Fault(Exception):
    pass


# ---- exact line arithmetic, written independently of the program ----

def cents(d):
    return d.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


def div16(a, b):
    return (a / b).quantize(Decimal("1e-16"), rounding=ROUND_HALF_UP)


def line_figures(qty, price, discount, rate):
    subtotal = cents(Decimal(qty) * Decimal(price) * div16(100 - Decimal(discount), Decimal(100)))
    tax = cents(div16(subtotal * Decimal(rate), Decimal(100)))
    return subtotal, tax, subtotal + tax


# ---- the state the harness expects ----

def line_key(description, qty, price, discount, label, rate):
    return (description, qty, price, discount, label or "", rate)


def keys_of(lines):
    """The line keys of lines as the bridge carries them."""
    return tuple(line_key(l["description"], l["quantity"], l["unitPrice"], l["discountPercent"],
                          l["taxLabel"], l["taxRatePercent"]) for l in lines)


def invoice_from_detail(d):
    inv = d["invoice"]
    return {
        "number": inv["number"], "customer": inv["customerId"], "status": inv["status"],
        "due": inv["dueDate"], "balance": inv["balance"],
        "lines": keys_of(d["lines"]),
        "payments": {p["id"]: p["amount"] for p in d["payments"]},
    }


def one_row_added(old, got, amount):
    """Money rows (id -> amount) after adding one of amount, had it happened or not."""
    added = set(got) - set(old)
    return not set(old) - set(got) and len(added) <= 1 and all(
        Decimal(got[r]) == Decimal(amount) for r in added)


def only_row_removed(old, got, rid):
    return set(old) - {rid} == set(got) - {rid}


def exact_lines(lines):
    """Line keys with their figures as numbers, to compare sent text with stored."""
    return tuple((d, Decimal(q), Decimal(p), Decimal(di), label, Decimal(r))
                 for (d, q, p, di, label, r) in lines)


def credit_from_detail(d):
    cn = d["creditNote"]
    return {
        "number": cn["number"], "invoice": cn["invoiceId"], "status": cn["status"],
        "total": cn["total"], "refunded": cn["amountRefunded"],
        "lines": keys_of(d["lines"]),
        "refunds": {r["id"]: r["amount"] for r in d["refunds"]},
    }


INVOICE_FIELDS = ("number", "customer", "status", "due", "balance", "lines", "payments")
CREDIT_FIELDS = ("number", "invoice", "status", "total", "refunded", "lines", "refunds")
# Operations on a credit note that change its invoice's figures.
CREDITING = ("cn_issue", "refund", "unrefund")


class Model:
    """What the program has acknowledged."""

    def __init__(self):
        self.invoices = {}        # id -> invoice dict; None while a generated one is unread
        self.deleted_numbers = set()
        self.settings = {k: None for k in SETTING_KEYS}  # None: not written yet
        self.templates = {}       # id -> (customer id, line keys)
        self.customers = []
        self.last_backup = None
        self.credit_notes = {}    # id -> credit note dict
        self.credit_gaps = set()  # numbers of deleted credit notes never given back
        self.credit_next = 1      # the credit note counter as acknowledged


def line_rows(con, table, owner, faults, what):
    """Line keys and recomputed figures per owner, faulting figures that differ."""
    keys, figures = {}, {}
    for (oid, desc, qty, price, disc, label, rate, sub, tax, tot) in con.execute(
            f"SELECT {owner}, description, quantity, unit_price, discount_percent, tax_label,"
            f" tax_rate_percent, line_subtotal, line_tax, line_total FROM {table}"
            f" ORDER BY {owner}, position, id"):
        keys.setdefault(oid, []).append(line_key(desc, qty, price, disc, label, rate))
        want = line_figures(qty, price, disc, rate)
        if tuple(Decimal(x) for x in (sub, tax, tot)) != want:
            faults.append(f"{what} {oid}: line figures {sub}/{tax}/{tot}, recomputed {want}")
        figures.setdefault(oid, []).append(want)
    return keys, figures


def summed(figures):
    return tuple(sum((f[k] for f in figures), Decimal(0)) for k in range(3))


def created_ids(con, entity):
    return {e for (e,) in con.execute(
        "SELECT entity_id FROM activity_log WHERE entity_type = ? AND action = 'create'", (entity,))}


def read_credit_notes(con, faults):
    notes = {}
    for (cid, number, iid, status, subtotal, tax, total, refunded) in con.execute(
            "SELECT id, number, invoice_id, status, subtotal, tax_total, total, amount_refunded"
            " FROM credit_notes"):
        notes[cid] = {"number": number, "invoice": iid, "status": status, "total": total,
                      "refunded": refunded, "lines": (), "refunds": {}, "_sums": (subtotal, tax, total)}
    keys, figures = line_rows(con, "credit_note_lines", "credit_note_id", faults, "credit note")
    for (rid, cid, amount) in con.execute("SELECT id, credit_note_id, amount FROM credit_note_refunds"):
        notes[cid]["refunds"][rid] = amount
    created = created_ids(con, "credit_note")
    for cid, cn in notes.items():
        cn["lines"] = tuple(keys.get(cid, ()))
        if not cn["lines"]:
            faults.append(f"credit note {cid} has no lines")
        if cid not in created:
            faults.append(f"credit note {cid} has no activity row for its creation")
        sums = summed(figures.get(cid, []))
        stored = tuple(Decimal(x) for x in cn.pop("_sums"))
        if stored != sums:
            faults.append(f"credit note {cid}: stored totals {stored}, its lines give {sums}")
        refunds = sum((Decimal(a) for a in cn["refunds"].values()), Decimal(0))
        if Decimal(cn["refunded"]) != refunds:
            faults.append(f"credit note {cid}: refunded {cn['refunded']}, its refunds come to {refunds}")
        if refunds and cn["status"] != "issued":
            faults.append(f"credit note {cid} is a {cn['status']} with refunds")
    return notes


def read_books(db_path):
    """The database as the checker sees it, plus the structural faults."""
    faults = []
    con = sqlite3.connect(db_path)
    try:
        if con.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
            faults.append("integrity_check failed")
        if con.execute("PRAGMA foreign_key_check").fetchall():
            faults.append("foreign_key_check found rows")
        invoices = {}
        for (iid, number, customer, status, due, subtotal, tax, total, paid, credited, refunded,
             balance) in con.execute(
                "SELECT id, number, customer_id, status, due_date, subtotal, tax_total, total,"
                " amount_paid, amount_credited, amount_refunded, balance FROM invoices"):
            invoices[iid] = {"number": number, "customer": customer, "status": status, "due": due,
                             "balance": balance, "lines": (), "payments": {},
                             "_sums": (subtotal, tax, total, paid, credited, refunded)}
        keys, figures = line_rows(con, "invoice_lines", "invoice_id", faults, "invoice")
        for (pid, iid, amount) in con.execute("SELECT id, invoice_id, amount FROM invoice_payments"):
            invoices[iid]["payments"][pid] = amount
        notes = read_credit_notes(con, faults)
        created = created_ids(con, "invoice")
        issued_on = {}
        for cn in notes.values():
            if cn["status"] == "issued":
                issued_on.setdefault(cn["invoice"], []).append(cn)
        for iid, inv in invoices.items():
            inv["lines"] = tuple(keys.get(iid, ()))
            if not inv["lines"]:
                faults.append(f"invoice {iid} has no lines")
            if iid not in created:
                faults.append(f"invoice {iid} has no activity row for its creation")
            sums = summed(figures.get(iid, []))
            paid = sum((Decimal(a) for a in inv["payments"].values()), Decimal(0))
            issued = issued_on.get(iid, [])
            credited = sum((Decimal(cn["total"]) for cn in issued), Decimal(0))
            refunded = sum((Decimal(a) for cn in issued for a in cn["refunds"].values()), Decimal(0))
            want = sums + (paid, credited, refunded)
            stored = tuple(Decimal(x) for x in inv.pop("_sums"))
            balance = sums[2] - paid - credited + refunded
            if stored != want or Decimal(inv["balance"]) != balance:
                faults.append(f"invoice {iid}: stored totals {stored} balance {inv['balance']}, lines,"
                              f" payments, credits and refunds give {want} balance {balance}")
            if credited > 0 and credited > sums[2]:
                faults.append(f"invoice {iid}: issued credits {credited} are above its total {sums[2]}")
        settings = dict(con.execute("SELECT key, value FROM settings"))
        runs = {i for (i,) in con.execute("SELECT invoice_id FROM recurring_runs")}
    finally:
        con.close()
    return invoices, notes, settings, runs, faults


def number_of(text, prefix="INV-"):
    digits = text[len(prefix):]
    if not text.startswith(prefix) or not digits.isdigit():
        raise Fault(f"number {text!r} is not of the form {prefix}NNNN")
    return int(digits)


def credit_number_of(text):
    return number_of(text, "CN-")


class Harness:
    def __init__(self, driver, root, rng, life_seconds):
        self.driver, self.root, self.rng, self.life_seconds = driver, root, rng, life_seconds
        self.data = os.path.join(root, "data")
        self.backups = os.path.join(root, "backups")
        os.makedirs(self.backups)
        self.model = Model()
        self.day = START_DAY
        self.seq = 0
        self.proc = None
        self.buffer = b""
        self.pending_reads = []   # generated invoices still to be read back
        self.acknowledged = 0
        self.refused = 0
        self.refusals = {}        # refusal -> how often it was met
        self.in_flight_at_kill = {}
        self.lost = 0
        self.faults = []
        self.serial = 0
        self.top_id = 0           # highest invoice id seen

    # -- the driver process --

    def start(self):
        env = dict(os.environ, LEDGORA_TEST_NOW=self.day.isoformat())
        self.proc = subprocess.Popen([self.driver, self.data], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        self.buffer = b""

    def read_line(self, deadline):
        """One answer line, or None when the deadline came first."""
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.buffer:
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                return None
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return None
            chunk = os.read(fd, 65536)
            if not chunk:
                raise Fault(f"driver ended by itself (status {self.proc.wait()})")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        rest = self.proc.stdout.read()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.buffer += rest
        lines = self.buffer.split(b"\n")
        self.buffer = b""
        return [l.decode() for l in lines[:-1]]  # a torn last line was never acknowledged

    def send(self, path, *args):
        self.seq += 1
        self.proc.stdin.write(f"{self.seq}\t{path}\t{json.dumps(list(args))}\n".encode())
        self.proc.stdin.flush()
        return self.seq

    def call_unkilled(self, path, *args):
        seq = self.send(path, *args)
        status, got, body = self.read_line(None).split("\t", 2)
        if status != "ok" or int(got) != seq:
            raise Fault(f"{path} failed while setting up: {body}")
        return json.loads(body)

    # -- the workload --

    def today(self):
        return self.day.isoformat()

    def lines_input(self):
        rng = self.rng
        out = []
        for k in range(rng.randint(1, 4)):
            out.append({"description": f"Item {rng.randint(1, 999)}",
                        "quantity": rng.choice(["1", "2", "3", "0.5", "1.25", "10", "-1"]),
                        "unitPrice": rng.choice(["19.99", "100", "0.35", "1250.5", "7", "0.125"]),
                        "discountPercent": rng.choice(["0", "0", "10", "25"]),
                        "taxLabel": rng.choice(["", "VAT"]),
                        "taxRatePercent": rng.choice(["0", "7.5", "15", "20"])})
        return out

    def invoice_input(self, status):
        rng = self.rng
        issue = self.day - dt.timedelta(days=rng.randint(0, 30))
        due = issue + dt.timedelta(days=rng.randint(0, 30))
        return {"customerId": rng.choice(self.model.customers), "issueDate": issue.isoformat(),
                "dueDate": due.isoformat(), "currencyCode": "USD", "status": status,
                "notes": rng.choice(["", "Thank you"]), "footerOverride": "",
                "lines": self.lines_input()}

    def pick_invoice(self, having=lambda inv: True):
        """A random invoice the harness knows in full; ids are dense enough
        that a few draws find one."""
        invoices = self.model.invoices
        top = self.top_id
        for _ in range(50):
            iid = self.rng.randint(1, top) if top else 0
            if invoices.get(iid) is not None and having(invoices[iid]):
                return iid
        return None

    def next_op(self):
        """(path, args, expectation) of the next operation."""
        rng = self.rng
        if self.pending_reads:
            return "invoices.Service.Get", [self.pending_reads[0]], ("read", self.pending_reads[0])
        target = self.pick_invoice()
        kind = rng.choices(
            ["create", "update", "delete", "pay", "unpay", "status", "sweep", "company", "regional",
             "generate", "backup", "get", "cn_create", "cn_update", "cn_delete", "cn_issue", "refund",
             "unrefund"],
            [22, 10, 8, 14, 5, 8, 3, 2, 2, 2, 0.25, 4, 7, 2, 2, 5, 3, 1])[0]
        if target is None and kind not in ("sweep", "company", "regional", "generate", "backup"):
            kind = "create"
        inv = self.model.invoices.get(target)
        if kind.startswith("cn_") or kind in ("refund", "unrefund"):
            op = self.next_credit_op(kind)
            if op is not None:
                return op
            kind = "get"
        if kind == "create":
            data = self.invoice_input(rng.choice(["draft", "sent", "sent"]))
            return "invoices.Service.Create", [data], ("create", data)
        if kind == "update":
            data = self.invoice_input(rng.choice(["draft", "sent", "sent", "overdue"]))
            data["customerId"] = inv["customer"]
            return "invoices.Service.Update", [target, data], ("update", target, data)
        if kind == "delete":
            return "invoices.Service.Delete", [target], ("delete", target)
        if kind == "pay":
            amount = rng.choice(["10", "0.01", "99.99", "250", "1000.5", inv["balance"]])
            if Decimal(amount) <= 0:
                amount = "5"
            body = {"paymentDate": self.today(), "amount": amount, "method": rng.choice(["", "card"]),
                    "reference": "", "notes": ""}
            return "invoices.Service.RecordPayment", [target, body], ("pay", target, amount)
        if kind == "unpay":
            iid = self.pick_invoice(lambda inv: inv["payments"])
            if iid is not None:
                pid = rng.choice(sorted(self.model.invoices[iid]["payments"]))
                return "invoices.Service.DeletePayment", [pid], ("unpay", iid, pid)
            kind = "status"
        if kind == "status":
            status = rng.choice(["draft", "sent", "sent", "overdue", "paid", "void"])
            return "invoices.Service.ChangeStatus", [target, status], ("status", target)
        if kind == "sweep":
            return "invoices.Service.MarkOverdue", [], ("sweep", self.predicted_sweep())
        if kind in ("company", "regional"):
            path, (args, expect) = self.next_op_of(kind)
            return path, args, expect
        if kind == "generate":
            return "recurring.Service.GenerateDue", [], ("generate",)
        if kind == "backup":
            return "backup.Service.BackupNow", [], ("backup",)
        return "invoices.Service.Get", [target], ("read", target)

    def credit_input(self, iid, full):
        """A credit note for invoice iid: in full, or some of its lines, some halved."""
        rng = self.rng
        lines = []
        if not full:
            invoice_lines = self.model.invoices[iid]["lines"]
            for (desc, qty, price, disc, label, rate) in rng.sample(invoice_lines,
                                                                    rng.randint(1, len(invoice_lines))):
                if rng.random() < 0.5:
                    qty = str(Decimal(qty) / 2)
                lines.append({"invoiceLineId": 0, "description": desc, "quantity": qty, "unitPrice": price,
                              "discountPercent": disc, "taxLabel": label, "taxRatePercent": rate,
                              "unitCode": "", "vatCategory": ""})
        data = {"invoiceId": iid, "full": full, "issueDate": "", "reason": rng.choice(["", "Returned goods"]),
                "notes": "", "footerOverride": "", "lines": lines, "vatExemptions": []}
        want = self.model.invoices[iid]["lines"] if full else keys_of(lines)
        return data, want

    def pick_credit(self, having):
        ids = sorted(cid for cid, cn in self.model.credit_notes.items() if having(cn))
        return self.rng.choice(ids) if ids else None

    def creditable(self, iid):
        inv = self.model.invoices.get(iid)
        return inv is not None and inv["status"] in ("sent", "overdue", "paid")

    def next_credit_op(self, kind):
        """(path, args, expectation) of a credit note operation, or None when
        nothing fits it now."""
        rng = self.rng
        m = self.model
        if kind == "cn_create":
            iid = self.pick_invoice(lambda inv: inv["status"] in ("sent", "overdue", "paid"))
            if iid is None:
                return None
            data, want = self.credit_input(iid, rng.random() < 0.5)
            return "creditnotes.Service.Create", [data], ("cn_create", iid, want)
        if kind == "cn_update":
            cid = self.pick_credit(lambda cn: cn["status"] == "draft" and self.creditable(cn["invoice"]))
            if cid is None:
                return None
            data, want = self.credit_input(m.credit_notes[cid]["invoice"], rng.random() < 0.3)
            return "creditnotes.Service.Update", [cid, data], ("cn_update", cid, want)
        if kind == "cn_delete":
            cid = self.pick_credit(lambda cn: cn["status"] == "draft")
            return None if cid is None else ("creditnotes.Service.Delete", [cid], ("cn_delete", cid))
        if kind == "cn_issue":
            cid = self.pick_credit(lambda cn: cn["status"] == "draft" and self.creditable(cn["invoice"]))
            return None if cid is None else ("creditnotes.Service.Issue", [cid], ("cn_issue", cid))
        if kind == "refund":
            def owing(cn):
                inv = m.invoices.get(cn["invoice"])
                return (cn["status"] == "issued" and inv is not None and Decimal(inv["balance"]) < 0
                        and Decimal(cn["refunded"]) < Decimal(cn["total"]))
            cid = self.pick_credit(owing)
            if cid is None:
                return None
            cn = m.credit_notes[cid]
            top = min(-Decimal(m.invoices[cn["invoice"]]["balance"]),
                      Decimal(cn["total"]) - Decimal(cn["refunded"]))
            amount = rng.choice([top, cents(top / 2), Decimal("0.01")])
            amount = str(amount if amount > 0 else top)
            body = {"refundDate": self.today(), "amount": amount, "method": rng.choice(["", "bank transfer"]),
                    "reference": "", "notes": ""}
            return "creditnotes.Service.RecordRefund", [cid, body], ("refund", cid, amount)
        cid = self.pick_credit(lambda cn: cn["refunds"])
        if cid is None:
            return None
        rid = rng.choice(sorted(m.credit_notes[cid]["refunds"]))
        return "creditnotes.Service.DeleteRefund", [rid], ("unrefund", cid, rid)

    def next_op_of(self, kind):
        """A settings save: (path, (args, expectation))."""
        rng = self.rng
        self.serial += 1
        if kind == "company":
            body = {"name": f"Ledger Test {self.serial}", "email": "billing@example.com",
                    "phone": f"+44 20 {self.serial:04d}", "address": f"{self.serial} High Street\nLeeds",
                    "website": "", "taxId": f"GB{self.serial}", "logoPath": "",
                    "paymentDetails": rng.choice(["", f"Sort code {self.serial}"]), "paymentLinkUrl": ""}
            keys, path = COMPANY_KEYS, "settings.Service.SaveCompany"
        else:
            body = {"dateFormat": rng.choice(["YYYY-MM-DD", "DD/MM/YYYY", "MM/DD/YYYY"]),
                    "defaultCurrency": rng.choice(["USD", "EUR", "GBP"]),
                    "numberFormat": rng.choice(["1,234.56", "1.234,56", "1 234,56"])}
            keys, path = REGIONAL_KEYS, "settings.Service.SaveRegional"
        return path, ([body], ("settings", {keys[k]: v for k, v in body.items()}))

    def predicted_sweep(self):
        return {iid for iid, v in self.model.invoices.items()
                if v and v["status"] == "sent" and v["due"] < self.today()}

    def acknowledged_op(self, expect, result):
        """Folds an acknowledged result into the model, checking it on the way."""
        m = self.model
        kind = expect[0]
        if kind in ("create", "update", "pay", "unpay", "read"):
            inv = invoice_from_detail(result)
            iid = result["invoice"]["id"]
            if kind in ("create", "update"):
                sent = keys_of(expect[-1]["lines"])
                if inv["lines"] != sent:
                    self.faults.append(f"{kind} of invoice {iid} answered other lines than sent")
            if kind == "read" and self.pending_reads and self.pending_reads[0] == iid:
                self.pending_reads.pop(0)
            m.invoices[iid] = inv
            self.top_id = max(self.top_id, iid)
        elif kind == "delete":
            m.deleted_numbers.add(number_of(m.invoices.pop(expect[1])["number"]))
        elif kind == "status":
            m.invoices[expect[1]]["status"] = result["status"]
            m.invoices[expect[1]]["balance"] = result["balance"]
        elif kind == "sweep":
            flips = expect[1]
            if result != len(flips):
                self.faults.append(f"overdue sweep changed {result} invoices, {len(flips)} were due")
            for iid in flips:
                inv = m.invoices[iid]
                inv["status"] = "overdue" if Decimal(inv["balance"]) > 0 else "paid"
        elif kind == "settings":
            m.settings.update(expect[1])
        elif kind == "generate":
            for iid in result["created"]:
                m.invoices[iid] = None
                self.pending_reads.append(iid)
        elif kind == "backup":
            m.last_backup = result
        elif kind == "cn_delete":
            self.credit_deleted(m.credit_notes.pop(expect[1])["number"])
        elif kind.startswith("cn_") or kind in CREDITING:
            cn = credit_from_detail(result)
            cid = result["creditNote"]["id"]
            if kind in ("cn_create", "cn_update") and exact_lines(cn["lines"]) != exact_lines(expect[2]):
                self.faults.append(f"{kind} of credit note {cid} answered other lines than sent")
            if kind == "cn_create":
                self.credit_made(cid, cn["number"])
            m.credit_notes[cid] = cn
            if kind in CREDITING:
                self.reread_invoice(cn["invoice"])

    def credit_made(self, cid, number):
        m = self.model
        if credit_number_of(number) != m.credit_next:
            self.faults.append(f"credit note {cid} got number {number}, the counter stood at {m.credit_next}")
        m.credit_next = credit_number_of(number) + 1

    def credit_deleted(self, number):
        """The last number issued goes back to the series, any other stays a gap."""
        m = self.model
        n = credit_number_of(number)
        if n == m.credit_next - 1:
            m.credit_next = n
        else:
            m.credit_gaps.add(n)

    def reread_invoice(self, iid):
        """A credit note moved the invoice's figures: read it back before relying on it."""
        if iid in self.model.invoices:
            self.model.invoices[iid] = None
            self.pending_reads.append(iid)

    def answer(self, line, sent):
        status, seq, body = line.split("\t", 2)
        path, expect = sent.pop(int(seq))
        if status == "ok":
            self.acknowledged += 1
            self.acknowledged_op(expect, json.loads(body))
        elif body.startswith(REFUSALS):
            self.refused += 1
            reason = next(r for r in REFUSALS if body.startswith(r))
            self.refusals[reason] = self.refusals.get(reason, 0) + 1
        else:
            self.faults.append(f"{path} failed: {body}")

    # -- one life: start, run the workload, kill --

    def life(self):
        """Runs the workload until a random moment: mostly some time after
        the driver is ready, sometimes during its start-up."""
        during_start_up = self.rng.random() < 0.15
        delay = self.rng.uniform(0, 0.1 if during_start_up else self.life_seconds)
        self.start()
        sent = {}
        in_flight = None
        try:
            if self.read_line(time.monotonic() + delay if during_start_up else None) is None:
                return self.after_kill(("start-up",), sent)
            deadline = time.monotonic() + delay
            while True:
                path, args, expect = self.next_op()
                seq = self.send(path, *args)
                sent[seq] = (path, expect)
                line = self.read_line(deadline)
                if line is None:
                    in_flight = expect
                    return self.after_kill(in_flight, sent)
                self.answer(line, sent)
                if self.faults:
                    self.kill()
                    return
        except BrokenPipeError:
            raise Fault("driver closed its input")

    def after_kill(self, in_flight, sent):
        for line in self.kill():
            if line == "ready":
                continue
            self.answer(line, sent)
            in_flight = None
        kind = in_flight[0] if in_flight else "between operations"
        self.in_flight_at_kill[kind] = self.in_flight_at_kill.get(kind, 0) + 1
        self.check(in_flight)

    # -- the check after each kill --

    def check(self, in_flight):
        books, notes, settings, runs, faults = read_books(os.path.join(self.data, "ledgora.db"))
        self.faults += faults
        m = self.model
        self.settle_in_flight(in_flight, books, settings, runs)
        self.settle_credit_in_flight(in_flight, books, notes)
        for iid in list(m.invoices):
            if m.invoices[iid] is None:
                if iid not in books:
                    self.lost += 1
                    self.faults.append(f"generated invoice {iid} is gone")
                    del m.invoices[iid]
                else:
                    m.invoices[iid] = {k: books[iid][k] for k in INVOICE_FIELDS}
        self.pending_reads = []
        self.compare("invoice", m.invoices, books, INVOICE_FIELDS)
        for key, want in m.settings.items():
            if want is not None and settings.get(key, "") != want:
                self.lost += 1
                self.faults.append(f"setting {key}: acknowledged {want!r}, found {settings.get(key)!r}")
        present = {number_of(v["number"]) for v in books.values()}
        issued = int(settings.get("INVOICE_NUMBER_NEXT", "1")) - 1
        if present & m.deleted_numbers:
            self.faults.append(f"numbers reused: {sorted(present & m.deleted_numbers)[:5]}")
        if len(present) != len(books) or present | m.deleted_numbers != set(range(1, issued + 1)):
            self.faults.append(f"invoice numbers are not 1..{issued} once each "
                               f"({len(present)} present, {len(m.deleted_numbers)} deleted)")
        self.check_credit_notes(notes, settings)
        self.check_backup()
        # From here on the books are the reference (they agree unless a fault was found).
        m.credit_notes = notes
        self.top_id = max(books, default=0)
        for iid in books:
            m.invoices[iid] = {k: books[iid][k] for k in INVOICE_FIELDS}

    def settle_in_flight(self, in_flight, books, settings, runs):
        """The in-flight operation happened entirely or not at all."""
        m = self.model
        kind = in_flight[0] if in_flight else None
        new = set(books) - set(m.invoices)
        if kind == "create":
            if len(new) > 1:
                self.faults.append(f"one create left {len(new)} invoices")
            data = in_flight[1]
            for iid in new:
                want = keys_of(data["lines"])
                if books[iid]["lines"] != want:
                    self.faults.append(f"invoice {iid} from the create in flight has other lines")
                m.invoices[iid] = None
        elif kind == "generate":
            for iid in new:
                if iid not in runs:
                    self.faults.append(f"invoice {iid} made by generation has no run marker")
                m.invoices[iid] = None
        elif kind == "delete":
            iid = in_flight[1]
            if iid not in books:
                m.deleted_numbers.add(number_of(m.invoices.pop(iid)["number"]))
        elif kind in ("update", "pay", "unpay", "status"):
            iid = in_flight[1]
            old, got = m.invoices[iid], books.get(iid)
            if got is not None:
                if kind == "update":
                    sent = keys_of(in_flight[2]["lines"])
                    if got["lines"] not in (old["lines"], sent):
                        self.faults.append(f"invoice {iid} holds neither its old nor its new lines")
                if kind == "pay" and not one_row_added(old["payments"], got["payments"], in_flight[2]):
                    self.faults.append(f"invoice {iid}: payments {got['payments']} after a payment of {in_flight[2]}")
                if kind == "unpay" and not only_row_removed(old["payments"], got["payments"], in_flight[2]):
                    self.faults.append(f"invoice {iid}: payments {got['payments']} after removing {in_flight[2]}")
                m.invoices[iid] = {k: got[k] for k in INVOICE_FIELDS}
        elif kind == "sweep":
            flips = in_flight[1]
            moved = {iid for iid in flips if iid in books and books[iid]["status"] != "sent"}
            if moved and moved != flips:
                self.faults.append(f"overdue sweep half done: {len(moved)} of {len(flips)} changed")
            for iid in moved:
                m.invoices[iid]["status"] = books[iid]["status"]
        elif kind == "settings":
            wanted = in_flight[1]
            now = {k: settings.get(k, "") for k in wanted}
            old = {k: (m.settings[k] if m.settings[k] is not None else settings.get(k, "")) for k in wanted}
            if now != wanted and now != old:
                self.faults.append(f"settings saved in part: {now}")
            if now == wanted:
                m.settings.update(wanted)

    def compare(self, what, acknowledged, found, fields):
        """Every acknowledged record present as acknowledged, and nothing else."""
        for rid, want in acknowledged.items():
            got = found.get(rid)
            if got is None:
                self.lost += 1
                self.faults.append(f"acknowledged {what} {rid} ({want['number']}) is gone")
                continue
            for field in fields:
                if got[field] != want[field]:
                    self.lost += 1
                    self.faults.append(f"{what} {rid} {field}: acknowledged {want[field]!r}, found {got[field]!r}")
        for rid in set(found) - set(acknowledged):
            self.faults.append(f"{what} {rid} ({found[rid]['number']}) was never acknowledged")

    def check_credit_notes(self, notes, settings):
        m = self.model
        self.compare("credit note", m.credit_notes, notes, CREDIT_FIELDS)
        counter = int(settings.get("CREDIT_NOTE_NUMBER_NEXT", "1"))
        if counter != m.credit_next:
            self.faults.append(f"credit note counter at {counter}, acknowledged {m.credit_next}")
        present = {credit_number_of(cn["number"]) for cn in notes.values()}
        if present & m.credit_gaps:
            self.faults.append(f"credit note numbers reused: {sorted(present & m.credit_gaps)[:5]}")
        if len(present) != len(notes) or present | m.credit_gaps != set(range(1, counter)):
            self.faults.append(f"credit note numbers are not 1..{counter - 1} once each "
                               f"({len(present)} present, {len(m.credit_gaps)} left as gaps)")

    def settle_credit_in_flight(self, in_flight, books, notes):
        """The in-flight credit note operation happened entirely or not at all."""
        m = self.model
        kind = in_flight[0] if in_flight else None
        if not (kind and (kind.startswith("cn_") or kind in CREDITING)):
            return
        if kind == "cn_create":
            new = set(notes) - set(m.credit_notes)
            if len(new) > 1:
                self.faults.append(f"one credit note create left {len(new)} credit notes")
            for cid in new:
                if exact_lines(notes[cid]["lines"]) != exact_lines(in_flight[2]):
                    self.faults.append(f"credit note {cid} from the create in flight has other lines")
                self.credit_made(cid, notes[cid]["number"])
                m.credit_notes[cid] = notes[cid]
            return
        cid = in_flight[1]
        old, got = m.credit_notes[cid], notes.get(cid)
        if kind == "cn_delete":
            if got is None:
                self.credit_deleted(m.credit_notes.pop(cid)["number"])
            return
        if got is None:
            return  # reported as lost by the comparison
        if kind == "cn_update" and exact_lines(got["lines"]) not in (exact_lines(old["lines"]),
                                                                     exact_lines(in_flight[2])):
            self.faults.append(f"credit note {cid} holds neither its old nor its new lines")
        if kind == "refund" and not one_row_added(old["refunds"], got["refunds"], in_flight[2]):
            self.faults.append(f"credit note {cid}: refunds {got['refunds']} after a refund of {in_flight[2]}")
        if kind == "unrefund" and not only_row_removed(old["refunds"], got["refunds"], in_flight[2]):
            self.faults.append(f"credit note {cid}: refunds {got['refunds']} after removing {in_flight[2]}")
        m.credit_notes[cid] = got
        iid = got["invoice"]
        if kind in CREDITING and m.invoices.get(iid) is not None and iid in books:
            m.invoices[iid] = {k: books[iid][k] for k in INVOICE_FIELDS}

    def check_backup(self):
        path = self.model.last_backup
        if not path:
            return
        if not os.path.exists(path):
            self.lost += 1
            self.faults.append(f"acknowledged backup {path} is gone")
            return
        with tempfile.TemporaryDirectory(dir=self.root) as tmp:
            with zipfile.ZipFile(path) as z:
                if z.testzip() is not None:
                    self.faults.append(f"backup {path} is damaged")
                    return
                z.extract("ledgora.db", tmp)
            con = sqlite3.connect(os.path.join(tmp, "ledgora.db"))
            try:
                if con.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
                    self.faults.append(f"backup {path} holds a damaged database")
            finally:
                con.close()

    # -- before the first kill --

    def prepare(self):
        self.start()
        self.read_line(None)
        m = self.model
        for name in ("Northwind Ltd", "Ștefan & Co", "Acme GmbH"):
            m.customers.append(self.call_unkilled("customers.Service.Create",
                                                  {"name": name, "defaultCurrencyCode": "USD"})["id"])
        self.call_unkilled("backup.Service.SaveConfig",
                           {"folder": self.backups, "schedule": "off", "retainCount": 3})
        for k, (anchor, auto) in enumerate([(1, True), (4, False)]):
            lines = [{"description": f"Retainer {k}", "quantity": "1", "unitPrice": "450",
                      "discountPercent": "", "taxLabel": "VAT", "taxRatePercent": "20"},
                     {"description": "Hosting", "quantity": "3", "unitPrice": "12.5",
                      "discountPercent": "10", "taxLabel": "", "taxRatePercent": "0"}]
            self.call_unkilled("recurring.Service.Create", {
                "name": f"Weekly {k}", "customerId": m.customers[k], "cadence": "weekly",
                "dayOfMonth": None, "dayOfWeek": anchor, "startDate": self.today(), "endDate": "",
                "currencyCode": "USD", "paymentTermsDays": 14, "autoSend": auto, "notes": "",
                "footerOverride": "", "lines": lines})
        # Every setting the workload writes starts from a known value.
        for path, expect in (self.next_op_of("company"), self.next_op_of("regional")):
            self.call_unkilled(path, *expect[0])
            m.settings.update(expect[1][1])
        self.proc.stdin.close()
        self.proc.wait()


def run_program(opts, rng, root):
    h = Harness(opts.driver, root, rng, opts.life_seconds)
    h.prepare()
    kills = 0
    began = time.monotonic()
    try:
        while kills < opts.kills and not h.faults:
            h.day += dt.timedelta(days=rng.randint(1, 3))
            h.life()
            kills += 1
    except Fault as e:
        h.faults.append(str(e))
    books, notes, _, _, _ = read_books(os.path.join(h.data, "ledgora.db"))
    print(f"kills={kills} acknowledged={h.acknowledged} refused={h.refused} lost={h.lost} "
          f"invoices_now={len(books)} deleted={len(h.model.deleted_numbers)} "
          f"credit_notes_now={len(notes)} issued={sum(cn['status'] == 'issued' for cn in notes.values())} "
          f"refunds_now={sum(len(cn['refunds']) for cn in notes.values())} "
          f"credit_note_numbers_left_as_gaps={len(h.model.credit_gaps)} "
          f"clock_end={h.day} seconds={time.monotonic() - began:.1f}")
    print("refused: " + ", ".join(f"{r!r}={n}" for r, n in sorted(h.refusals.items())))
    print("in flight at the kill: " + ", ".join(f"{k}={v}" for k, v in sorted(h.in_flight_at_kill.items())))
    return h.faults


# ---- the point of comparison: raw SQLite in WAL mode ----

def reference_child(db):
    con = sqlite3.connect(db, isolation_level=None)
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("PRAGMA synchronous=NORMAL")
    con.execute("CREATE TABLE IF NOT EXISTS t (v INTEGER PRIMARY KEY, pad TEXT)")
    n = (con.execute("SELECT MAX(v) FROM t").fetchone()[0] or 0) + 1
    print("ready", flush=True)
    while True:
        con.execute("BEGIN")
        con.execute("INSERT INTO t VALUES (?, ?)", (n, "x" * 200))
        con.execute("COMMIT")
        print(n, flush=True)
        n += 1


def run_reference(opts, rng, root):
    db = os.path.join(root, "reference.db")
    acked = set()
    faults = []
    kills = 0
    began = time.monotonic()
    while kills < opts.kills and not faults:
        proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--reference-child", db],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        first = proc.stdout.readline()  # start-up is not what is measured here
        time.sleep(rng.uniform(0, opts.life_seconds))
        proc.send_signal(signal.SIGKILL)
        out = (first + proc.stdout.read()).decode().split("\n")[:-1]
        proc.wait()
        kills += 1
        acked |= {int(x) for x in out if x != "ready"}
        con = sqlite3.connect(db)
        try:
            if con.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
                faults.append("integrity_check failed")
            made = con.execute("SELECT 1 FROM sqlite_master WHERE name = 't'").fetchone()
            have = {v for (v,) in con.execute("SELECT v FROM t")} if made else set()
        finally:
            con.close()
        lost = len(acked - have)
        if lost:
            faults.append(f"{lost} acknowledged rows lost")
    print(f"reference (raw SQLite, WAL, synchronous=NORMAL): kills={kills} acknowledged={len(acked)} "
          f"lost={lost} seconds={time.monotonic() - began:.1f}")
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", help="the headless driver built from tests/crash")
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--life-seconds", type=float, default=0.6,
                    help="longest time a driver runs before it is killed")
    ap.add_argument("--reference", action="store_true", help="run the raw SQLite harness instead")
    ap.add_argument("--reference-child", help=argparse.SUPPRESS)
    opts = ap.parse_args()
    if opts.reference_child:
        return reference_child(opts.reference_child)
    if not opts.reference and not opts.driver:
        ap.error("--driver is required (or --reference)")
    seed = opts.seed if opts.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print(f"seed={seed}")
    root = tempfile.mkdtemp(prefix="ledgora-crash-")
    try:
        faults = (run_reference if opts.reference else run_program)(opts, rng, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for f in faults[:50]:
        print("FAULT:", f)
    if faults:
        print(f"seed={seed} reproduces the kill delays and the workload")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
