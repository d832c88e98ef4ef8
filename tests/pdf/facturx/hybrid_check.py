#!/usr/bin/env python3
"""Checks that a hybrid Factur-X PDF is read back right.

    hybrid_check.py FILE.pdf --expect EXPECT.json

On one PDF it runs, in turn:
  DETACH   pdfdetach lists factur-x.xml and saves it;
  RULES    the EN 16931 rule checker on the saved XML (and the official XSD
           when ../shared/einvoice is beside the source tree; "skipped"
           otherwise);
  PDFA     the structural PDF/A-3 check with its Factur-X checks;
  READER   a second reader (factur-x-kit, tests/pdf/facturx/reader) opens
           the file;
  PROFILE  the XMP's fx:ConformanceLevel names the profile the reader found;
  FIGURES  the reader's figures equal the expected ones, amounts as exact
           decimals.
Prints each failed check as "CHECK: what is wrong" and exits 1 when any
failed, 2 when the expectation cannot be used, 0 when every check passed.

EXPECT.json holds the invoice as it should read back. Required: number,
currency, lineCount, lineTotal, taxBasisTotal, taxTotal, grandTotal,
dueAmount and vatBreakdown (a list of {category, rate, basis, tax});
optional: issueDate (YYYY-MM-DD), sellerName, buyerName, conformanceLevel
("EN 16931", …) and lineNets (each line's net, in order). Amounts are text
or JSON numbers, read as exact decimals.

As a library: check_hybrid(path, expect) gives the failures and notes of
one file, so a test can loop over several invoices.
"""

import argparse
import collections
import decimal
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from decimal import Decimal

sys.dont_write_bytecode = True  # no cache left in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
SHARED = os.path.join(os.path.dirname(SOURCE), "shared", "einvoice")
READER = os.path.join(HERE, "reader", "read_hybrid.mjs")
sys.path.insert(0, os.path.join(SOURCE, "tests", "einvoice", "rules"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "pdf", "pdfa"))
import einvoice_rules  # noqa: E402
import pdfa_check  # noqa: E402

ATTACHMENT = "factur-x.xml"
TEXTS = {"number": "invoice number", "currency": "currency", "issueDate": "issue date",
         "sellerName": "seller name", "buyerName": "buyer name",
         "conformanceLevel": "conformance level"}
AMOUNTS = {"lineTotal": "sum of line nets", "taxBasisTotal": "tax basis total",
           "taxTotal": "tax total", "grandTotal": "grand total", "dueAmount": "amount due"}
REQUIRED = {"number", "currency", "lineCount", "vatBreakdown", *AMOUNTS}
KNOWN = {*TEXTS, *AMOUNTS, "lineCount", "lineNets", "vatBreakdown"}
VAT_KEYS = {"category", "rate", "basis", "tax"}

Report = collections.namedtuple("Report", "failures notes")


def exact(value, what):
    """An expected amount as a Decimal; binary floats are refused because
    they are not the figure the invoice holds."""
    if isinstance(value, bool) or not isinstance(value, (str, int, Decimal)):
        raise ValueError(f"the expected {what} must be written as text, not {value!r}")
    try:
        return Decimal(str(value).strip())
    except decimal.InvalidOperation:
        raise ValueError(f"the expected {what} {value!r} is not a number") from None


def read_expectation(expect):
    """The expectation checked for shape, amounts as Decimals."""
    if not isinstance(expect, dict):
        raise ValueError("the expectation must be a JSON object")
    unknown = sorted(set(expect) - KNOWN)
    if unknown:
        raise ValueError(f"the expectation has unknown entries: {', '.join(unknown)}")
    missing = sorted(REQUIRED - set(expect))
    if missing:
        raise ValueError(f"the expectation lacks: {', '.join(missing)}")
    out = dict(expect)
    for key, what in AMOUNTS.items():
        out[key] = exact(expect[key], what)
    if "lineNets" in expect:
        out["lineNets"] = [exact(v, f"net of line {i + 1}") for i, v in enumerate(expect["lineNets"])]
    if not isinstance(expect["lineCount"], int) or isinstance(expect["lineCount"], bool):
        raise ValueError(f"the expected line count must be a whole number, not {expect['lineCount']!r}")
    groups = []
    for group in expect["vatBreakdown"]:
        if not isinstance(group, dict) or set(group) != VAT_KEYS:
            raise ValueError(f"each VAT group needs exactly {', '.join(sorted(VAT_KEYS))}: {group!r}")
        groups.append({"category": group["category"],
                       **{k: exact(group[k], f"VAT group's {k}") for k in ("rate", "basis", "tax")}})
    out["vatBreakdown"] = groups
    return out


def detach(path, out_dir, failures):
    """factur-x.xml as pdfdetach saves it, or None. Saved by its number in
    the list, as a person would after reading the list."""
    listed = subprocess.run(["pdfdetach", "-list", path], capture_output=True, text=True, timeout=60)
    if listed.returncode != 0:
        failures.append(("DETACH", f"pdfdetach cannot list the attachments: {listed.stderr.strip()}"))
        return None
    names = {}
    for row in listed.stdout.splitlines()[1:]:
        number, _, name = row.partition(": ")
        if number.strip().isdigit():
            names[name] = number.strip()
    if ATTACHMENT not in names:
        shown = ", ".join(names) or "none"
        failures.append(("DETACH", f"the PDF has no attachment named {ATTACHMENT} (attachments: {shown})"))
        return None
    out = os.path.join(out_dir, ATTACHMENT)
    saved = subprocess.run(["pdfdetach", "-save", names[ATTACHMENT], "-o", out, path],
                           capture_output=True, text=True, timeout=60)
    if saved.returncode != 0 or not os.path.exists(out):
        failures.append(("DETACH", f"pdfdetach cannot save {ATTACHMENT}: {saved.stderr.strip()}"))
        return None
    return out


def check_rules(xml_path, shared, failures, notes):
    problems = einvoice_rules.check_file(xml_path, "facturx")
    if os.path.isdir(shared):
        problems += einvoice_rules.schema_problems(xml_path, "facturx", shared)
    else:
        notes.append(f"the official schema check is skipped: {shared} is not there")
    failures.extend(("RULES", f"{rule}: {message}") for rule, message in problems)


def check_pdfa(path, failures):
    try:
        problems = pdfa_check.check_file(path, facturx=True)
    except (OSError, ValueError) as error:
        problems = [("READ", str(error))]
    failures.extend(("PDFA", f"{check}: {message}") for check, message in problems)


def second_reading(path, failures):
    """The second reader's figures, or None."""
    try:
        run = subprocess.run(["node", READER, path], capture_output=True, text=True, timeout=120)
    except FileNotFoundError:
        failures.append(("READER", "node is not installed, so the second reader cannot run"))
        return None
    if run.returncode != 0:
        failures.append(("READER", run.stderr.strip() or f"the second reader stopped with code {run.returncode}"))
        return None
    return json.loads(run.stdout)


def xmp_level(path):
    pdf = pdfa_check.Pdf(path)
    ref = pdf.catalog().get("/Metadata")
    packet = pdf.data(ref) if isinstance(ref, str) else None
    try:
        return pdfa_check.element_text(ET.fromstring(packet), "fx:ConformanceLevel") if packet else None
    except ET.ParseError:
        return None


def check_profile(path, read, failures):
    try:
        level = xmp_level(path)
    except (OSError, ValueError):
        return  # the PDF/A check has said why the file cannot be read
    if read["conformanceLevel"] is None:
        failures.append(("PROFILE", f"the second reader does not know the profile {read['profile']!r}"))
    elif level != read["conformanceLevel"]:
        failures.append(("PROFILE", f"the XMP says conformance level {level!r} but the XML's profile is "
                                    f"{read['conformanceLevel']!r} ({read['profile']})"))


def amount_of(read, key):
    value = read.get(key)
    return None if value is None else Decimal(value)


def compare(read, want, failures):
    def differs(what, got, expected):
        if got is None:
            failures.append(("FIGURES", f"the second reader found no {what}; expected {expected}"))
        else:
            failures.append(("FIGURES", f"the {what} reads back as {got}; expected {expected}"))

    for key, what in TEXTS.items():
        if key in want and read.get(key) != want[key]:
            differs(what, read.get(key), want[key])
    for key, what in AMOUNTS.items():
        if amount_of(read, key) != want[key]:
            differs(what, read.get(key), want[key])
    if read.get("lineCount") != want["lineCount"]:
        differs("number of lines", read.get("lineCount"), want["lineCount"])
    if "lineNets" in want:
        nets = [None if v is None else Decimal(v) for v in read.get("lineNets") or []]
        for i, expected in enumerate(want["lineNets"]):
            got = nets[i] if i < len(nets) else None
            if got != expected:
                differs(f"net of line {i + 1}", got, expected)
    compare_vat(read.get("vatBreakdown"), want["vatBreakdown"], failures)


def vat_key(group):
    return (group["category"], Decimal(group["rate"]) if group["rate"] is not None else None)


def compare_vat(read, want, failures):
    if read is None:
        failures.append(("FIGURES", "the second reader found no VAT breakdown"))
        return
    got = {vat_key(g): g for g in read}
    if len(got) != len(read):
        failures.append(("FIGURES", "the VAT breakdown names one category and rate twice"))
    expected = {vat_key(g): g for g in want}
    for key in sorted(set(expected) | set(got), key=str):
        label = f"VAT {key[0]} {key[1]} %"
        if key not in got:
            failures.append(("FIGURES", f"the VAT breakdown has no group {label}"))
        elif key not in expected:
            failures.append(("FIGURES", f"the VAT breakdown has an unexpected group {label}"))
        else:
            for part in ("basis", "tax"):
                value = got[key][part]
                if value is None or Decimal(value) != expected[key][part]:
                    failures.append(("FIGURES", f"{label}: the {part} reads back as {value}; "
                                                f"expected {expected[key][part]}"))


def check_hybrid(path, expect, shared=SHARED):
    """Every failed check of the hybrid PDF at `path` against the expected
    figures, as (CHECK, message) pairs, and notes on what was skipped.
    Raises ValueError when the expectation itself cannot be used."""
    want = read_expectation(expect)
    failures, notes = [], []
    with tempfile.TemporaryDirectory() as tmp:
        xml_path = detach(path, tmp, failures)
        if xml_path:
            check_rules(xml_path, shared, failures, notes)
        else:
            notes.append("the rule checker did not run: there was no XML to check")
    check_pdfa(path, failures)
    read = second_reading(path, failures)
    if read is not None and read.get("pdfSearch"):
        # The reader's own search trips over a non-text /F (a link's flags);
        # that is the reader's fault, not the file's.
        notes.append("the second reader's own search for factur-x.xml failed "
                     f"({read['pdfSearch']}); it was read from the /EmbeddedFiles name tree")
    if read is not None:
        check_profile(path, read, failures)
        compare(read, want, failures)
    return Report(failures, notes)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pdf")
    parser.add_argument("--expect", required=True, help="the expected figures, as JSON")
    parser.add_argument("--shared", default=SHARED, help="folder holding the official schemas")
    args = parser.parse_args(argv)
    try:
        with open(args.expect, encoding="utf-8") as f:
            expect = json.load(f, parse_float=Decimal)
        report = check_hybrid(args.pdf, expect, args.shared)
    except (OSError, ValueError) as error:
        print(f"hybrid_check: {error}", file=sys.stderr)
        return 2
    for note in report.notes:
        print(f"note: {note}")
    for check, message in report.failures:
        print(f"{check}: {message}")
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
