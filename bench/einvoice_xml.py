#!/usr/bin/env python3
"""Writing an e-invoice's XML, ours against npm @e-invoice-eu/core.

    python3 bench/einvoice_xml.py [--program build/bench/bench_einvoice] [--seconds 1] [--rounds 3]

One 60-line invoice with three VAT categories (19 % and 7 % standard rate,
0 % exempt with its reason; every fifth line discounted), described once
here and handed as JSON to both sides, so both write the same invoice:

- ours: bench_einvoice builds the einvoice::Document from it once and times
  WriteCii (XRechnung CII) and WriteUbl (XRechnung UBL) in process with
  Google Benchmark; with the readiness check on the branch it also times
  Check followed by the write. Building the Document is not timed (the
  service reads it from the books).
- peer: bench/einvoice-peer/write_xml.js maps the same description to the
  peer's UBL-shaped invoice JSON once, then in one Node process, after
  warm-up, times its XRECHNUNG-CII and XRECHNUNG-UBL formats two ways:
  InvoiceService.generate, its API, which compiles its JSON schema (ajv)
  again on every call; and generate's own steps with the compiled schema
  kept, the peer's best case (input validation against the schema, its
  conversion, XML serialisation). Node's start-up, loading the library and
  the mapping are not timed.

Rounds alternate ours and the peer (the machine may be shared); medians of
wall-clock time per invoice are printed with the ratios peer/ours. Both
sides' last files are kept and compared: same number of lines, same line
nets, same totals; the peer's two ways must write the same bytes. The peer's packages are installed, exactly as locked, by
scripts/setup.sh --tests (or: cd bench/einvoice-peer && npm ci).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from decimal import ROUND_HALF_UP, Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEER_DIR = os.path.join(HERE, "einvoice-peer")
SCRIPT = os.path.basename(sys.argv[0])  # for messages; facturx_hybrid.py runs this too
CENT = Decimal("0.01")
WAYS = {"generate": "generate() (its API; compiles its schema per call)",
        "compiledOnce": "its steps with the schema compiled once (its best case)"}

EXEMPTION = ("VATEX-EU-132", "Exempt under article 132 of Council Directive 2006/112/EC")
PRODUCTS = [
    ("Consulting, senior engineer", "HUR", "95.00", "19"),
    ("Technical documentation, printed", "C62", "24.90", "7"),
    ("Medical screening of staff", "C62", "180.00", "0"),
    ("Cloud hosting, monthly", "MON", "49.99", "19"),
    ("Training handbook", "C62", "12.35", "7"),
    ("Workshop day on site", "DAY", "1250.00", "19"),
]


def money(value):
    return value.quantize(CENT, rounding=ROUND_HALF_UP)


def invoice(lines=60):
    """The invoice, with every figure as the books store it: line nets and
    taxes rounded per line, categories and totals summed from them."""
    rows, taxes = [], {}
    for i in range(lines):
        name, unit, price, rate = PRODUCTS[i % len(PRODUCTS)]
        quantity = Decimal(1 + i % 7) + (Decimal("0.5") if i % 4 == 3 else 0)
        discount = Decimal("10") if i % 5 == 4 else Decimal(0)
        net = money(quantity * Decimal(price) * (1 - discount / 100))
        tax = money(net * Decimal(rate) / 100)
        # What the peer is told and our writer works out itself (BT-147, BT-146).
        price_discount = Decimal(price) * discount / 100
        category = "E" if rate == "0" else "S"
        rows.append({"id": str(i + 1), "name": "%s (%d)" % (name, i + 1), "quantity": str(quantity),
                     "unitCode": unit, "unitPrice": price, "discountPercent": str(discount),
                     "netAmount": str(net), "category": category, "ratePercent": rate,
                     "tax": str(tax), "priceDiscount": str(price_discount.normalize()),
                     "netPrice": str(Decimal(price) - price_discount)})
        group = taxes.setdefault((category, rate), {
            "category": category, "ratePercent": rate, "taxable": Decimal(0), "tax": Decimal(0),
            "exemptionCode": EXEMPTION[0] if category == "E" else "",
            "exemptionReason": EXEMPTION[1] if category == "E" else ""})
        group["taxable"] += net
        group["tax"] += tax
    line_total = sum(Decimal(r["netAmount"]) for r in rows)
    tax_total = sum(g["tax"] for g in taxes.values())
    grand = line_total + tax_total
    paid = Decimal("500.00")
    party = lambda name, street, postcode, city, country, vat, email: {
        "name": name, "vatId": vat,
        "address": {"street": street, "line2": "", "postcode": postcode, "city": city,
                    "subdivision": "", "country": country},
        "endpoint": {"scheme": "EM", "id": email},
        "contact": {"name": "Accounts", "phone": "+49 30 1234567", "email": email}}
    seller = party("Nordlicht Software GmbH", "Lindenstraße 12", "10115", "Berlin", "DE",
                   "DE123456789", "billing@nordlicht.example")
    seller["taxRegistration"] = "27/123/45678"
    buyer = party("Praxis am Markt GbR", "Marktplatz 3", "80331", "München", "DE",
                  "DE987654321", "einkauf@praxis.example")
    buyer["taxRegistration"] = ""
    return {
        "number": "RE-2027-0042", "issueDate": "2027-01-04", "dueDate": "2027-01-18",
        "currency": "EUR", "buyerReference": "04011000-12345-34", "orderReference": "PO-7781",
        "deliveryDate": "2026-12-30", "notes": ["Thank you for your order.",
                                                "Nordlicht Software GmbH · Amtsgericht Berlin HRB 1"],
        "paymentTerms": "Payable within 14 days",
        "seller": seller, "buyer": buyer,
        "payment": {"code": "58", "remittance": "RE-2027-0042", "iban": "DE89370400440532013000",
                    "accountHolder": "Nordlicht Software GmbH", "bic": "COBADEFFXXX"},
        "lines": rows,
        "taxes": [dict(g, taxable=str(g["taxable"]), tax=str(g["tax"])) for g in taxes.values()],
        "lineTotal": str(line_total), "taxTotal": str(tax_total), "grandTotal": str(grand),
        "paid": str(paid), "due": str(grand - paid),
    }


def local(tag):
    return tag.rsplit("}", 1)[-1]


def figures(path):
    """What both files must agree on: the line nets in order and the
    document totals, read back without either writer's help."""
    root = ET.parse(path).getroot()
    nets, totals = [], {}
    if local(root.tag) == "Invoice":  # UBL
        for line in root.iter():
            if local(line.tag) == "InvoiceLine":
                nets.append(next(c.text for c in line if local(c.tag) == "LineExtensionAmount"))
        names = {"LineExtensionAmount": "lines", "TaxInclusiveAmount": "grand",
                 "PrepaidAmount": "paid", "PayableAmount": "due"}
        for e in root.iter():
            if local(e.tag) == "LegalMonetaryTotal":
                totals.update({names[local(c.tag)]: c.text for c in e if local(c.tag) in names})
            if local(e.tag) == "TaxTotal":
                totals["tax"] = next(c.text for c in e if local(c.tag) == "TaxAmount")
    else:  # CII
        names = {"LineTotalAmount": "lines", "TaxTotalAmount": "tax", "GrandTotalAmount": "grand",
                 "TotalPrepaidAmount": "paid", "DuePayableAmount": "due"}
        for e in root.iter():
            if local(e.tag) == "IncludedSupplyChainTradeLineItem":
                nets.extend(s.text for s in e.iter() if local(s.tag) == "LineTotalAmount")
            if local(e.tag) == "SpecifiedTradeSettlementHeaderMonetarySummation":
                totals.update({names[local(c.tag)]: c.text for c in e if local(c.tag) in names})
    return [Decimal(n) for n in nets], {k: Decimal(v) for k, v in totals.items()}


def run_json(who, args):
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("%s: %s failed:\n%s" % (SCRIPT, who, out.stderr))
    return json.loads(out.stdout)


def ours_round(program, description, out_dir, seconds):
    report = run_json("our side", [program, "--invoice=" + description, "--out=" + out_dir,
                                   "--benchmark_format=json",
                                   "--benchmark_min_time=%g" % seconds])
    return {b["name"]: b["real_time"] for b in report["benchmarks"]}


def peer_round(description, out_dir, seconds):
    return run_json("the peer", ["node", os.path.join(PEER_DIR, "write_xml.js"), description,
                                 out_dir, str(seconds)])


def check_same_invoice(expected, ours, peer):
    problems = []
    for name, path in (("ours", ours), ("peer", peer)):
        nets, totals = figures(path)
        want_nets = [Decimal(r["netAmount"]) for r in expected["lines"]]
        if nets != want_nets:
            problems.append("%s %s: %d lines or their nets differ from the invoice's %d"
                            % (name, os.path.basename(path), len(nets), len(want_nets)))
        want = {"lines": expected["lineTotal"], "tax": expected["taxTotal"],
                "grand": expected["grandTotal"], "paid": expected["paid"], "due": expected["due"]}
        for key, value in want.items():
            if totals.get(key) != Decimal(value):
                problems.append("%s %s: total %s is %s, the invoice says %s"
                                % (name, os.path.basename(path), key, totals.get(key), value))
    return problems


def arguments(doc, seconds_help):
    """The command line of this script and bench/facturx_hybrid.py, with our
    program and the peer found."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bench", "bench_einvoice"))
    parser.add_argument("--seconds", type=float, default=1.0, help=seconds_help)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("%s: %s not found; build with scripts/build.sh build" % (SCRIPT, args.program))
    if not os.path.isdir(os.path.join(PEER_DIR, "node_modules", "@e-invoice-eu", "core")):
        sys.exit("%s: the peer is not installed; run scripts/setup.sh --tests "
                 "(or: cd bench/einvoice-peer && npm ci)" % SCRIPT)
    return args


def main():
    args = arguments(__doc__, "timed per case and round")

    work = tempfile.mkdtemp(prefix="ledgora-bench-einvoice-")
    description = os.path.join(work, "invoice.json")
    expected = invoice()
    with open(description, "w") as f:
        json.dump(expected, f, ensure_ascii=False, indent=1)

    ours, peer = {}, {}
    for _ in range(args.rounds):
        for name, us in ours_round(args.program, description, work, args.seconds).items():
            ours.setdefault(name, []).append(us)
        result = peer_round(description, work, args.seconds)
        for way in WAYS:
            for case in ("cii", "ubl"):
                peer.setdefault(way + case, []).append(result[way][case]["microseconds"])
    median = {name: statistics.median(v) for name, v in {**ours, **peer}.items()}

    cii, ubl = median["WriteCii"], median["WriteUbl"]
    print("invoice: %d lines, %d VAT categories; %d rounds of %g s per case"
          % (len(expected["lines"]), len(expected["taxes"]), args.rounds, args.seconds))
    print("ours: %.1f µs per invoice (CII), %.1f µs (UBL)" % (cii, ubl))
    print("ours, readiness check plus export: %.1f µs (CII), %.1f µs (UBL); the same from "
          "stored books (read, build, check, write): %.1f µs (CII), %.1f µs (UBL)"
          % (median["CheckAndWriteCii"], median["CheckAndWriteUbl"],
             median["ExportFromBooksCii"], median["ExportFromBooksUbl"]))
    for way, label in WAYS.items():
        print("peer %s %s, %s: %.1f µs per invoice (CII), %.1f µs (UBL); ratio peer/ours %.0f× (CII), "
              "%.0f× (UBL)" % (result["name"], result["version"], label, median[way + "cii"],
                              median[way + "ubl"], median[way + "cii"] / cii,
                              median[way + "ubl"] / ubl))

    problems = []
    for case in ("cii", "ubl"):
        peer_file = os.path.join(work, "peer-generate-%s.xml" % case)
        problems += check_same_invoice(expected, os.path.join(work, "ours-%s.xml" % case), peer_file)
        with open(peer_file, "rb") as a, open(os.path.join(work, "peer-compiledOnce-%s.xml" % case),
                                              "rb") as b:
            if a.read() != b.read():
                problems.append("peer %s: its two ways wrote different files" % case)
    if problems:
        print("the two sides did not write the same invoice:\n  " + "\n  ".join(problems))
        sys.exit(1)
    sizes = {case: (os.path.getsize(os.path.join(work, "ours-%s.xml" % case)),
                    os.path.getsize(os.path.join(work, "peer-generate-%s.xml" % case)))
             for case in ("cii", "ubl")}
    print("same invoice on both sides: %d lines, totals %s; bytes ours/peer CII %d/%d, UBL %d/%d"
          % (len(expected["lines"]), expected["grandTotal"], *sizes["cii"], *sizes["ubl"]))
    print("files kept in " + work)


if __name__ == "__main__":
    main()
