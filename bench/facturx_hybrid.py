#!/usr/bin/env python3
"""Making an invoice's Factur-X PDF, ours against npm @e-invoice-eu/core.

    python3 bench/facturx_hybrid.py [--program build/bench/bench_einvoice] [--seconds 1] [--rounds 3]

The invoice is bench/einvoice_xml.py's (60 lines over three pages, three VAT
categories), described there once and handed as JSON to both sides:

- ours: bench_einvoice's HybridFacturX stores it in real books, reads the
  records once, and times in process what a saved Factur-X invoice costs:
  assembling the e-invoice from the records, the readiness check, writing
  the EN 16931 CII, and drawing the invoice PDF/A-3 with factur-x.xml
  attached.
- peer: bench/einvoice-peer/write_facturx.js maps the same description to
  the peer's input once and times, after warm-up, its Factur-X-EN16931
  format two ways as write_xml.js does (generate(), its API, and its steps
  with the schema compiled once). The peer cannot draw an invoice from data
  (its own way to a PDF is a spreadsheet rendered by LibreOffice), so it is
  handed the invoice PDF our program draws for the same invoice and only
  writes the CII, attaches it and makes the PDF/A-3 metadata. Drawing that
  PDF is inside our timed work and outside the peer's: the comparison
  favours the peer.

Rounds alternate ours and the peer (the machine may be shared); medians of
wall-clock time per document are printed with the ratios peer/ours and both
sides' bytes. Before any figure, both sides' PDFs must carry factur-x.xml
(pdfdetach -list) whose invoice number and grand total are the invoice's;
otherwise the problems are printed and the exit status is 1. The peer's
packages are installed, exactly as locked, by scripts/setup.sh --tests (or:
cd bench/einvoice-peer && npm ci).
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from einvoice_xml import PEER_DIR, WAYS, arguments, invoice, local, run_json  # noqa: E402

ATTACHMENT = "factur-x.xml"
BENCHMARK = "HybridFacturX"


def ours_round(program, description, out_dir, seconds):
    report = run_json("our side", [program, "--invoice=" + description, "--out=" + out_dir,
                                   "--benchmark_filter=^%s$" % BENCHMARK,
                                   "--benchmark_format=json",
                                   "--benchmark_min_time=%g" % seconds])
    (bench,) = [b for b in report["benchmarks"] if b["name"] == BENCHMARK]
    if bench.get("error_occurred"):
        sys.exit("facturx_hybrid.py: our side failed: %s" % bench.get("error_message"))
    return bench["real_time"]


def peer_round(description, pdf, out_dir, seconds):
    return run_json("the peer", ["node", os.path.join(PEER_DIR, "write_facturx.js"), description,
                                 pdf, out_dir, str(seconds)])


def attached_xml(pdf, out_dir):
    """The factur-x.xml a PDF carries, saved beside it; None when it has none."""
    listed = subprocess.run(["pdfdetach", "-list", pdf], capture_output=True, text=True)
    # "1: factur-x.xml" per file, after a count; saved by number, as poppler's
    # -savefile does not find a name given as a text string.
    numbers = {name.strip(): index.strip() for index, _, name in
               (line.partition(":") for line in listed.stdout.splitlines()[1:])}
    if listed.returncode != 0 or ATTACHMENT not in numbers:
        return None
    saved = os.path.join(out_dir, os.path.basename(pdf) + "." + ATTACHMENT)
    subprocess.run(["pdfdetach", "-save", numbers[ATTACHMENT], "-o", saved, pdf], check=True,
                   capture_output=True)
    return saved


def number_and_total(path):
    """The invoice number (BT-1) and grand total (BT-112) a CII file states."""
    root = ET.parse(path).getroot()
    number = total = None
    for e in root.iter():
        if local(e.tag) == "ExchangedDocument":
            number = next((c.text for c in e if local(c.tag) == "ID"), None)
        if local(e.tag) == "GrandTotalAmount":
            total = Decimal(e.text)
    return number, total


def check_both(expected, pdfs, out_dir):
    problems = []
    for who, pdf in pdfs.items():
        xml = attached_xml(pdf, out_dir)
        if xml is None:
            problems.append("%s %s: carries no %s (pdfdetach -list)"
                            % (who, os.path.basename(pdf), ATTACHMENT))
            continue
        number, total = number_and_total(xml)
        if number != expected["number"]:
            problems.append("%s %s: the invoice number is %s, the invoice says %s"
                            % (who, ATTACHMENT, number, expected["number"]))
        if total != Decimal(expected["grandTotal"]):
            problems.append("%s %s: the grand total is %s, the invoice says %s"
                            % (who, ATTACHMENT, total, expected["grandTotal"]))
    return problems


def main():
    args = arguments(__doc__, "timed per side and round")
    if not shutil.which("pdfdetach"):
        sys.exit("facturx_hybrid.py: pdfdetach not found (Debian package poppler-utils)")

    work = tempfile.mkdtemp(prefix="ledgora-bench-facturx-")
    description = os.path.join(work, "invoice.json")
    expected = invoice()
    with open(description, "w") as f:
        json.dump(expected, f, ensure_ascii=False, indent=1)
    plain = os.path.join(work, "ours-invoice.pdf")  # written by our side, handed to the peer
    ours_pdf = os.path.join(work, "ours-facturx.pdf")

    ours, peer = [], {way: [] for way in WAYS}
    for round_number in range(args.rounds):
        ours.append(ours_round(args.program, description, work, args.seconds))
        result = peer_round(description, plain, work, args.seconds)
        for way in WAYS:
            peer[way].append(result[way]["microseconds"])
        if round_number == 0:
            problems = check_both(expected, {"ours": ours_pdf, **{
                "peer " + way: os.path.join(work, "peer-%s-facturx.pdf" % way) for way in WAYS}},
                work)
            if problems:
                print("the two sides did not make the same Factur-X invoice:\n  "
                      + "\n  ".join(problems))
                print("files kept in " + work)
                sys.exit(1)

    mine = statistics.median(ours)
    print("invoice %s: %d lines, %d VAT categories, grand total %s; %d rounds of %g s per side"
          % (expected["number"], len(expected["lines"]), len(expected["taxes"]),
             expected["grandTotal"], args.rounds, args.seconds))
    print("both PDFs carry %s with that number and total" % ATTACHMENT)
    print("ours (assemble, check, write the CII, draw the PDF/A-3 carrying it): %.1f µs per "
          "document, %d bytes" % (mine, os.path.getsize(ours_pdf)))
    for way, label in WAYS.items():
        theirs = statistics.median(peer[way])
        print("peer %s %s %s, %s, given our %d-byte invoice PDF: %.1f µs per document, %d bytes; "
              "ratio peer/ours %.1f×" % (result["name"], result["version"], result["format"], label,
                                         os.path.getsize(plain), theirs, result[way]["bytes"],
                                         theirs / mine))
    print("files kept in " + work)


if __name__ == "__main__":
    main()
