#!/usr/bin/env python3
"""The hybrid check passes a good hybrid Factur-X PDF and names each fault of
a broken one, in the file or in what it was expected to say.

The good hybrid is a small hand-written PDF/A-3b file (the one the PDF/A
check is tried on) carrying testdata/two_rates.xml as factur-x.xml; its
faulty variants are built from it on the fly. The program's own hybrid
invoices are made by the program LEDGORA_PROGRAM names (program_hybrids.py),
or taken from LEDGORA_HYBRID_DIR, a folder of NAME.pdf files each beside a
NAME.expect.json; with neither, those tests are skipped."""

import copy
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "pdfa"))
import hybrid_check  # noqa: E402
import program_hybrids as program_hybrids_module  # noqa: E402
from test_pdfa_check import Doc  # noqa: E402

with open(os.path.join(HERE, "testdata", "two_rates.xml"), "rb") as f:
    XML = f.read()

EXPECT = {
    "number": "INV-0007", "currency": "EUR", "issueDate": "2027-01-04",
    "sellerName": "Fjord Studio GmbH", "buyerName": "Kiel Harbour Café",
    "conformanceLevel": "EN 16931", "lineCount": 2, "lineNets": ["256.50", "24.70"],
    "lineTotal": "281.20", "taxBasisTotal": "281.20", "taxTotal": "50.47",
    "grandTotal": "331.67", "dueAmount": "231.67",
    "vatBreakdown": [{"category": "S", "rate": "19", "basis": "256.50", "tax": "48.74"},
                     {"category": "S", "rate": "7", "basis": "24.70", "tax": "1.73"}],
}


def hybrid(xml=XML):
    doc = Doc(facturx=True)
    doc.fx_stream = doc.fx_stream.replace("/Size 32", f"/Size {len(xml)}")
    doc.extra[21] = (doc.fx_stream, xml)
    return doc


def without_attachment(doc):
    doc.facturx = False  # the XMP still announces Factur-X


def renamed(doc):
    for part in ("fx_filespec", "fx_names"):
        setattr(doc, part, getattr(doc, part).replace("factur-x.xml", "invoice.xml"))


def with_xml(xml):
    return lambda doc: doc.extra.update({21: (doc.fx_stream, xml)})


def with_level(level):
    return lambda doc: setattr(doc, "metadata", doc.metadata.replace(b"EN 16931", level))


def without_output_intent(doc):
    doc.icc = None


# (what is wrong with the file, the change, the checks that must fail)
FILE_FAULTS = [
    ("the XML is not attached", without_attachment, {"DETACH", "PDFA", "READER"}),
    ("the attachment is named invoice.xml", renamed, {"DETACH", "PDFA", "READER"}),
    ("the grand total breaks BR-CO-15",
     with_xml(XML.replace(b"331.67</ram:Grand", b"331.77</ram:Grand")), {"RULES", "FIGURES"}),
    ("the XML names a profile nobody knows",
     with_xml(XML.replace(b"urn:cen.eu:en16931:2017<", b"urn:example:own-profile<")), {"READER"}),
    ("the XML is cut short", with_xml(XML[: len(XML) // 2]), {"RULES", "PDFA", "READER"}),
    ("the XMP names the BASIC level", with_level(b"BASIC"), {"PROFILE"}),
    ("the XMP names no known level", with_level(b"COMFORT"), {"PDFA", "PROFILE"}),
    ("there is no output intent", without_output_intent, {"PDFA"}),
]


def changed(**entries):
    want = copy.deepcopy(EXPECT)
    want.update(entries)
    return want


def vat(*groups):
    return [dict(zip(("category", "rate", "basis", "tax"), g)) for g in groups]


# (what the expectation gets wrong, the expectation, words the failure must use)
WRONG_EXPECTATIONS = [
    ("the grand total by a cent", changed(grandTotal="331.68"), ["grand total", "331.67", "331.68"]),
    ("the amount due", changed(dueAmount="331.67"), ["amount due"]),
    ("the tax total", changed(taxTotal="50.48"), ["tax total"]),
    ("the tax basis", changed(taxBasisTotal="281.00"), ["tax basis total"]),
    ("the sum of the lines", changed(lineTotal="281.21"), ["sum of line nets"]),
    ("the invoice number", changed(number="INV-0008"), ["invoice number", "INV-0007"]),
    ("the currency", changed(currency="CHF"), ["currency", "EUR"]),
    ("the issue date", changed(issueDate="2027-01-05"), ["issue date"]),
    ("the buyer", changed(buyerName="Kiel Harbour Cafe"), ["buyer name"]),
    ("the number of lines", changed(lineCount=3), ["number of lines", "2"]),
    ("a line's net", changed(lineNets=["256.50", "24.07"]), ["net of line 2"]),
    ("a line the file does not have", changed(lineNets=["256.50", "24.70", "1.00"]), ["net of line 3"]),
    ("a VAT rate", changed(vatBreakdown=vat(("S", "19", "256.50", "48.74"), ("S", "5", "24.70", "1.73"))),
     ["no group VAT S 5 %", "unexpected group VAT S 7 %"]),
    ("a VAT group's tax", changed(vatBreakdown=vat(("S", "19", "256.50", "48.75"), ("S", "7", "24.70", "1.73"))),
     ["VAT S 19 %: the tax reads back as 48.74; expected 48.75"]),
    ("a VAT group's basis", changed(vatBreakdown=vat(("S", "19", "256.50", "48.74"), ("S", "7", "24.07", "1.73"))),
     ["VAT S 7 %: the basis"]),
    ("a VAT group too few", changed(vatBreakdown=vat(("S", "19", "256.50", "48.74"))),
     ["unexpected group VAT S 7 %"]),
    ("the profile", changed(conformanceLevel="BASIC"), ["conformance level", "EN 16931"]),
]

# (what is wrong with the expectation itself, the expectation, words of the error)
UNUSABLE_EXPECTATIONS = [
    ("an amount as a binary float", changed(grandTotal=331.67), "as text"),
    ("an amount that is no number", changed(taxTotal="fifty"), "not a number"),
    ("a misspelt entry", dict(EXPECT, grandTotl="331.67"), "unknown entries: grandTotl"),
    ("no totals", {k: v for k, v in EXPECT.items() if k != "dueAmount"}, "lacks: dueAmount"),
    ("a VAT group without its tax", changed(vatBreakdown=[{"category": "S", "rate": "19", "basis": "1"}]),
     "each VAT group"),
    ("a line count as text", changed(lineCount="2"), "whole number"),
]


class Files:
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, data, name="hybrid.pdf"):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def failed(self, path, expect):
        return {check for check, _ in hybrid_check.check_hybrid(path, expect).failures}

    def messages(self, path, expect):
        return [message for _, message in hybrid_check.check_hybrid(path, expect).failures]


class HandBuiltHybrid(Files, unittest.TestCase):
    def test_the_good_hybrid_passes_every_check(self):
        path = self.write(hybrid().build())
        report = hybrid_check.check_hybrid(path, EXPECT)
        self.assertEqual(report.failures, [])
        run = subprocess.run([sys.executable, os.path.join(HERE, "hybrid_check.py"), path,
                              "--expect", self.write(json.dumps(EXPECT).encode(), "expect.json")],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotIn("FIGURES", run.stdout)

    def test_a_link_annotation_trips_the_readers_own_search_but_not_the_check(self):
        linked = self.write(hybrid().build(), "linked.pdf")
        report = hybrid_check.check_hybrid(linked, EXPECT)
        self.assertEqual(report.failures, [])
        self.assertTrue(any("own search for factur-x.xml failed" in n for n in report.notes), report.notes)
        doc = hybrid()
        doc.objects[3] = (doc.objects[3][0].replace("/Annots [9 0 R]", ""), None)
        del doc.objects[9]
        report = hybrid_check.check_hybrid(self.write(doc.build(), "unlinked.pdf"), EXPECT)
        self.assertEqual(report.failures, [])
        self.assertFalse(any("own search" in n for n in report.notes), report.notes)

    def test_amounts_compare_as_decimals_not_as_text(self):
        path = self.write(hybrid().build())
        same = changed(grandTotal="331.670", lineNets=["256.5", "24.7"], taxTotal=Decimal("50.47"))
        self.assertEqual(hybrid_check.check_hybrid(path, same).failures, [])

    def test_each_fault_in_the_file_fails_the_checks_it_names_and_no_others(self):
        for what, fault, expected in FILE_FAULTS:
            with self.subTest(what):
                doc = hybrid()
                fault(doc)
                self.assertEqual(self.failed(self.write(doc.build()), EXPECT), expected)

    def test_each_wrong_expectation_is_named_in_words(self):
        path = self.write(hybrid().build())
        for what, expect, words in WRONG_EXPECTATIONS:
            with self.subTest(what):
                report = hybrid_check.check_hybrid(path, expect)
                self.assertEqual({c for c, _ in report.failures}, {"FIGURES"})
                text = "\n".join(m for _, m in report.failures)
                for word in words:
                    self.assertIn(word, text)

    def test_an_expectation_that_cannot_be_used_is_refused_before_any_check(self):
        path = self.write(hybrid().build())
        for what, expect, words in UNUSABLE_EXPECTATIONS:
            with self.subTest(what):
                with self.assertRaises(ValueError) as raised:
                    hybrid_check.check_hybrid(path, expect)
                self.assertIn(words, str(raised.exception))

    def test_the_command_prints_each_failure_in_words_and_exits_1(self):
        doc = hybrid()
        renamed(doc)
        run = subprocess.run([sys.executable, os.path.join(HERE, "hybrid_check.py"), self.write(doc.build()),
                              "--expect", self.write(json.dumps(EXPECT).encode(), "expect.json")],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("DETACH: the PDF has no attachment named factur-x.xml (attachments: invoice.xml)",
                      run.stdout)
        self.assertIn("READER: read_hybrid: ", run.stdout)

    def test_the_second_reader_prints_the_figures_it_parsed(self):
        run = subprocess.run(["node", hybrid_check.READER, self.write(hybrid().build())],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        read = json.loads(run.stdout)
        self.assertEqual(read["profile"], "urn:cen.eu:en16931:2017")
        self.assertEqual((read["number"], read["issueDate"], read["sellerName"], read["buyerName"]),
                         ("INV-0007", "2027-01-04", "Fjord Studio GmbH", "Kiel Harbour Café"))
        self.assertEqual([Decimal(v) for v in read["lineNets"]], [Decimal("256.50"), Decimal("24.70")])

    def test_the_second_reader_refuses_a_pdf_without_factur_x_in_plain_words(self):
        doc = hybrid()
        without_attachment(doc)
        run = subprocess.run(["node", hybrid_check.READER, self.write(doc.build())],
                             capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertIn("holds no readable Factur-X", run.stderr)


_made = None


def program_hybrids():
    """The program's hybrid invoices: those in LEDGORA_HYBRID_DIR, or made now
    by the program LEDGORA_PROGRAM names (program_hybrids.py)."""
    global _made
    folder = os.environ.get("LEDGORA_HYBRID_DIR")
    program = os.environ.get("LEDGORA_PROGRAM")
    if not folder and program:
        if _made is None:
            _made = tempfile.TemporaryDirectory()
            program_hybrids_module.make(program, _made.name)
        folder = _made.name
    if not folder:
        return []
    return sorted(p for p in glob.glob(os.path.join(folder, "*.pdf"))
                  if os.path.exists(p[: -len(".pdf")] + ".expect.json"))


@unittest.skipUnless(program_hybrids(), "no hybrid invoice from the program yet: "
                     "set LEDGORA_PROGRAM to the built program, or LEDGORA_HYBRID_DIR to a "
                     "folder of NAME.pdf beside NAME.expect.json")
class ProgramHybrids(Files, unittest.TestCase):
    maxDiff = None

    def hybrids(self):
        for path in program_hybrids():
            expect_path = path[: -len(".pdf")] + ".expect.json"
            with open(expect_path, encoding="utf-8") as f:
                yield path, json.load(f, parse_float=Decimal)

    def test_each_hybrid_invoice_reads_back_as_expected(self):
        for path, expect in self.hybrids():
            with self.subTest(os.path.basename(path)):
                report = hybrid_check.check_hybrid(path, expect)
                self.assertEqual(report.failures, [])
                # factur-x-kit finds the XML by its own search, not our fallback.
                self.assertFalse([n for n in report.notes if "own search" in n], report.notes)

    def test_a_cent_off_the_grand_total_is_caught_on_each(self):
        for path, expect in self.hybrids():
            with self.subTest(os.path.basename(path)):
                wrong = dict(expect, grandTotal=str(Decimal(str(expect["grandTotal"])) + Decimal("0.01")))
                self.assertIn("FIGURES", self.failed(path, wrong))

    def test_an_invoice_not_ready_is_a_plain_archival_pdf(self):
        folder = os.path.dirname(program_hybrids()[0])
        path = os.path.join(folder, "not-ready.pdf")
        if not os.path.exists(path):
            self.skipTest("the folder holds no not-ready.pdf")
        listed = subprocess.run(["pdfdetach", "-list", path], capture_output=True, text=True,
                                check=True).stdout
        self.assertIn("0 embedded files", listed)
        self.assertEqual(hybrid_check.pdfa_check.check_file(path), [])

    def test_each_pays_by_its_code_what_is_still_due(self):
        for path, expect in self.hybrids():
            with self.subTest(os.path.basename(path)):
                info = subprocess.run(["pdfinfo", path], capture_output=True, text=True,
                                      check=True).stdout
                last = re.search(r"Pages:\s+(\d+)", info).group(1)  # the code sits by the totals
                image = os.path.join(self.tmp.name, "page")
                subprocess.run(["pdftoppm", "-r", "200", "-png", "-f", last, "-l", last,
                                "-singlefile", path, image], check=True)
                scan = subprocess.run(["zbarimg", "-q", "--raw", "-Sbinary", image + ".png"],
                                      capture_output=True, check=True).stdout.decode("utf-8")
                fields = scan.rstrip("\n").split("\n")
                self.assertEqual(fields[:3], ["BCD", "002", "1"])
                self.assertEqual(fields[6], "DE89370400440532013000")
                self.assertEqual(Decimal(fields[7][3:]), Decimal(str(expect["dueAmount"])))
                self.assertTrue(fields[7].startswith("EUR"))

    def test_each_with_its_xml_removed_by_qpdf_is_caught(self):
        for path, expect in self.hybrids():
            with self.subTest(os.path.basename(path)):
                out = os.path.join(self.tmp.name, "removed.pdf")
                run = subprocess.run(["qpdf", path, "--remove-attachment=factur-x.xml", out],
                                     capture_output=True, text=True)
                self.assertIn(run.returncode, (0, 3), run.stderr)
                self.assertTrue({"DETACH", "PDFA"} <= self.failed(out, expect))


if __name__ == "__main__":
    unittest.main()
