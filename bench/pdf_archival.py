#!/usr/bin/env python3
"""The archival invoice PDF carrying its Factur-X XML, against reportlab, libharu
and our own older unembedded invoice.

Usage: python3 bench/pdf_archival.py [--build build] [--rounds 3] [--seconds 1.5]
Needs bench_pdf and pdf_libharu built (cmake --build build --target bench_pdf
pdf_libharu; pdf_libharu is built when libhpdf-dev is installed).

On bench_pdf's 60-line, three-page invoice with a PNG logo, latin and greek
customer, in one run of alternating rounds of CPU time per side: ours is the
PDF/A-3 invoice with its fonts embedded as subsets, carrying the invoice's CII
as factur-x.xml (the XML is made once per case beforehand; attaching and
compressing it is timed). The peers: bench/pdf_reportlab.py and
bench/pdf_libharu (libharu's C API, TrueType fonts and the logo embedded),
and our own invoice in the older form (core fonts not embedded, no XML),
the InvoicePdf/*-plain cases of the same bench_pdf run. Our archival writer
keeps font subsets made for earlier documents, so the archival invoice is
timed warm (repeated renders, as bench_pdf's latin and greek cases) and cold
(the *-cold cases: every document draws its own set of characters, so its
subsets are made afresh). Prints medians per case: time per document, bytes,
pages and the ratios, with the aims; then each file's bytes and where the
bytes of the latin archival file go.

Before the figures it checks that every side drew the same pages and, read
back with pdftotext, the same invoice number, total and item lines; that
libharu's embeds every font; that ours carries factur-x.xml (pdfdetach) and
passes tests/pdf/pdfa/pdfa_check.py --facturx; and that the cold case's
documents do get fresh subsets. It exits 1 when not.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = ("latin", "greek")
PDFA_CHECK = os.path.join(HERE, "..", "tests", "pdf", "pdfa", "pdfa_check.py")
AIMS = {"reportlab": 25, "libharu": 30}  # at least this many times the peer's speed
LIBHARU_SIZE_AIM = 0.1  # at most this share of libharu's bytes
PLAIN_AIM = 0.8  # archival at least this share of the plain form's speed
LATIN_SIZE_AIM = 20 * 1024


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


KINDS = ("fonts", "page content", "images", "XML attachment", "metadata (XMP, info)",
         "ICC profile", "the rest")


def qpdf_objects(pdf):
    out = subprocess.run(["qpdf", "--json=2", "--json-stream-data=none", pdf], check=True,
                         capture_output=True, text=True).stdout
    objects = {}
    for key, v in json.loads(out)["qpdf"][1].items():
        m = re.match(r"obj:(\d+) 0 R", key)
        if m:
            objects[int(m.group(1))] = v
    return objects


def ref(value):
    m = re.match(r"(\d+) 0 R$", value) if isinstance(value, str) else None
    return int(m.group(1)) if m else None


def refs(value):
    if isinstance(value, list):
        return [r for r in map(ref, value) if r is not None]
    r = ref(value)
    return [r] if r is not None else []


def kinds_of(objects):
    """The kind of every object, by what refers to it."""
    kind = {}
    def dict_of(o):
        return o["stream"]["dict"] if "stream" in o else o.get("value")
    for num, o in objects.items():
        d = dict_of(o)
        if not isinstance(d, dict):
            continue
        t, sub = d.get("/Type"), d.get("/Subtype")
        if t == "/Font":
            kind[num] = "fonts"
            for k in ("/FontDescriptor", "/ToUnicode", "/DescendantFonts", "/Widths", "/W",
                      "/CIDToGIDMap"):
                for r in refs(d.get(k)):
                    kind[r] = "fonts"
        elif t == "/FontDescriptor":
            kind[num] = "fonts"
            for k in ("/FontFile", "/FontFile2", "/FontFile3", "/CIDSet"):
                for r in refs(d.get(k)):
                    kind[r] = "fonts"
        elif sub == "/Image":
            kind[num] = "images"
        elif t == "/Page":
            for r in refs(d.get("/Contents")):
                kind[r] = "page content"
        elif t in ("/EmbeddedFile", "/Filespec"):
            kind[num] = "XML attachment"
        elif t == "/Metadata":
            kind[num] = "metadata (XMP, info)"
        elif t == "/OutputIntent":
            kind[num] = "ICC profile"
            for r in refs(d.get("/DestOutputProfile")):
                kind[r] = "ICC profile"
        elif t == "/XRef":
            for r in refs(d.get("/Info")):
                kind[r] = "metadata (XMP, info)"
    # Descendant CID fonts name their descriptors too.
    for num, o in objects.items():
        d = dict_of(o)
        if kind.get(num) == "fonts" and isinstance(d, dict):
            for k in ("/FontDescriptor", "/W", "/CIDToGIDMap"):
                for r in refs(d.get(k)):
                    kind[r] = "fonts"
                    dd = dict_of(objects.get(r, {}))
                    if isinstance(dd, dict):
                        for f in ("/FontFile2", "/CIDSet"):
                            for rr in refs(dd.get(f)):
                                kind[rr] = "fonts"
    return kind


def object_stream_data(pdf, num):
    """Object stream `num` unpacked."""
    data = subprocess.run(["qpdf", "--show-object=%d" % num, "--filtered-stream-data", pdf],
                          check=True, capture_output=True).stdout
    return data


def breakdown(pdf):
    """Bytes of the file by kind. Objects packed in an object stream share its
    bytes in proportion to their unpacked size."""
    size = len(open(pdf, "rb").read())
    objects = qpdf_objects(pdf)
    kind = kinds_of(objects)
    xref = subprocess.run(["qpdf", "--show-xref", pdf], check=True, capture_output=True,
                          text=True).stdout
    offsets, packed = {}, {}
    for line in xref.splitlines():
        m = re.match(r"(\d+)/0: uncompressed; offset = (\d+)", line)
        if m:
            offsets[int(m.group(1))] = int(m.group(2))
        m = re.match(r"(\d+)/0: compressed; stream = (\d+), index = (\d+)", line)
        if m:
            packed.setdefault(int(m.group(2)), []).append(int(m.group(1)))
    totals = dict.fromkeys(KINDS, 0.0)
    order = sorted(offsets.items(), key=lambda kv: kv[1])
    totals["the rest"] += order[0][1] if order else size  # the header
    for i, (num, start) in enumerate(order):
        end = order[i + 1][1] if i + 1 < len(order) else size
        if num in packed:
            data = object_stream_data(pdf, num)
            first = objects[num]["stream"]["dict"]["/First"]
            head = data[:first].split()
            pairs = [(int(head[j]), int(head[j + 1])) for j in range(0, len(head), 2)]
            spans = [(n, (pairs[k + 1][1] if k + 1 < len(pairs) else len(data) - first) - off)
                     for k, (n, off) in enumerate(pairs)]
            whole = sum(s for _, s in spans) or 1
            for n, s in spans:
                totals[kind.get(n, "the rest")] += (end - start) * s / whole
        else:
            totals[kind.get(num, "the rest")] += end - start
    return size, totals


def text_of(pdf):
    return subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True,
                          text=True).stdout


def unembedded_fonts(pdf):
    """Names of the fonts a document uses without embedding them (pdffonts)."""
    out = subprocess.run(["pdffonts", pdf], check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines()[2:]]
    # The columns after the name and type: encoding, emb, sub, uni, object, generation.
    return [row[0] for row in rows if len(row) >= 7 and row[-5] == "no"]


def documents(folder, case, figures):
    """Each side's document of one case: label -> (path, pages the side reports)."""
    docs = {side: (os.path.join(folder, "%s-%s.pdf" % (side, case)), figures[side][case]["pages"])
            for side in figures}
    docs["ours plain"] = (os.path.join(folder, "ours-%s-plain.pdf" % case),
                          figures["ours"][case + "-plain"]["pages"])
    return docs


def check_same_invoice(doc, case, sides):
    """Problems found when the sides' documents of one case disagree."""
    problems = []
    # Each item row ends its tax column with the rate ("VAT 19%"); the label
    # before it is shortened differently by each side.
    rates = {line["tax"].split()[-1] for line in doc["lines"]}
    # Pages as each side reports them, and as pdftotext reads them back
    # (each page ends with a form feed).
    pages = {side + " says": reported for side, (_, reported) in sides.items()}
    for side, (pdf, _) in sides.items():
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


def check_archival(folder, case):
    """Problems found when our archival documents of one case are not what they claim."""
    problems = []
    for name in (case, case + "-cold"):
        pdf = os.path.join(folder, "ours-%s.pdf" % name)
        listed = subprocess.run(["pdfdetach", "-list", pdf], capture_output=True, text=True)
        if "factur-x.xml" not in listed.stdout.split():
            problems.append("%s: ours does not carry factur-x.xml (pdfdetach -list: %s)"
                            % (name, (listed.stdout + listed.stderr).strip()))
        checked = subprocess.run([sys.executable, PDFA_CHECK, "--facturx", pdf],
                                 capture_output=True, text=True)
        if checked.returncode != 0:
            problems.append("%s: ours fails pdfa_check.py --facturx: %s"
                            % (name, (checked.stdout + checked.stderr).strip()))
    # Two successive documents of the cold case must need other subsets of
    # the fonts that draw the changing texts, else the cold figure is warm.
    names = [set(subset_names(os.path.join(folder, "ours-%s-cold-%d.pdf" % (case, n))))
             for n in (1, 2)]
    fresh = {n.split("+", 1)[1] for n in names[0] ^ names[1]}
    for font in ("LiberationSans", "LiberationMono"):
        if font not in fresh:
            problems.append("%s-cold: two documents share the subset of %s; the cache is not "
                            "defeated" % (case, font))
    return problems


def subset_names(pdf):
    """Names of the subset fonts a document embeds, "ABCDEF+Name"."""
    out = subprocess.run(["pdffonts", pdf], check=True, capture_output=True, text=True).stdout
    return [row.split()[0] for row in out.splitlines()[2:] if "+" in row.split()[0]]


def rate(rounds, side, case):
    return statistics.median(r[case]["docsPerSecond"] for r in rounds[side])


def table(title, peer, figures, rounds):
    print("\n" + title)
    print("%-6s %14s %14s %8s %9s %10s %8s %7s" % ("case", "ours ms/doc", peer + " ms/doc",
                                                  "speed x", "ours B", peer + " B", "size x",
                                                  "pages"))
    for case in CASES:
        o, p = rate(rounds, "ours", case), rate(rounds, peer, case)
        ob, pb = figures["ours"][case]["bytes"], figures[peer][case]["bytes"]
        print("%-6s %14.3f %14.3f %8.1f %9.0f %10.0f %8.3f %3d/%d" % (
            case, 1000 / o, 1000 / p, o / p, ob, pb, ob / pb, figures["ours"][case]["pages"],
            figures[peer][case]["pages"]))
    aim = "aim: speed x at least %d" % AIMS[peer]
    if peer == "libharu":
        aim += ", size x at most %g" % LIBHARU_SIZE_AIM
    print(aim)


def plain_table(figures, rounds):
    print("\nours archival vs today's unembedded invoice (ours plain: core fonts not embedded, "
          "no XML), same bench_pdf runs")
    print("%-6s %12s %12s %12s %8s %8s %9s %9s" % ("case", "plain ms", "warm ms", "cold ms",
                                                   "warm x", "cold x", "plain B", "warm B"))
    for case in CASES:
        plain = rate(rounds, "ours", case + "-plain")
        warm, cold = rate(rounds, "ours", case), rate(rounds, "ours", case + "-cold")
        print("%-6s %12.3f %12.3f %12.3f %8.2f %8.2f %9.0f %9.0f" % (
            case, 1000 / plain, 1000 / warm, 1000 / cold, warm / plain, cold / plain,
            figures["ours"][case + "-plain"]["bytes"], figures["ours"][case]["bytes"]))
    print("warm: repeated renders of the same invoice find their font subsets made; cold: every")
    print("document has its own accented letters in the customer name, notes and tax ID, so its")
    print("Helvetica, Helvetica-Bold and Courier subsets are made and compressed afresh (only")
    print("Courier-Bold, drawing the figures alone, is found made; greek: DejaVu Sans is subset")
    print("every time in both); x = archival documents per second / plain's; aim: at least %g"
          % PLAIN_AIM)


def sizes(folder, figures):
    print("\nfile sizes, bytes")
    for case in CASES:
        row = ["ours %s %d" % (case, figures["ours"][case]["bytes"]),
               "ours cold %d" % figures["ours"][case + "-cold"]["bytes"],
               "ours plain %d" % figures["ours"][case + "-plain"]["bytes"]]
        row += ["%s %d" % (side, figures[side][case]["bytes"]) for side in figures if side != "ours"]
        print("  " + ", ".join(row))
    pdf = os.path.join(folder, "ours-latin.pdf")
    size, kinds = breakdown(pdf)
    xml = os.path.getsize(os.path.join(folder, "ours-latin.xml"))
    print("latin archival with factur-x.xml: %d bytes, %s the %d-byte aim"
          % (size, "within" if size <= LATIN_SIZE_AIM else "OVER", LATIN_SIZE_AIM))
    print("where its bytes go (read from the file with qpdf; objects packed in the object "
          "stream share its bytes by unpacked size):")
    for kind in KINDS:
        note = " (the %d-byte XML, compressed, and its file entry)" % xml \
            if kind == "XML attachment" else ""
        print("  %-22s %7.0f  %5.1f%%%s" % (kind, kinds[kind], 100 * kinds[kind] / size, note))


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
        problems += check_same_invoice(docs[case], case, documents(folder, case, figures))
        problems += check_archival(folder, case)

    print("Invoice PDF, 60 lines over three pages with a PNG logo, latin and greek customer")
    print("ours = the archival PDF/A-3 invoice, Liberation subsets embedded (greek: and a DejaVu")
    print("Sans subset), carrying the invoice's CII as factur-x.xml; the XML is made once per")
    print("case before timing, its attaching and compressing is inside the timing")
    print("same run, %d alternating rounds of %g s CPU time per side and case, medians"
          % (args.rounds, args.seconds))
    table("ours vs reportlab (/usr/bin/python3, python3-reportlab, core fonts + DejaVu Sans, "
          "no XML)", "reportlab", figures, rounds)
    if "libharu" in peers:
        table("ours vs libharu (libhpdf, Liberation Sans/Mono + DejaVu Sans and the logo "
              "embedded, no XML)", "libharu", figures, rounds)
    else:
        print("\nlibharu peer skipped: %s not built (install Debian libhpdf-dev, reconfigure)"
              % libharu)
    print("speed x = our documents per second / the peer's; size x = our bytes / the peer's")
    plain_table(figures, rounds)
    sizes(folder, figures)
    print("documents written to %s" % folder)
    if problems:
        print("\nTHE CHECKS FAILED:\n  " + "\n  ".join(problems))
        return 1
    print("checked: every side drew the same pages, invoice number, total and %d item lines;"
          % len(docs["latin"]["lines"]))
    print("ours carries factur-x.xml and passes pdfa_check.py --facturx; the cold documents "
          "get fresh subsets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
