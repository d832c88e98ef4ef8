#!/usr/bin/env python3
"""The invoice PDF against reportlab and libharu, the ground for the archival one.

Runs in the same run, in alternating rounds of CPU time each: bench_pdf
(ours), bench/pdf_reportlab.py and bench/pdf_libharu (libharu's C API with
the TrueType fonts and the PNG logo embedded), on bench_pdf's 60-line,
three-page invoice, latin and greek. Prints per case the medians of time per
document, bytes and pages, and the ratios ours/peer. Ours is today's invoice,
whose fonts are not embedded; the archival one takes its place next.

Before the figures, it checks that every side drew the same number of pages
and, read back with pdftotext, the same invoice number, total and count of
item lines, and that libharu's embeds every font it uses; it exits 1 when
not.

Usage: python3 bench/pdf_archival.py [--build build] [--rounds 3] [--seconds 1.5]
Needs bench_pdf and, for the libharu peer, pdf_libharu built in the build
folder (it is built when libhpdf-dev is installed).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = ("latin", "greek")


def run_json(cmd):
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed (exit %d): %s" % (" ".join(cmd), done.returncode, done.stderr.strip()))
    return json.loads(done.stdout)


def ours(bench_pdf, seconds):
    """Our figures per case from one bench_pdf run (Google Benchmark, CPU time)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench_pdf, "--no_peers", "--benchmark_min_time=%g" % seconds,
                        "--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       check=True, capture_output=True)
        report = json.load(open(out.name))
    figures = {}
    for b in report["benchmarks"]:
        case = b["name"].split("/")[1]
        figures[case] = {"docsPerSecond": b["items_per_second"], "bytes": b["bytes"],
                         "pages": int(b["pages"])}
    return figures


def text_of(pdf):
    return subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True,
                          text=True).stdout


def unembedded_fonts(pdf):
    """Names of the fonts a document uses without embedding them (pdffonts)."""
    out = subprocess.run(["pdffonts", pdf], check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines()[2:]]
    # The columns after the name and type: encoding, emb, sub, uni, object, generation.
    return [row[0] for row in rows if len(row) >= 7 and row[-5] == "no"]


def check_same_invoice(folder, doc, case, sides, figures):
    """Problems found when the sides' documents of one case disagree."""
    problems = []
    # Each item row ends its tax column with the rate ("VAT 19%"); the label
    # before it is shortened differently by each side.
    rates = {line["tax"].split()[-1] for line in doc["lines"]}
    # Pages as each side reports them, and as pdftotext reads them back
    # (each page ends with a form feed).
    pages = {side + " says": figures[side][case]["pages"] for side in sides}
    for side in sides:
        pdf = os.path.join(folder, "%s-%s.pdf" % (side, case))
        try:
            text = text_of(pdf)
        except subprocess.CalledProcessError as e:
            problems.append("%s: pdftotext cannot read %s's document: %s"
                            % (case, side, e.stderr.strip()))
            continue
        pages[side + " reads"] = text.count("\f")
        for what in ("number", "total"):
            if doc[what] not in text:
                problems.append("%s: %s's document lacks the %s %s" % (case, side, what, doc[what]))
        if side == "libharu" and unembedded_fonts(pdf):
            problems.append("%s: libharu's document does not embed %s"
                            % (case, ", ".join(unembedded_fonts(pdf))))
        lines = sum(text.count(r) for r in rates)
        if lines != len(doc["lines"]):
            problems.append("%s: %s's document shows %d item lines, not %d"
                            % (case, side, lines, len(doc["lines"])))
    if len(set(pages.values())) != 1:
        problems.append("%s: pages differ: %s" % (case, pages))
    return problems


def table(title, peer, figures, rounds):
    print("\n" + title)
    print("%-6s %14s %14s %8s %9s %10s %8s %7s" % ("case", "ours ms/doc", peer + " ms/doc",
                                                  "speed x", "ours B", peer + " B", "size x",
                                                  "pages"))
    for case in CASES:
        o = statistics.median(r[case]["docsPerSecond"] for r in rounds["ours"])
        p = statistics.median(r[case]["docsPerSecond"] for r in rounds[peer])
        ob, pb = figures["ours"][case]["bytes"], figures[peer][case]["bytes"]
        print("%-6s %14.3f %14.3f %8.1f %9.0f %10.0f %8.3f %3d/%d" % (
            case, 1000 / o, 1000 / p, o / p, ob, pb, ob / pb, figures["ours"][case]["pages"],
            figures[peer][case]["pages"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.normpath(os.path.join(HERE, "..", "build")))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=1.5)
    args = ap.parse_args()
    bench_pdf = os.path.join(args.build, "bench", "bench_pdf")
    libharu = os.path.join(args.build, "bench", "pdf_libharu")
    folder = subprocess.run([bench_pdf, "--peer_files"], check=True, capture_output=True,
                            text=True).stdout.strip()
    source = os.path.join(folder, "invoice.json")
    seconds = str(args.seconds)
    peers = {"reportlab": ["/usr/bin/python3", os.path.join(HERE, "pdf_reportlab.py"), source,
                           seconds, folder]}
    if os.path.exists(libharu):
        peers["libharu"] = [libharu, source, seconds, folder]

    rounds = {side: [] for side in ["ours"] + list(peers)}
    for _ in range(args.rounds):
        rounds["ours"].append(ours(bench_pdf, args.seconds))
        for name, cmd in peers.items():
            rounds[name].append(run_json(cmd))
    figures = {side: r[-1] for side, r in rounds.items()}

    docs = json.load(open(source))
    problems = []
    for case in CASES:
        problems += check_same_invoice(folder, docs[case], case, list(rounds), figures)

    print("Invoice PDF, 60 lines over three pages with a PNG logo, latin and greek customer")
    print("ours = today's invoice: core fonts NOT embedded, the greek case embeds a DejaVu Sans")
    print("subset (the archival PDF/A-3 one, embedding its fonts, takes its place next)")
    print("same run, %d alternating rounds of %g s CPU time per side and case, medians"
          % (args.rounds, args.seconds))
    table("ours vs reportlab (/usr/bin/python3, python3-reportlab, core fonts + DejaVu Sans)",
          "reportlab", figures, rounds)
    if "libharu" in peers:
        table("ours vs libharu (libhpdf, Liberation Sans/Mono + DejaVu Sans and the logo "
              "embedded)", "libharu", figures, rounds)
    else:
        print("\nlibharu peer skipped: %s not built (install Debian libhpdf-dev, reconfigure)"
              % libharu)
    print("speed x = our documents per second / the peer's; size x = our bytes / the peer's")
    print("documents written to %s" % folder)
    if problems:
        print("\nTHE SIDES DREW DIFFERENT INVOICES:\n  " + "\n  ".join(problems))
        return 1
    print("checked: every side drew the same pages, invoice number, total and %d item lines"
          % len(docs["latin"]["lines"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
